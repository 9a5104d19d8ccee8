// Taking an entry out: finding it by key and RecNo among equal keys, replacing a
// separator by its successor, and rebalancing by merging or sharing up to the root.
#include <cstring>

#include "index/index.h"
#include "index/merge.h"
#include "index/node.h"
#include "index/search.h"
#include "index/share.h"

#include "console/console.h"
#include "console/scratch.h"

namespace logbook {
namespace {

IndexHeader& tree_header() {
  return index_headers[static_cast<std::size_t>(current_tree)];
}

// Walks the equal keys from leaf entry `at` along the leaf level, in the order of the
// cursor positions (a leaf's keys, then the separator above the next leaf as its
// position 0), reading each leaf once. Returns the tree position of the first entry
// with key and rec, node_buf holding its node, or node 0 when there is none.
TreePos find_entry(TreePos at, const std::uint8_t* key, RecNo rec) {
  const NodeNo limit = tree_header().next_node;
  for (NodeNo visited = 0; visited < limit; ++visited) {
    const int count = node_key_count(node_buf.data());
    for (; at.entry <= count; ++at.entry) {
      if (key_compare(key_at(node_buf.data(), at.entry), key) != 0) return {};
      if (node_slot(node_buf.data(), at.entry) == rec) return at;
    }
    const NodeNo right = node_right(node_buf.data());
    if (right == 0) return {};
    node_read(right, node_buf.data());
    if (node_slot0(node_buf.data()) == rec) {
      // The separator above this leaf has rec; it is the entry when its key is equal.
      const TreePos sep = climb_to_separator(right);
      if (sep.node == 0) tree_corrupt();
      if (key_compare(key_at(node_buf.data(), sep.entry), key) != 0) return {};
      return sep;
    }
    at = {right, 1};
  }
  tree_corrupt();
}

// The position of the entry (key, rec), or node 0; node_buf holds its node.
TreePos locate(const std::uint8_t* key, RecNo rec) {
  const NodeNo root = tree_header().root;
  node_read(root, node_buf.data());
  const LowerBound found = lower_bound_search(root, key);
  if (!found.found) return {};
  if (!found.at_separator) return find_entry({found.leaf, found.entry}, key, rec);
  node_read(found.leaf_right, node_buf.data());
  if (node_slot0(node_buf.data()) == rec) {
    node_read(found.sep.node, node_buf.data());
    return found.sep;
  }
  return find_entry({found.leaf_right, 1}, key, rec);
}

// Replaces the separator at `at` (node_buf) by its successor, key 1 of the leftmost
// leaf of its right subtree, and writes the branch node. Leaves that leaf in node_buf
// with its slot0 set to the RecNo of the new separator; returns the leaf.
NodeNo replace_by_successor(const TreePos& at) {
  ScratchBlock leaf(kBlockSize);
  NodeNo n = node_slot(node_buf.data(), at.entry);
  node_read(n, leaf.data());
  for (int depth = 0; node_is_branch(leaf.data()); ++depth) {
    if (depth == kMaxDepth) tree_corrupt();
    n = node_slot0(leaf.data());
    node_read(n, leaf.data());
  }
  if (node_key_count(leaf.data()) == 0) tree_corrupt();
  std::memcpy(key_at(node_buf.data(), at.entry), key_at(leaf.data(), 1),
              static_cast<std::size_t>(tree_key_len()));
  node_write(at.node, node_buf.data());
  std::memcpy(node_buf.data(), leaf.data(), kBlockSize);
  set_node_slot0(node_buf.data(), node_slot(node_buf.data(), 1));
  return n;
}

// Takes entry i out of the leaf in node_buf; the cursor goes just before it.
void take_out(NodeNo leaf, int i) {
  const int e = tree_entry_size();
  const int count = node_key_count(node_buf.data());
  cursor_node[static_cast<std::size_t>(current_tree)] = leaf;
  cursor_pos[static_cast<std::size_t>(current_tree)] = static_cast<std::int16_t>(i - 1);
  std::memmove(key_at(node_buf.data(), i), key_at(node_buf.data(), i + 1),
               static_cast<std::size_t>((count - i) * e));
  std::memset(key_at(node_buf.data(), count), 0, static_cast<std::size_t>(e));
  set_node_key_count(node_buf.data(), count - 1);
}

// Balances the under-full node current (node_buf): merges with the right neighbour,
// else the left one, else shares with the left one, else with the right one, all
// under the same parent. A share ends the balancing and writes both nodes (true); a
// merge leaves the parent to be tested next (false).
bool rebalance(NodeNo current) {
  const int m = tree_max_keys();
  const int count = node_key_count(node_buf.data());
  const NodeNo parent = node_parent(node_buf.data());
  ScratchBlock img(kBlockSize);
  const NodeNo right = node_right(node_buf.data());
  if (right != 0) {
    node_read(right, img.data());
    if (node_key_count(img.data()) + count < m && node_parent(img.data()) == parent) {
      merge_nodes(node_buf.data(), img.data());
      return false;
    }
  }
  const NodeNo left = node_left(node_buf.data());
  if (left != 0) {
    node_read(left, img.data());
    if (node_parent(img.data()) == parent) {
      if (node_key_count(img.data()) + count < m) {
        merge_nodes(img.data(), node_buf.data());
        return false;
      }
      share_keys(img.data(), node_buf.data());
      node_write(current, node_buf.data());
      node_write(left, img.data());
      return true;
    }
  }
  // Without a left neighbour under the same parent the right one must be there.
  if (right == 0) tree_corrupt();
  node_read(right, img.data());
  if (node_parent(img.data()) != parent) tree_corrupt();
  share_keys(node_buf.data(), img.data());
  node_write(right, img.data());
  node_write(current, node_buf.data());
  return true;
}

}  // namespace

int index_remove(TreeSlot tree, const char* key, RecNo rec) {
  current_tree = tree;
  if (tree < 0 || tree >= kMaxTrees || index_handles[static_cast<std::size_t>(tree)] == 0) {
    return -1;
  }
  IndexHeader& hdr = tree_header();
  if (hdr.root == 0) return 0;
  const auto* k = reinterpret_cast<const std::uint8_t*>(key);
  const TreePos at = locate(k, rec);
  if (at.node == 0) return 0;

  NodeNo current = at.node;
  int entry = at.entry;
  if (node_is_branch(node_buf.data())) {
    current = replace_by_successor(at);
    entry = 1;
  }
  take_out(current, entry);

  for (int depth = 0; node_key_count(node_buf.data()) <= tree_max_keys() / 2 && current != hdr.root;
       ++depth) {
    if (depth == kMaxDepth) tree_corrupt();
    const NodeNo parent = node_parent(node_buf.data());
    if (rebalance(current)) return 0;
    current = parent;
    node_read(current, node_buf.data());
  }
  if (node_key_count(node_buf.data()) == 0) {
    hdr.root = node_slot0(node_buf.data());
    set_node_branch(node_buf.data(), 0);
    set_node_slot0(node_buf.data(), 0);
    node_release(current, node_buf.data());
  }
  if (hdr.root == 0) {
    hdr.first_leaf = 0;
    hdr.last_leaf = 0;
  }
  node_write(current, node_buf.data());
  return 0;
}

}  // namespace logbook
