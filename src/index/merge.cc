// Merging neighbours and releasing the right one.
#include "index/merge.h"

#include <cstring>

#include "index/leaf_map.h"
#include "platform/scratch.h"

namespace logbook {

// Builds the merged node in the left image, using the parent's separator as the joining entry,
// then relinks the level, releases the right node and closes the gap in the parent. Node numbers
// come from the images' own links, so both must be current on entry.
void merge_nodes(Tree& t, std::uint8_t* left, std::uint8_t* right) {
  IndexHeader& hdr = t.header;
  const int e = tree_entry_size(t);
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  assert(count_l + count_r < tree_max_keys(t));
  const NodeNo left_no = node_left(right);
  const NodeNo right_no = node_right(left);
  const NodeNo parent_no = node_parent(left);

  ScratchBlock parent(kBlockSize);
  node_read(t, parent_no, parent.data());
  const int sep = find_child_entry(t, left_no, parent.data());
  std::memcpy(key_at(t, left, count_l + 1), key_at(t, parent.data(), sep), bytes(tree_key_len(t)));
  std::memset(key_at(t, parent.data(), sep), 0, bytes(e));
  // The separator's slot in the parent named the right node; here it takes right's slot0, the
  // child before right's first key or, in a leaf, the separator's own RecNo.
  set_node_slot(t, left, count_l + 1, node_slot0(right));
  std::memcpy(key_at(t, left, count_l + 2), key_at(t, right, 1), bytes(count_r * e));
  if (node_is_branch(left)) {
    set_children_parent(t, slot_at(t, left, count_l + 1), count_r + 1, left_no);
  }
  if (t.cursor_node == right_no) {
    t.cursor_node = left_no;
    // With 3 left keys, entry 2 of the right node becomes entry 6: the separator takes entry 4.
    t.cursor_pos = static_cast<std::int16_t>(t.cursor_pos + count_l + 1);
  }
  set_node_key_count(left, count_l + count_r + 1);
  if (hdr.last_leaf == right_no) hdr.last_leaf = left_no;

  const NodeNo beyond = node_right(right);
  set_node_right(left, beyond);
  if (beyond != 0) {
    // The right image is free for reuse only because its entries and right link are already taken.
    node_read(t, beyond, right);
    set_node_left(right, left_no);
    node_write(t, beyond, right);
  }
  std::memset(right, 0, kBlockSize);
  node_release(t, right_no, right);

  const int parent_count = node_key_count(parent.data());
  set_node_key_count(parent.data(), parent_count - 1);
  if (parent_count == 1) {
    set_node_parent(left, 0);
  } else {
    // With 5 keys and sep 2, entries 3 to 5 move down to 2 to 4 and entry 5 is cleared; with sep 5
    // nothing moves.
    std::memmove(key_at(t, parent.data(), sep), key_at(t, parent.data(), sep + 1),
                 bytes((parent_count - sep) * e));
    std::memset(key_at(t, parent.data(), parent_count), 0, bytes(e));
  }
  leaf_map_note(t, left_no, left);
  // Left is written this late because its parent field may have just changed.
  node_write(t, left_no, left);
  node_write(t, right_no, right);
  node_write(t, parent_no, parent.data());
}

}  // namespace logbook
