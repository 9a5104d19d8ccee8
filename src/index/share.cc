// Rotating keys between neighbours through their separator.
#include "index/share.h"

#include <cstring>

#include "console/console.h"
#include "console/scratch.h"

namespace logbook {
namespace {

std::size_t bytes(int n) {
  return static_cast<std::size_t>(n);
}

// The cursor of current_tree, as a pair of references.
NodeNo& cursor_leaf() {
  return cursor_node[static_cast<std::size_t>(current_tree)];
}
std::int16_t& cursor_at() {
  return cursor_pos[static_cast<std::size_t>(current_tree)];
}

// Keys move from the right image into the left one: the separator, then the right
// image's first k - 1 entries; the right image's key k becomes the separator.
void move_left(std::uint8_t* left, std::uint8_t* right, std::uint8_t* sep, int k, NodeNo left_no,
               NodeNo right_no) {
  const int e = tree_entry_size();
  const int kl = tree_key_len();
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  std::memcpy(key_at(left, count_l + 1), sep, bytes(kl));
  set_node_slot(left, count_l + 1, node_slot0(right));
  std::memcpy(key_at(left, count_l + 2), key_at(right, 1), bytes((k - 1) * e));
  if (node_is_branch(left)) set_children_parent(slot_at(left, count_l + 1), k, left_no);
  std::memcpy(sep, key_at(right, k), bytes(kl));
  set_node_slot0(right, node_slot(right, k));
  std::memmove(key_at(right, 1), key_at(right, k + 1), bytes((count_r - k) * e));
  std::memset(key_at(right, count_r - k + 1), 0, bytes(k * e));
  if (!node_is_branch(left) && cursor_leaf() == right_no) {
    if (cursor_at() < k) {
      cursor_leaf() = left_no;
      cursor_at() = static_cast<std::int16_t>(count_l + 1 + cursor_at());
    } else {
      cursor_at() = static_cast<std::int16_t>(cursor_at() - k);
    }
  }
}

// Keys move from the left image into the right one: the left image's entries after
// key a + 1, then the separator, in front of the right image's keys; the left image's
// key a + 1 becomes the separator.
void move_right(std::uint8_t* left, std::uint8_t* right, std::uint8_t* sep, int a, NodeNo left_no,
                NodeNo right_no) {
  const int e = tree_entry_size();
  const int kl = tree_key_len();
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  const int k = count_l - a;
  std::memmove(slot_at(right, k), slot_at(right, 0), bytes(4 + count_r * e));
  std::memcpy(key_at(right, k), sep, bytes(kl));
  std::memcpy(sep, key_at(left, a + 1), bytes(kl));
  set_node_slot0(right, node_slot(left, a + 1));
  std::memcpy(key_at(right, 1), key_at(left, a + 2), bytes((k - 1) * e));
  std::memset(key_at(left, a + 1), 0, bytes(k * e));
  if (node_is_branch(right)) set_children_parent(slot_at(right, 0), k, right_no);
  if (node_is_branch(right)) return;
  if (cursor_leaf() == left_no && cursor_at() > a) {
    cursor_leaf() = right_no;
    cursor_at() = static_cast<std::int16_t>(cursor_at() - a - 1);
  } else if (cursor_leaf() == right_no) {
    cursor_at() = static_cast<std::int16_t>(cursor_at() + k);
  }
}

}  // namespace

void share_keys(std::uint8_t* left, std::uint8_t* right) {
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  const int total = count_l + count_r;
  const int new_left = total / 2;
  if (new_left == count_l) return;
  assert(new_left <= tree_max_keys() && total - new_left <= tree_max_keys());

  const NodeNo left_no = node_left(right);
  const NodeNo right_no = node_right(left);
  const NodeNo parent_no = node_parent(left);
  ScratchBlock parent(kBlockSize);
  const int sep_entry = find_child_entry(left_no, parent_no, parent.data());
  std::uint8_t* sep = key_at(parent.data(), sep_entry);
  if (count_l < count_r) {
    move_left(left, right, sep, new_left - count_l, left_no, right_no);
  } else {
    move_right(left, right, sep, new_left, left_no, right_no);
  }
  set_node_key_count(left, new_left);
  set_node_key_count(right, total - new_left);
  node_write(parent_no, parent.data());
}

int find_child_entry(NodeNo child, NodeNo parent, std::uint8_t* buffer) {
  node_read(parent, buffer);
  const int count = node_key_count(buffer);
  for (int j = 1; j <= count; ++j) {
    if (node_slot(buffer, j - 1) == child) return j;
  }
  tree_corrupt();
}

void set_children_parent(const std::uint8_t* slots, int count, NodeNo parent) {
  ScratchBlock child(kBlockSize);
  const int e = tree_entry_size();
  for (int i = 0; i < count; ++i) {
    const NodeNo n = get_i32(slots + i * e);
    node_read(n, child.data());
    set_node_parent(child.data(), parent);
    node_write(n, child.data());
  }
}

}  // namespace logbook
