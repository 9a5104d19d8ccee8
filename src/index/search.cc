// Key comparison, node and tree search, and stepping in key order.
#include "index/search.h"

#include <bit>
#include <cstring>

namespace logbook {
namespace {

// Reads node child into image after checking that it hangs under parent.
void read_child(Tree& t, std::uint8_t* image, NodeNo child, NodeNo parent) {
  node_read(t, child, image);
  if (node_parent(image) != parent) tree_corrupt(t);
}

// From the branch node in image, named from, goes down slot `slot` and then slot0
// (leftmost) or the last slot (rightmost) until a leaf, which image then holds.
// Returns the leaf.
NodeNo descend_edge(Tree& t, std::uint8_t* image, NodeNo from, int slot, bool leftmost) {
  NodeNo child = node_slot(t, image, slot);
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    read_child(t, image, child, from);
    if (!node_is_branch(image)) return child;
    from = child;
    child = node_slot(t, image, leftmost ? 0 : node_key_count(image));
  }
}

// Climbs from at.node (held in image) to its parent, which image then holds, and puts
// at on the entry that follows the slot holding the child. Returns false at the root.
bool climb(Tree& t, std::uint8_t* image, TreePos& at) {
  const NodeNo parent = node_parent(image);
  if (parent == 0) return false;
  node_read(t, parent, image);
  const int s = find_slot(t, image, at.node);
  if (s < 0) tree_corrupt(t);
  at = {parent, s + 1};
  return true;
}

}  // namespace

std::int16_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, int n) {
  // Eight bytes at a time, read most significant first: with the top bit of every byte
  // flipped, their order as one unsigned number is the order of the signed bytes.
  constexpr std::uint64_t kFlip = 0x8080808080808080ULL;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return (x ^ kFlip) < (y ^ kFlip) ? -1 : 1;
  }
  for (; i < n; ++i) {
    const auto x = static_cast<std::int8_t>(a[i]);
    const auto y = static_cast<std::int8_t>(b[i]);
    if (x != y) return static_cast<std::int16_t>(x - y);
  }
  return 0;
}

std::int16_t key_compare(const Tree& t, const std::uint8_t* a, const std::uint8_t* b) {
  return compare_keys(a, b, tree_key_len(t));
}

int node_search_in(const Tree& t, const std::uint8_t* img, const std::uint8_t* key, TreePos& at) {
  // Binary search for the lower bound over keys 1 .. count, which stand in key order.
  const int count = node_key_count(img);
  int low = 1;
  int high = count + 1;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (key_compare(t, key_at(t, img, mid), key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  at.entry = low;
  return low <= count && key_compare(t, key_at(t, img, low), key) == 0 ? 1 : 0;
}

LowerBound lower_bound_search(Tree& t, NodeNo root, const std::uint8_t* key, std::uint8_t* image,
                              bool leaf_to_image) {
  LowerBound r;
  std::array<std::uint8_t, kKeyBufferSize> sep_key{};
  // The nodes above the leaf are searched where they are held; only the leaf is
  // copied into image.
  const std::uint8_t* img = node_view(t, root, image);
  TreePos at{root, 0};
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    const int found = node_search_in(t, img, key, at);
    const int count = node_key_count(img);
    if (!node_is_branch(img)) {
      if (leaf_to_image && img != image) {
        std::memcpy(image, img, kBlockSize);
      }
      r.leaf = at.node;
      r.entry = at.entry;
      r.leaf_count = count;
      if (at.entry <= count) r.rec = node_slot(t, img, at.entry);
      r.leaf_right = node_right(img);
      r.found = found != 0;
      break;
    }
    if (at.entry <= count) {
      r.sep = at;
      std::memcpy(sep_key.data(), key_at(t, img, at.entry), bytes(tree_key_len(t)));
    }
    const NodeNo child = node_slot(t, img, at.entry - 1);
    img = node_view(t, child, image);
    if (node_parent(img) != at.node) tree_corrupt(t);
    at.node = child;
  }
  if (r.entry > r.leaf_count && r.sep.node != 0 && key_compare(t, sep_key.data(), key) == 0) {
    r.found = true;
    r.at_separator = true;
  }
  return r;
}

TreePos cursor_entry(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec) {
  const NodeNo n = t.cursor_node;
  const int j = t.cursor_pos;
  if (n == 0 || j < 1) return {};
  const std::uint8_t* img = node_view(t, n, image);
  if (node_is_branch(img) || j > node_key_count(img) || node_slot(t, img, j) != rec ||
      key_compare(t, key_at(t, img, j), key) != 0) {
    return {};
  }
  if (img != image) std::memcpy(image, img, kBlockSize);
  return {n, j};
}

LowerBound probe_search(Tree& t, const std::uint8_t* key, std::uint8_t* image, bool leaf_to_image) {
  SearchMemo& p = t.last_search;
  const auto n = bytes(tree_key_len(t));
  if (p.held && p.node_writes == t.node_writes && std::memcmp(p.key.data(), key, n) == 0) {
    if (leaf_to_image) node_read(t, p.result.leaf, image);
    return p.result;
  }
  p.result = lower_bound_search(t, t.header.root, key, image, leaf_to_image);
  p.held = true;
  p.node_writes = t.node_writes;
  std::memcpy(p.key.data(), key, n);
  return p.result;
}

int tree_search(Tree& t, std::uint8_t* image, TreePos& at, const std::uint8_t* key) {
  const LowerBound r = lower_bound_search(t, at.node, key, image, true);
  if (r.at_separator) {
    node_read(t, r.sep.node, image);
    at = r.sep;
    return 1;
  }
  at = {r.leaf, r.entry};
  return r.found ? 1 : 0;
}

RecNo leaf_position(Tree& t, std::uint8_t* image, TreePos& at, int& p) {
  if (!node_is_branch(image)) {
    p = at.entry;
    return at.entry <= node_key_count(image) ? node_slot(t, image, at.entry) : 0;
  }
  p = 0;
  at = {descend_edge(t, image, at.node, at.entry, true), 1};
  return node_slot0(image);
}

RecNo entry_address(Tree& t, std::uint8_t* image, const TreePos& at) {
  if (!node_is_branch(image)) return node_slot(t, image, at.entry);
  TreePos copy = at;
  int p = 0;
  const RecNo rec = leaf_position(t, image, copy, p);
  node_read(t, at.node, image);
  return rec;
}

RecNo step_forward(Tree& t, std::uint8_t* image, TreePos& at) {
  if (node_is_branch(image)) {
    at = {descend_edge(t, image, at.node, at.entry, true), 1};
    return node_slot(t, image, 1);
  }
  ++at.entry;
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    if (at.entry <= node_key_count(image)) return entry_address(t, image, at);
    if (node_parent(image) == 0 || node_right(image) == 0) return 0;
    climb(t, image, at);
  }
}

RecNo step_backward(Tree& t, std::uint8_t* image, TreePos& at) {
  if (node_is_branch(image)) {
    const NodeNo leaf = descend_edge(t, image, at.node, at.entry - 1, false);
    at = {leaf, node_key_count(image)};
    return node_slot(t, image, at.entry);
  }
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    if (at.entry > 1) {
      --at.entry;
      return entry_address(t, image, at);
    }
    if (node_parent(image) == 0 || node_left(image) == 0) return 0;
    climb(t, image, at);
  }
}

TreePos climb_to_separator(Tree& t, std::uint8_t* image, NodeNo child) {
  TreePos at{child, 0};
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    if (!climb(t, image, at)) return {};
    if (at.entry > 1) return {at.node, at.entry - 1};
  }
}

}  // namespace logbook
