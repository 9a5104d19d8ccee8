// Rotating keys between neighbours through their separator.
#include "index/share.h"

#include <array>
#include <cstring>

#include "index/leaf_map.h"

namespace logbook {
namespace {

// Notes in the leaf map of t the count RecNos of the pointer slots starting at slots
// (spaced one entry apart) as held by the leaf n: the entries that moved into it.
void note_moved(Tree& t, NodeNo n, const std::uint8_t* slots, int count) {
  const int e = tree_entry_size(t);
  for (int i = 0; i < count; ++i) leaf_map_note_entry(t, n, get_i32(slots + i * e));
}

// Keys move from the right image into the left one: the separator, then the right
// image's first k - 1 entries; the right image's key k becomes the separator.
void move_left(Tree& t, std::uint8_t* left, std::uint8_t* right, std::uint8_t* sep, int k,
               NodeNo left_no, NodeNo right_no) {
  const int e = tree_entry_size(t);
  const int kl = tree_key_len(t);
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  std::memcpy(key_at(t, left, count_l + 1), sep, bytes(kl));
  set_node_slot(t, left, count_l + 1, node_slot0(right));
  std::memcpy(key_at(t, left, count_l + 2), key_at(t, right, 1), bytes((k - 1) * e));
  if (node_is_branch(left)) set_children_parent(t, slot_at(t, left, count_l + 1), k, left_no);
  std::memcpy(sep, key_at(t, right, k), bytes(kl));
  set_node_slot0(right, node_slot(t, right, k));
  std::memmove(key_at(t, right, 1), key_at(t, right, k + 1), bytes((count_r - k) * e));
  std::memset(key_at(t, right, count_r - k + 1), 0, bytes(k * e));
  if (node_is_branch(left)) return;
  note_moved(t, left_no, slot_at(t, left, count_l + 1), k);
  if (t.cursor_node == right_no) {
    if (t.cursor_pos < k) {
      t.cursor_node = left_no;
      t.cursor_pos = static_cast<std::int16_t>(count_l + 1 + t.cursor_pos);
    } else {
      t.cursor_pos = static_cast<std::int16_t>(t.cursor_pos - k);
    }
  }
}

// Keys move from the left image into the right one: the left image's entries after
// key a + 1, then the separator, in front of the right image's keys; the left image's
// key a + 1 becomes the separator.
void move_right(Tree& t, std::uint8_t* left, std::uint8_t* right, std::uint8_t* sep, int a,
                NodeNo left_no, NodeNo right_no) {
  const int e = tree_entry_size(t);
  const int kl = tree_key_len(t);
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  const int k = count_l - a;
  std::memmove(slot_at(t, right, k), slot_at(t, right, 0), bytes(4 + count_r * e));
  std::memcpy(key_at(t, right, k), sep, bytes(kl));
  std::memcpy(sep, key_at(t, left, a + 1), bytes(kl));
  set_node_slot0(right, node_slot(t, left, a + 1));
  std::memcpy(key_at(t, right, 1), key_at(t, left, a + 2), bytes((k - 1) * e));
  std::memset(key_at(t, left, a + 1), 0, bytes(k * e));
  if (node_is_branch(right)) {
    set_children_parent(t, slot_at(t, right, 0), k, right_no);
    return;
  }
  note_moved(t, right_no, slot_at(t, right, 0), k);
  if (t.cursor_node == left_no && t.cursor_pos > a) {
    t.cursor_node = right_no;
    t.cursor_pos = static_cast<std::int16_t>(t.cursor_pos - a - 1);
  } else if (t.cursor_node == right_no) {
    t.cursor_pos = static_cast<std::int16_t>(t.cursor_pos + k);
  }
}

}  // namespace

void share_keys(Tree& t, std::uint8_t* left, std::uint8_t* right) {
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  const int total = count_l + count_r;
  const int new_left = total / 2;
  if (new_left == count_l) return;
  assert(new_left <= tree_max_keys(t) && total - new_left <= tree_max_keys(t));

  const NodeNo left_no = node_left(right);
  const NodeNo right_no = node_right(left);
  const NodeNo parent_no = node_parent(left);
  // Between leaves nothing else is read or written while the separator moves, so the
  // parent changes where the cache holds it; between branch nodes the moved children
  // are, so it changes in a copy.
  std::array<std::uint8_t, kBlockSize> copy;
  std::uint8_t* parent = node_is_branch(left) ? nullptr : node_change(t, parent_no);
  const bool in_place = parent != nullptr;
  if (!in_place) {
    parent = copy.data();
    node_read(t, parent_no, parent);
  }
  std::uint8_t* sep = key_at(t, parent, find_child_entry(t, left_no, parent));
  if (count_l < count_r) {
    move_left(t, left, right, sep, new_left - count_l, left_no, right_no);
  } else {
    move_right(t, left, right, sep, new_left, left_no, right_no);
  }
  set_node_key_count(left, new_left);
  set_node_key_count(right, total - new_left);
  if (!in_place) node_write(t, parent_no, parent);
}

}  // namespace logbook
