// Browsing: placing and moving the cursor of a tree. Moves between keys read the
// cursor's leaf and at most its neighbour; keys stored above a leaf are reached
// through its slot0 and never by climbing.
#include <cstring>

#include "index/index.h"
#include "index/node.h"
#include "index/search.h"

#include "console/console.h"

namespace logbook {
namespace {

// Browsing a slot that is out of range or holds no open index finds no key.
bool tree_is_open(TreeSlot slot) {
  return slot >= 0 && slot < kMaxTrees && index_handles[static_cast<std::size_t>(slot)] != 0;
}

IndexHeader& header_of(TreeSlot slot) {
  return index_headers[static_cast<std::size_t>(slot)];
}

void set_cursor(TreeSlot slot, NodeNo node, int pos) {
  cursor_node[static_cast<std::size_t>(slot)] = node;
  cursor_pos[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(pos);
}

// Reads the cursor's leaf into node_buf and returns the cursor position, which must
// lie within the leaf.
int read_cursor_leaf(TreeSlot slot) {
  node_read(cursor_node[static_cast<std::size_t>(slot)], node_buf.data());
  const int pos = cursor_pos[static_cast<std::size_t>(slot)];
  if (pos < 0 || pos > node_key_count(node_buf.data())) tree_corrupt();
  return pos;
}

// Reads an end leaf of the tree into node_buf; a leaf without keys is damage.
void read_end_leaf(NodeNo leaf) {
  node_read(leaf, node_buf.data());
  if (node_key_count(node_buf.data()) == 0) tree_corrupt();
}

}  // namespace

RecNo index_find(TreeSlot slot, const char* key) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  const NodeNo root = header_of(slot).root;
  if (root == 0) return 0;
  node_read(root, node_buf.data());
  const LowerBound r = lower_bound_search(root, reinterpret_cast<const std::uint8_t*>(key));
  if (r.entry <= r.leaf_count) {
    set_cursor(slot, r.leaf, r.entry);
    return r.found ? node_slot(node_buf.data(), r.entry) : 0;
  }
  // Past the leaf's last key: the next key is the one above the right neighbour.
  set_cursor(slot, r.leaf_right, 0);
  if (!r.found) return 0;
  node_read(r.leaf_right, node_buf.data());
  return node_slot0(node_buf.data());
}

RecNo index_first(TreeSlot slot) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  const NodeNo leaf = header_of(slot).first_leaf;
  if (leaf == 0) return 0;
  read_end_leaf(leaf);
  set_cursor(slot, leaf, 1);
  return node_slot(node_buf.data(), 1);
}

RecNo index_last(TreeSlot slot) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  const NodeNo leaf = header_of(slot).last_leaf;
  if (leaf == 0) return 0;
  read_end_leaf(leaf);
  const int count = node_key_count(node_buf.data());
  set_cursor(slot, leaf, count);
  return node_slot(node_buf.data(), count);
}

RecNo index_next(TreeSlot slot) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  if (cursor_node[static_cast<std::size_t>(slot)] == 0) return index_first(slot);
  int pos = read_cursor_leaf(slot);
  if (pos == node_key_count(node_buf.data())) {
    const NodeNo right = node_right(node_buf.data());
    if (right == 0) return 0;
    node_read(right, node_buf.data());
    set_cursor(slot, right, 0);
    pos = 0;
  } else {
    set_cursor(slot, cursor_node[static_cast<std::size_t>(slot)], ++pos);
  }
  return node_slot(node_buf.data(), pos);
}

RecNo index_prev(TreeSlot slot) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  if (cursor_node[static_cast<std::size_t>(slot)] == 0) return index_last(slot);
  int pos = read_cursor_leaf(slot);
  if (pos == 0) {
    const NodeNo left = node_left(node_buf.data());
    if (left == 0) return 0;
    node_read(left, node_buf.data());
    pos = node_key_count(node_buf.data());
    set_cursor(slot, left, pos);
  } else {
    set_cursor(slot, cursor_node[static_cast<std::size_t>(slot)], --pos);
  }
  return node_slot(node_buf.data(), pos);
}

RecNo index_current(TreeSlot slot) {
  if (!tree_is_open(slot)) return 0;
  current_tree = slot;
  if (cursor_node[static_cast<std::size_t>(slot)] == 0) return 0;
  return node_slot(node_buf.data(), read_cursor_leaf(slot));
}

void index_current_key(TreeSlot slot, char* dest) {
  if (!tree_is_open(slot)) return;
  current_tree = slot;
  // An emptied tree may leave the cursor on a released node, which names no key.
  if (cursor_node[static_cast<std::size_t>(slot)] == 0 || header_of(slot).root == 0) return;
  const auto n = static_cast<std::size_t>(tree_key_len());
  const int pos = read_cursor_leaf(slot);
  if (pos >= 1) {
    std::memcpy(dest, key_at(node_buf.data(), pos), n);
    return;
  }
  const TreePos above = climb_to_separator(cursor_node[static_cast<std::size_t>(slot)]);
  if (above.node != 0) std::memcpy(dest, key_at(node_buf.data(), above.entry), n);
}

}  // namespace logbook
