// Taking an entry out: finding it by key and RecNo among equal keys, replacing a
// separator by its successor, and rebalancing by merging or sharing up to the root.
#include <cstring>

#include "index/index.h"
#include "index/leaf_map.h"
#include "index/merge.h"
#include "index/node.h"
#include "index/search.h"
#include "index/share.h"

#include "platform/scratch.h"

namespace logbook {
namespace {

// Walks the equal keys from leaf entry `at` along the leaf level, in the order of the
// cursor positions (a leaf's keys, then the separator above the next leaf as its
// position 0), reading each leaf once. Returns the tree position of the first entry
// with key and rec, node_buf holding its node, or node 0 when there is none. A walk
// that gets past its first entry turns the leaf map on and notes every leaf it meets.
// stepped counts the leaves it moves on to.
TreePos walk_equal_keys(Tree& t, TreePos at, const std::uint8_t* key, RecNo rec, long& stepped) {
  const NodeNo limit = t.header.next_node;
  for (NodeNo visited = 0; visited < limit; ++visited, ++stepped) {
    const int count = node_key_count(node_buf.data());
    bool noted = false;
    for (; at.entry <= count; ++at.entry) {
      if (key_compare(t, key_at(t, node_buf.data(), at.entry), key) != 0) return {};
      if (node_slot(t, node_buf.data(), at.entry) == rec) return at;
      if (!noted) {
        leaf_map_start(t);
        leaf_map_note(t, at.node, node_buf.data());
        noted = true;
      }
    }
    const NodeNo right = node_right(node_buf.data());
    if (right == 0) return {};
    node_read(t, right, node_buf.data());
    leaf_map_start(t);
    leaf_map_note(t, right, node_buf.data());
    if (node_slot0(node_buf.data()) == rec) {
      // The separator above this leaf has rec; it is the entry when its key is equal.
      const TreePos sep = climb_to_separator(t, right);
      if (sep.node == 0) tree_corrupt(t);
      if (key_compare(t, key_at(t, node_buf.data(), sep.entry), key) != 0) return {};
      return sep;
    }
    at = {right, 1};
  }
  tree_corrupt(t);
}

// walk_equal_keys, its length counted towards noting the whole leaf level.
TreePos find_entry(Tree& t, TreePos at, const std::uint8_t* key, RecNo rec) {
  long stepped = 0;
  const TreePos found = walk_equal_keys(t, at, key, rec, stepped);
  leaf_map_walked(t, stepped);
  return found;
}

// The entry (key, rec) in leaf, the leaf map's hint, checked there: node 0 when the
// leaf holds no such entry. node_buf holds the entry's node when it is found.
TreePos find_in_hinted_leaf(Tree& t, NodeNo leaf, const std::uint8_t* key, RecNo rec) {
  node_read(t, leaf, node_buf.data());
  if (node_is_branch(node_buf.data())) return {};
  const int count = node_key_count(node_buf.data());
  for (int k = 1; k <= count; ++k) {
    if (node_slot(t, node_buf.data(), k) == rec &&
        key_compare(t, key_at(t, node_buf.data(), k), key) == 0) {
      return {leaf, k};
    }
  }
  if (node_slot0(node_buf.data()) != rec) return {};
  const TreePos sep = climb_to_separator(t, leaf);
  if (sep.node == 0 || key_compare(t, key_at(t, node_buf.data(), sep.entry), key) != 0) {
    return {};
  }
  return sep;
}

// The position of the entry (key, rec), or node 0; node_buf holds its node. The
// cursor standing on it, or a leaf the map names that holds it, spares the search
// from the root.
TreePos locate(Tree& t, const std::uint8_t* key, RecNo rec) {
  if (const TreePos at = cursor_entry(t, key, rec); at.node != 0) return at;
  if (const NodeNo hint = leaf_map_find(t, rec); hint != 0) {
    const TreePos mapped = find_in_hinted_leaf(t, hint, key, rec);
    if (mapped.node != 0) return mapped;
  }
  const NodeNo root = t.header.root;
  const LowerBound found = lower_bound_search(t, root, key);
  if (!found.found) return {};
  if (!found.at_separator) return find_entry(t, {found.leaf, found.entry}, key, rec);
  node_read(t, found.leaf_right, node_buf.data());
  if (node_slot0(node_buf.data()) == rec) {
    node_read(t, found.sep.node, node_buf.data());
    return found.sep;
  }
  return find_entry(t, {found.leaf_right, 1}, key, rec);
}

// Replaces the separator at `at` (node_buf) by its successor, key 1 of the leftmost
// leaf of its right subtree, and writes the branch node. Leaves that leaf in node_buf
// with its slot0 set to the RecNo of the new separator; returns the leaf.
NodeNo replace_by_successor(Tree& t, const TreePos& at) {
  ScratchBlock leaf(kBlockSize);
  NodeNo n = node_slot(t, node_buf.data(), at.entry);
  node_read(t, n, leaf.data());
  for (int depth = 0; node_is_branch(leaf.data()); ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    n = node_slot0(leaf.data());
    node_read(t, n, leaf.data());
  }
  if (node_key_count(leaf.data()) == 0) tree_corrupt(t);
  std::memcpy(key_at(t, node_buf.data(), at.entry), key_at(t, leaf.data(), 1),
              bytes(tree_key_len(t)));
  node_write(t, at.node, node_buf.data());
  std::memcpy(node_buf.data(), leaf.data(), kBlockSize);
  set_node_slot0(node_buf.data(), node_slot(t, node_buf.data(), 1));
  return n;
}

// Takes entry i out of the leaf in node_buf; the cursor goes just before it.
void take_out(Tree& t, NodeNo leaf, int i) {
  const int e = tree_entry_size(t);
  const int count = node_key_count(node_buf.data());
  t.cursor_node = leaf;
  t.cursor_pos = static_cast<std::int16_t>(i - 1);
  std::memmove(key_at(t, node_buf.data(), i), key_at(t, node_buf.data(), i + 1),
               bytes((count - i) * e));
  std::memset(key_at(t, node_buf.data(), count), 0, bytes(e));
  set_node_key_count(node_buf.data(), count - 1);
}

// Balances the under-full node current (node_buf): merges with the right neighbour,
// else the left one, else shares with the left one, else with the right one, all
// under the same parent. A share ends the balancing and writes both nodes (true); a
// merge leaves the parent to be tested next (false).
bool rebalance(Tree& t, NodeNo current) {
  const int m = tree_max_keys(t);
  const int count = node_key_count(node_buf.data());
  const NodeNo parent = node_parent(node_buf.data());
  ScratchBlock img(kBlockSize);
  const NodeNo right = node_right(node_buf.data());
  if (right != 0) {
    node_read(t, right, img.data());
    if (node_key_count(img.data()) + count < m && node_parent(img.data()) == parent) {
      merge_nodes(t, node_buf.data(), img.data());
      return false;
    }
  }
  const NodeNo left = node_left(node_buf.data());
  if (left != 0) {
    node_read(t, left, img.data());
    if (node_parent(img.data()) == parent) {
      if (node_key_count(img.data()) + count < m) {
        merge_nodes(t, img.data(), node_buf.data());
        return false;
      }
      share_keys(t, img.data(), node_buf.data());
      node_write(t, current, node_buf.data());
      node_write(t, left, img.data());
      return true;
    }
  }
  // Without a left neighbour under the same parent the right one must be there.
  if (right == 0) tree_corrupt(t);
  node_read(t, right, img.data());
  if (node_parent(img.data()) != parent) tree_corrupt(t);
  share_keys(t, node_buf.data(), img.data());
  node_write(t, right, img.data());
  node_write(t, current, node_buf.data());
  return true;
}

// Takes (key, rec) out of t as index_remove promises.
int remove_entry(Tree& t, const std::uint8_t* key, RecNo rec) {
  IndexHeader& hdr = t.header;
  if (hdr.root == 0) return 0;
  const TreePos at = locate(t, key, rec);
  if (at.node == 0) return 0;

  NodeNo current = at.node;
  int entry = at.entry;
  if (node_is_branch(node_buf.data())) {
    current = replace_by_successor(t, at);
    entry = 1;
  }
  take_out(t, current, entry);

  for (int depth = 0;
       node_key_count(node_buf.data()) <= tree_max_keys(t) / 2 && current != hdr.root; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    const NodeNo parent = node_parent(node_buf.data());
    if (rebalance(t, current)) return 0;
    current = parent;
    node_read(t, current, node_buf.data());
  }
  if (node_key_count(node_buf.data()) == 0) {
    hdr.root = node_slot0(node_buf.data());
    set_node_branch(node_buf.data(), 0);
    set_node_slot0(node_buf.data(), 0);
    node_release(t, current, node_buf.data());
  }
  if (hdr.root == 0) {
    hdr.first_leaf = 0;
    hdr.last_leaf = 0;
  }
  node_write(t, current, node_buf.data());
  return 0;
}

}  // namespace

int index_remove(TreeSlot tree, const char* key, RecNo rec) {
  Tree* t = open_tree(tree);
  if (t == nullptr) return -1;
  return remove_entry(*t, reinterpret_cast<const std::uint8_t*>(key), rec);
}

}  // namespace logbook
