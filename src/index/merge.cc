// Merging neighbours and releasing the right one.
#include "index/merge.h"

#include <cstring>

#include "index/share.h"

#include "console/scratch.h"

namespace logbook {

void merge_nodes(std::uint8_t* left, std::uint8_t* right) {
  IndexHeader& hdr = index_headers[static_cast<std::size_t>(current_tree)];
  const int e = tree_entry_size();
  const int count_l = node_key_count(left);
  const int count_r = node_key_count(right);
  assert(count_l + count_r < tree_max_keys());
  const NodeNo left_no = node_left(right);
  const NodeNo right_no = node_right(left);
  const NodeNo parent_no = node_parent(left);

  ScratchBlock parent(kBlockSize);
  const int sep = find_child_entry(left_no, parent_no, parent.data());
  std::memcpy(key_at(left, count_l + 1), key_at(parent.data(), sep),
              static_cast<std::size_t>(tree_key_len()));
  std::memset(key_at(parent.data(), sep), 0, static_cast<std::size_t>(e));
  set_node_slot(left, count_l + 1, node_slot0(right));
  std::memcpy(key_at(left, count_l + 2), key_at(right, 1), static_cast<std::size_t>(count_r * e));
  if (node_is_branch(left)) set_children_parent(slot_at(left, count_l + 1), count_r + 1, left_no);
  NodeNo& cnode = cursor_node[static_cast<std::size_t>(current_tree)];
  std::int16_t& cpos = cursor_pos[static_cast<std::size_t>(current_tree)];
  if (cnode == right_no) {
    cnode = left_no;
    cpos = static_cast<std::int16_t>(cpos + count_l + 1);
  }
  set_node_key_count(left, count_l + count_r + 1);
  if (hdr.last_leaf == right_no) hdr.last_leaf = left_no;

  const NodeNo beyond = node_right(right);
  set_node_right(left, beyond);
  if (beyond != 0) {
    node_read(beyond, right);
    set_node_left(right, left_no);
    node_write(beyond, right);
  }
  std::memset(right, 0, kBlockSize);
  node_release(right_no, right);

  const int parent_count = node_key_count(parent.data());
  set_node_key_count(parent.data(), parent_count - 1);
  if (parent_count == 1) {
    set_node_parent(left, 0);
  } else {
    std::memmove(key_at(parent.data(), sep), key_at(parent.data(), sep + 1),
                 static_cast<std::size_t>((parent_count - sep) * e));
    std::memset(key_at(parent.data(), parent_count), 0, static_cast<std::size_t>(e));
  }
  node_write(left_no, left);
  node_write(right_no, right);
  node_write(parent_no, parent.data());
}

}  // namespace logbook
