// Taking an entry out: finding it by key and RecNo among equal keys, replacing a
// separator by its successor, and rebalancing by merging or sharing up to the root.
#include <cstring>

#include "index/edit.h"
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
// position 0), reading each leaf once; img is at.node as node_view gives it (into
// image). Returns the first entry with key and rec and its node's image (the block
// cache's own, or image), or node 0 when there is none. A walk that gets past its first
// entry turns the leaf map on and notes every leaf it meets. stepped counts the leaves
// it moves on to.
Located walk_equal_keys(Tree& t, std::uint8_t* image, const std::uint8_t* img, TreePos at,
                        const std::uint8_t* key, RecNo rec, long& stepped) {
  const NodeNo limit = t.header.next_node;
  for (NodeNo visited = 0; visited < limit; ++visited, ++stepped) {
    const int count = node_key_count(img);
    // Keys from at.entry on are not smaller than key: a last key equal to it makes
    // every one of them equal.
    const bool all_equal = at.entry <= count && key_compare(t, key_at(t, img, count), key) == 0;
    bool noted = false;
    for (; at.entry <= count; ++at.entry) {
      if (!all_equal && key_compare(t, key_at(t, img, at.entry), key) != 0) return {};
      if (node_slot(t, img, at.entry) == rec) return {at, img};
      if (!noted) {
        leaf_map_start(t);
        leaf_map_note(t, at.node, img);
        noted = true;
      }
    }
    const NodeNo right = node_right(img);
    if (right == 0) return {};
    img = node_view(t, right, image);
    leaf_map_start(t);
    leaf_map_note(t, right, img);
    if (node_slot0(img) == rec) {
      // The separator above this leaf has rec; it is the entry when its key is equal.
      if (img != image) std::memcpy(image, img, kBlockSize);
      const TreePos sep = climb_to_separator(t, image, right);
      if (sep.node == 0) tree_corrupt(t);
      if (key_compare(t, key_at(t, image, sep.entry), key) != 0) return {};
      return {sep, image};
    }
    at = {right, 1};
  }
  tree_corrupt(t);
}

// walk_equal_keys, its length counted towards noting the whole leaf level. The node
// of the entry found comes copied into image: noting the leaf level reads nodes, which
// may make the block cache let go of the image the walk looked at.
Located find_entry(Tree& t, std::uint8_t* image, const std::uint8_t* img, TreePos at,
                   const std::uint8_t* key, RecNo rec) {
  long stepped = 0;
  Located found = walk_equal_keys(t, image, img, at, key, rec, stepped);
  if (found.img != nullptr && found.img != image) {
    std::memcpy(image, found.img, kBlockSize);
    found.img = image;
  }
  leaf_map_walked(t, stepped);
  return found;
}

// The first entry from entry `from` on of the leaf in img whose slot holds rec, or 0.
int entry_holding(const Tree& t, const std::uint8_t* img, int from, RecNo rec) {
  // The geometry is read once: the image's bytes could alias the tree's record.
  const int count = node_key_count(img);
  const int e = tree_entry_size(t);
  const std::uint8_t* slot = img + slot_offset(t, from);
  for (int k = from; k <= count; ++k, slot += e) {
    if (get_i32(slot) == rec) return k;
  }
  return 0;
}

// The entry (key, rec) in leaf, the leaf map's hint, checked there: node 0 when the
// leaf holds no such entry. The leaf is looked at where the block cache holds it; an
// entry found above it (the separator) comes with its node copied into image.
Located find_in_hinted_leaf(Tree& t, std::uint8_t* image, NodeNo leaf, const std::uint8_t* key,
                            RecNo rec) {
  const std::uint8_t* img = node_view(t, leaf, image);
  if (node_is_branch(img)) return {};
  for (int k = entry_holding(t, img, 1, rec); k != 0; k = entry_holding(t, img, k + 1, rec)) {
    if (key_compare(t, key_at(t, img, k), key) == 0) return {{leaf, k}, img};
  }
  if (node_slot0(img) != rec) return {};
  if (img != image) std::memcpy(image, img, kBlockSize);
  const TreePos sep = climb_to_separator(t, image, leaf);
  if (sep.node == 0 || key_compare(t, key_at(t, image, sep.entry), key) != 0) {
    return {};
  }
  return {sep, image};
}

// Replaces the separator at `at` (held in image) by its successor, key 1 of the
// leftmost leaf of its right subtree, and writes the branch node. Leaves that leaf in
// image with its slot0 set to the RecNo of the new separator; returns the leaf.
NodeNo replace_by_successor(Tree& t, std::uint8_t* image, const TreePos& at) {
  ScratchBlock leaf(kBlockSize);
  NodeNo n = node_slot(t, image, at.entry);
  node_read(t, n, leaf.data());
  for (int depth = 0; node_is_branch(leaf.data()); ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    n = node_slot0(leaf.data());
    node_read(t, n, leaf.data());
  }
  if (node_key_count(leaf.data()) == 0) tree_corrupt(t);
  std::memcpy(key_at(t, image, at.entry), key_at(t, leaf.data(), 1), bytes(tree_key_len(t)));
  node_write(t, at.node, image);
  std::memcpy(image, leaf.data(), kBlockSize);
  set_node_slot0(image, node_slot(t, image, 1));
  return n;
}

