// Adding an entry: placing it in a leaf, then, while a node holds one key too many,
// sharing with a neighbour under the same parent or splitting and promoting the middle
// key, up to a new root.
#include <cstring>

#include "index/index.h"
#include "index/node.h"
#include "index/search.h"
#include "index/share.h"

#include "console/console.h"
#include "console/scratch.h"

namespace logbook {
namespace {

std::size_t bytes(int n) {
  return static_cast<std::size_t>(n);
}

IndexHeader& tree_header() {
  return index_headers[static_cast<std::size_t>(current_tree)];
}

// The entry travelling up the tree: first the caller's key and RecNo, after a split
// the promoted key and the new right node.
struct WorkEntry {
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::int32_t pointer = 0;
};

// Inserts the working entry at entry ip of node_buf, moving ip and every later entry
// of the max_keys area one place up (the last lands in the overflow room). A leaf
// takes the cursor. Returns the new key count.
int place(NodeNo current, int ip, const WorkEntry& work) {
  const int e = tree_entry_size();
  std::uint8_t* at = node_buf.data() + key_offset(ip);
  std::uint8_t* area_end = node_buf.data() + key_offset(tree_max_keys() + 1);
  std::memmove(at + e, at, bytes(static_cast<int>(area_end - at)));
  std::memcpy(at, work.key.data(), bytes(tree_key_len()));
  set_node_slot(node_buf.data(), ip, work.pointer);
  if (!node_is_branch(node_buf.data())) {
    cursor_node[static_cast<std::size_t>(current_tree)] = current;
    cursor_pos[static_cast<std::size_t>(current_tree)] = static_cast<std::int16_t>(ip);
  }
  const int count = node_key_count(node_buf.data()) + 1;
  set_node_key_count(node_buf.data(), count);
  return count;
}

// True when neighbour (read into img) can take a key from node_buf under its parent.
bool can_take(NodeNo neighbour, std::uint8_t* img) {
  node_read(neighbour, img);
  return node_key_count(img) < tree_max_keys() && node_parent(img) == node_parent(node_buf.data());
}

// Relieves the over-full node_buf into its left, else its right neighbour under the
// same parent. Writes the neighbour; true when a share took place.
bool share_with_neighbour() {
  ScratchBlock img(kBlockSize);
  const NodeNo left = node_left(node_buf.data());
  if (left != 0 && can_take(left, img.data())) {
    share_keys(img.data(), node_buf.data());
    node_write(left, img.data());
    return true;
  }
  const NodeNo right = node_right(node_buf.data());
  if (right != 0 && can_take(right, img.data())) {
    share_keys(node_buf.data(), img.data());
    node_write(right, img.data());
    return true;
  }
  return false;
}

// Where a split leaves the walk: the parent to insert into next (0 after a root
// split), and the node numbers that a new root will need.
struct SplitResult {
  NodeNo parent = 0;
  NodeNo left_half = 0;
  NodeNo new_root = 0;
};

// Splits the over-full node_buf (node current): it keeps h = (max_keys + 1) / 2 keys,
// key h + 1 goes up as the working entry with the new right node as its pointer, and
// the rest moves to the new node. Writes both halves, the new node's right neighbour
// and, between branch nodes, the new node's children.
SplitResult split(NodeNo current, WorkEntry& work) {
  IndexHeader& hdr = tree_header();
  const int max = tree_max_keys();
  const int e = tree_entry_size();
  const int h = (max + 1) / 2;
  const NodeNo new_node = node_alloc();
  ScratchBlock img(kBlockSize);
  std::memset(img.data(), 0, kBlockSize);

  set_node_key_count(node_buf.data(), h);
  set_node_slot0(img.data(), node_slot(node_buf.data(), h + 1));
  set_node_key_count(img.data(), max - h);
  std::memcpy(key_at(img.data(), 1), key_at(node_buf.data(), h + 2), bytes((max - h) * e));
  set_node_right(img.data(), node_right(node_buf.data()));
  set_node_left(img.data(), current);
  set_node_branch(img.data(), node_branch_flag(node_buf.data()));
  set_node_right(node_buf.data(), new_node);
  std::memcpy(work.key.data(), key_at(node_buf.data(), h + 1), bytes(tree_key_len()));
  std::memset(key_at(node_buf.data(), h + 1), 0, bytes((max + 1 - h) * e));
  if (hdr.last_leaf == current) hdr.last_leaf = new_node;
  NodeNo& cnode = cursor_node[static_cast<std::size_t>(current_tree)];
  std::int16_t& cpos = cursor_pos[static_cast<std::size_t>(current_tree)];
  if (cnode == current && cpos > h) {
    cnode = new_node;
    cpos = static_cast<std::int16_t>(cpos - (h + 1));
  }

  SplitResult r;
  work.pointer = new_node;
  r.left_half = current;
  r.parent = node_parent(node_buf.data());
  if (r.parent != 0) {
    set_node_parent(img.data(), r.parent);
  } else {
    r.new_root = node_alloc();
    set_node_parent(node_buf.data(), r.new_root);
    set_node_parent(img.data(), r.new_root);
  }
  node_write(new_node, img.data());
  const NodeNo right = node_right(img.data());
  if (right != 0) {
    ScratchBlock neighbour(kBlockSize);
    node_read(right, neighbour.data());
    set_node_left(neighbour.data(), new_node);
    node_write(right, neighbour.data());
  }
  if (node_is_branch(img.data())) {
    set_children_parent(slot_at(img.data(), 0), node_key_count(img.data()) + 1, new_node);
  }
  node_write(current, node_buf.data());
  return r;
}

// Writes a new root holding the working entry over left_half (0 for a first leaf).
void new_root(NodeNo root, std::int16_t branch, NodeNo left_half, const WorkEntry& work) {
  IndexHeader& hdr = tree_header();
  if (root == 0) root = node_alloc();
  ScratchBlock img(kBlockSize);
  std::memset(img.data(), 0, kBlockSize);
  set_node_branch(img.data(), branch);
  set_node_key_count(img.data(), 1);
  set_node_slot0(img.data(), left_half);
  std::memcpy(key_at(img.data(), 1), work.key.data(), bytes(tree_key_len()));
  set_node_slot(img.data(), 1, work.pointer);
  node_write(root, img.data());
  hdr.root = root;
  if (branch == 0) {
    hdr.first_leaf = root;
    hdr.last_leaf = root;
    cursor_node[static_cast<std::size_t>(current_tree)] = root;
    cursor_pos[static_cast<std::size_t>(current_tree)] = 1;
  }
}

}  // namespace

int index_insert(TreeSlot tree, const char* key, RecNo rec, int unique) {
  current_tree = tree;
  if (tree < 0 || tree >= kMaxTrees || index_handles[static_cast<std::size_t>(tree)] == 0) {
    return -1;
  }
  IndexHeader& hdr = tree_header();
  WorkEntry work;
  std::memcpy(work.key.data(), key, bytes(tree_key_len()));
  work.pointer = rec;
  if (hdr.root == 0) {
    new_root(0, 0, 0, work);
    return 0;
  }

  node_read(hdr.root, node_buf.data());
  const LowerBound found = lower_bound_search(hdr.root, work.key.data());
  if (found.found && unique != 0) return -1;
  NodeNo current = found.leaf;
  int ip = found.entry;
  if (found.at_separator) {
    // The new entry follows the separator: entry 1 of the leaf after the search's leaf.
    current = found.leaf_right;
    node_read(current, node_buf.data());
    ip = 1;
  }
  for (;;) {
    if (place(current, ip, work) <= tree_max_keys() || share_with_neighbour()) {
      node_write(current, node_buf.data());
      return 0;
    }
    const SplitResult s = split(current, work);
    if (s.parent == 0) {
      new_root(s.new_root, 1, s.left_half, work);
      return 0;
    }
    current = s.parent;
    node_read(current, node_buf.data());
    const int slot = find_slot(node_buf.data(), s.left_half);
    if (slot < 0) tree_corrupt();
    ip = slot + 1;
  }
}

}  // namespace logbook
