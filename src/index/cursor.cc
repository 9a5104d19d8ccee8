// Browsing: placing and moving the cursor of a tree. Moves between keys read the
// cursor's leaf and at most its neighbour; keys stored above a leaf are reached
// through its slot0 and never by climbing.
#include <cstring>

#include "index/index.h"
#include "index/node.h"
#include "index/search.h"

namespace logbook {
namespace {

void set_cursor(Tree& t, NodeNo node, int pos) {
  t.cursor_node = node;
  t.cursor_pos = static_cast<std::int16_t>(pos);
}

// Reads the cursor's leaf into image and returns the cursor position, which must lie
// within the leaf.
int read_cursor_leaf(Tree& t, std::uint8_t* image) {
  node_read(t, t.cursor_node, image);
  const int pos = t.cursor_pos;
  if (pos < 0 || pos > node_key_count(image)) tree_corrupt(t);
  return pos;
}

// The cursor's leaf as node_view gives it (image the buffer it may use), with the
// cursor position in pos, which must lie within the leaf.
const std::uint8_t* cursor_leaf(Tree& t, std::uint8_t* image, int& pos) {
  const std::uint8_t* img = node_view(t, t.cursor_node, image);
  pos = t.cursor_pos;
  if (pos < 0 || pos > node_key_count(img)) tree_corrupt(t);
  return img;
}

// An end leaf of t as node_view gives it (into image); a leaf without keys is damage.
const std::uint8_t* end_leaf(Tree& t, std::uint8_t* image, NodeNo leaf) {
  const std::uint8_t* img = node_view(t, leaf, image);
  if (node_key_count(img) == 0) tree_corrupt(t);
  return img;
}

RecNo first_key(Tree& t, std::uint8_t* image) {
  const NodeNo leaf = t.header.first_leaf;
  if (leaf == 0) return 0;
  const std::uint8_t* img = end_leaf(t, image, leaf);
  set_cursor(t, leaf, 1);
  return node_slot(t, img, 1);
}

RecNo last_key(Tree& t, std::uint8_t* image) {
  const NodeNo leaf = t.header.last_leaf;
  if (leaf == 0) return 0;
  const std::uint8_t* img = end_leaf(t, image, leaf);
  const int count = node_key_count(img);
  set_cursor(t, leaf, count);
  return node_slot(t, img, count);
}

}  // namespace

RecNo index_find(TreeSlot slot, const char* key) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return 0;
  const NodeNo root = t->header.root;
  if (root == 0) return 0;
  const LowerBound r = lower_bound_search(*t, root, reinterpret_cast<const std::uint8_t*>(key),
                                          node_buf.data(), false);
  if (r.entry <= r.leaf_count) {
    set_cursor(*t, r.leaf, r.entry);
    return r.found ? r.rec : 0;
  }
  // Past the leaf's last key: the next key is the one above the right neighbour.
  set_cursor(*t, r.leaf_right, 0);
  if (!r.found) return 0;
  return node_slot0(node_view(*t, r.leaf_right, node_buf.data()));
}

bool index_holds(TreeSlot slot, const char* key) {
  Tree* t = open_tree(slot);
  if (t == nullptr || t->header.root == 0) return false;
  return probe_search(*t, reinterpret_cast<const std::uint8_t*>(key), node_buf.data(), false).found;
}

RecNo index_first(TreeSlot slot) {
  Tree* t = open_tree(slot);
  return t == nullptr ? 0 : first_key(*t, node_buf.data());
}

RecNo index_last(TreeSlot slot) {
  Tree* t = open_tree(slot);
  return t == nullptr ? 0 : last_key(*t, node_buf.data());
}

RecNo index_next(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return 0;
  if (t->cursor_node == 0) return first_key(*t, node_buf.data());
  int pos = 0;
  const std::uint8_t* img = cursor_leaf(*t, node_buf.data(), pos);
  if (pos == node_key_count(img)) {
    const NodeNo right = node_right(img);
    if (right == 0) return 0;
    img = node_view(*t, right, node_buf.data());
    set_cursor(*t, right, 0);
    pos = 0;
  } else {
    set_cursor(*t, t->cursor_node, ++pos);
  }
  return node_slot(*t, img, pos);
}

RecNo index_prev(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return 0;
  if (t->cursor_node == 0) return last_key(*t, node_buf.data());
  int pos = 0;
  const std::uint8_t* img = cursor_leaf(*t, node_buf.data(), pos);
  if (pos == 0) {
    const NodeNo left = node_left(img);
    if (left == 0) return 0;
    img = node_view(*t, left, node_buf.data());
    pos = node_key_count(img);
    set_cursor(*t, left, pos);
  } else {
    set_cursor(*t, t->cursor_node, --pos);
  }
  return node_slot(*t, img, pos);
}

RecNo index_current(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr || t->cursor_node == 0) return 0;
  int pos = 0;
  const std::uint8_t* img = cursor_leaf(*t, node_buf.data(), pos);
  return node_slot(*t, img, pos);
}

void index_current_key(TreeSlot slot, char* dest) {
  Tree* t = open_tree(slot);
  // An emptied tree may leave the cursor on a released node, which names no key.
  if (t == nullptr || t->cursor_node == 0 || t->header.root == 0) return;
  const std::size_t n = bytes(tree_key_len(*t));
  const int pos = read_cursor_leaf(*t, node_buf.data());
  if (pos >= 1) {
    std::memcpy(dest, key_at(*t, node_buf.data(), pos), n);
    return;
  }
  const TreePos above = climb_to_separator(*t, node_buf.data(), t->cursor_node);
  if (above.node != 0) std::memcpy(dest, key_at(*t, node_buf.data(), above.entry), n);
}

}  // namespace logbook