// Balances the under-full node current (held in image): merges with the right
// neighbour, else the left one, else shares with the left one, else with the right
// one, all under the same parent. A share ends the balancing and writes both nodes
// (true); a merge leaves the parent to be tested next (false). image is undefined
// afterwards.
bool rebalance(Tree& t, std::uint8_t* image, NodeNo current) {
  const int m = tree_max_keys(t);
  const int count = node_key_count(image);
  const NodeNo parent = node_parent(image);
  ScratchBlock other(kBlockSize);
  // A neighbour is looked at where it is held and copied only to be changed.
  const auto take = [&other](const std::uint8_t* img) {
    if (img != other.data()) std::memcpy(other.data(), img, kBlockSize);
  };
  const NodeNo right = node_right(image);
  if (right != 0) {
    const std::uint8_t* img = node_view(t, right, other.data());
    if (node_key_count(img) + count < m && node_parent(img) == parent) {
      take(img);
      merge_nodes(t, image, other.data());
      return false;
    }
  }
  const NodeNo left = node_left(image);
  if (left != 0) {
    const std::uint8_t* img = node_view(t, left, other.data());
    if (node_parent(img) == parent) {
      take(img);
      if (node_key_count(other.data()) + count < m) {
        merge_nodes(t, other.data(), image);
        return false;
      }
      share_keys(t, other.data(), image);
      node_write(t, current, image);
      node_write(t, left, other.data());
      return true;
    }
  }
  // Without a left neighbour under the same parent the right one must be there.
  if (right == 0) tree_corrupt(t);
  node_read(t, right, other.data());
  if (node_parent(other.data()) != parent) tree_corrupt(t);
  share_keys(t, image, other.data());
  node_write(t, right, other.data());
  node_write(t, current, image);
  return true;
}

// Takes (key, rec) out of t as index_remove promises, image holding each node that
// loses a key.
int remove_entry(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec) {
  if (t.header.root == 0) return 0;
  const Located found = locate(t, image, key, rec);
  if (found.at.node != 0) remove_located(t, image, found);
  return 0;
}

}  // namespace

Located locate(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec) {
  // The leaf map, when it names a leaf, is asked before the cursor, whose leaf is
  // otherwise one more node to look at, and usually another one.
  const NodeNo hint = leaf_map_find(t, rec);
  const bool cursor_first = hint == 0 || hint == t.cursor_node;
  if (cursor_first) {
    if (const Located l = cursor_located(t, image, key, rec); l.at.node != 0) return l;
  }
  if (hint != 0) {
    if (const Located l = find_in_hinted_leaf(t, image, hint, key, rec); l.at.node != 0) return l;
  }
  if (!cursor_first) {
    if (const Located l = cursor_located(t, image, key, rec); l.at.node != 0) return l;
  }
  const NodeNo root = t.header.root;
  const LowerBound found = lower_bound_search(t, root, key, image, false);
  if (!found.found) return {};
  if (!found.at_separator) {
    return find_entry(t, image, found.leaf_image, {found.leaf, found.entry}, key, rec);
  }
  const std::uint8_t* right = node_view(t, found.leaf_right, image);
  if (node_slot0(right) == rec) return {found.sep, node_view(t, found.sep.node, image)};
  return find_entry(t, image, right, {found.leaf_right, 1}, key, rec);
}

void take_out(Tree& t, std::uint8_t* image, NodeNo leaf, int i) {
  const int e = tree_entry_size(t);
  const int count = node_key_count(image);
  t.cursor_node = leaf;
  t.cursor_pos = static_cast<std::int16_t>(i - 1);
  std::memmove(key_at(t, image, i), key_at(t, image, i + 1), bytes((count - i) * e));
  std::memset(key_at(t, image, count), 0, bytes(e));
  set_node_key_count(image, count - 1);
}

void remove_at(Tree& t, std::uint8_t* image, const TreePos& at) {
  IndexHeader& hdr = t.header;
  NodeNo current = at.node;
  int entry = at.entry;
  if (node_is_branch(image)) {
    current = replace_by_successor(t, image, at);
    entry = 1;
  }
  take_out(t, image, current, entry);

  for (int depth = 0; node_key_count(image) <= tree_max_keys(t) / 2 && current != hdr.root;
       ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    const NodeNo parent = node_parent(image);
    if (rebalance(t, image, current)) return;
    current = parent;
    node_read(t, current, image);
  }
  if (node_key_count(image) == 0) {
    hdr.root = node_slot0(image);
    set_node_branch(image, 0);
    set_node_slot0(image, 0);
    node_release(t, current, image);
  }
  if (hdr.root == 0) {
    hdr.first_leaf = 0;
    hdr.last_leaf = 0;
  }
  node_write(t, current, image);
}

void remove_located(Tree& t, std::uint8_t* image, const Located& found) {
  const int count = node_key_count(found.img);
  const bool keeps_enough =
      count - 1 > tree_max_keys(t) / 2 || (found.at.node == t.header.root && count > 1);
  if (found.img != image && !node_is_branch(found.img) && keeps_enough) {
    // The leaf loses its key where it is held, as a copy of it would and be written.
    if (std::uint8_t* held = node_change(t, found.at.node); held != nullptr) {
      take_out(t, held, found.at.node, found.at.entry);
      return;
    }
  }
  if (found.img != image) std::memcpy(image, found.img, kBlockSize);
  remove_at(t, image, found.at);
}

int index_remove(TreeSlot tree, const char* key, RecNo rec) {
  Tree* t = open_tree(tree);
  if (t == nullptr) return -1;
  return remove_entry(*t, node_buf.data(), reinterpret_cast<const std::uint8_t*>(key), rec);
}

}  // namespace logbook
