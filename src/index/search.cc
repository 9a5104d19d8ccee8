// Key comparison, node and tree search, and stepping in key order.
#include "index/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace logbook {
namespace {

// Keys are compared a word at a time: each word is read most significant byte first
// with the top bit of every byte flipped, so that the order of the words as unsigned
// numbers, taken one after the other, is the order of the key's bytes as signed
// values. A key of 8 bytes or more is read as the words at 0, 8, 16, ... and last the
// one ending at its end, which may overlap the word before it (the bytes they share
// are equal by the time it is read); a shorter key is one word made of two halves of
// 4, 2 or 1 bytes, the second ending at the key's end. Every read stays inside the key.
constexpr std::uint64_t kFlip = 0x8080808080808080ULL;
constexpr int kMaxKeyWords = (kMaxKeyLength + 7) / 8;

template <typename Word>
Word load_big_endian(const std::uint8_t* p) {
  Word x = 0;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof x == 8) x = __builtin_bswap64(x);
    if constexpr (sizeof x == 4) x = __builtin_bswap32(x);
    if constexpr (sizeof x == 2) x = __builtin_bswap16(x);
  }
  return x;
}

// How the words of a key of one length are read: Wide for 8 bytes or more, Four for 4
// to 7, Two for 2 and 3, One for a single byte.
enum class Shape { Wide, Four, Two, One };

// The comparison word of key p (len bytes, shape S) that stands at offset off.
template <Shape S>
std::uint64_t key_word(const std::uint8_t* p, int len, int off) {
  if constexpr (S == Shape::Wide) return load_big_endian<std::uint64_t>(p + off) ^ kFlip;
  if constexpr (S == Shape::Four) {
    return (std::uint64_t{load_big_endian<std::uint32_t>(p)} << 32 |
            load_big_endian<std::uint32_t>(p + len - 4)) ^
           kFlip;
  }
  if constexpr (S == Shape::Two) {
    return (std::uint64_t{load_big_endian<std::uint16_t>(p)} << 16 |
            load_big_endian<std::uint16_t>(p + len - 2)) ^
           kFlip;
  }
  return std::uint64_t{p[0]} ^ kFlip;
}

// One key (1 .. kMaxKeyLength bytes) read into its comparison words once, to be
// compared with many keys of the same length. Only the first count words and offsets
// are set (and ever read): a search does not clear the rest.
struct KeyWords {
  int len = 0;
  int count = 1;  // words
  Shape shape = Shape::One;
  std::array<int, kMaxKeyWords> offset;
  std::array<std::uint64_t, kMaxKeyWords> word;

  KeyWords(const std::uint8_t* key, int n) : len(n) {
    assert(n >= 1 && n <= kMaxKeyLength);
    if (n >= 8) {
      shape = Shape::Wide;
      count = (n + 7) / 8;
      for (int i = 0; i < count; ++i) {
        const auto w = static_cast<std::size_t>(i);
        offset[w] = std::min(8 * i, n - 8);
        word[w] = key_word<Shape::Wide>(key, n, offset[w]);
      }
    } else if (n >= 4) {
      shape = Shape::Four;
      word[0] = key_word<Shape::Four>(key, n, 0);
    } else if (n >= 2) {
      shape = Shape::Two;
      word[0] = key_word<Shape::Two>(key, n, 0);
    } else {
      word[0] = key_word<Shape::One>(key, n, 0);
    }
  }
};

// Negative, 0 or positive as key p (k.len bytes) sorts before, equal to or after k.
template <Shape S>
int compare_with(const KeyWords& k, const std::uint8_t* p) {
  if constexpr (S == Shape::Wide) {
    for (int i = 0; i < k.count; ++i) {
      const auto w = static_cast<std::size_t>(i);
      const std::uint64_t x = key_word<S>(p, k.len, k.offset[w]);
      if (x != k.word[w]) return x < k.word[w] ? -1 : 1;
    }
    return 0;
  } else {
    const std::uint64_t x = key_word<S>(p, k.len, 0);
    return x < k.word[0] ? -1 : x != k.word[0] ? 1 : 0;
  }
}

// The first entry of img (entries of e bytes, keys of k.len) whose key is not smaller
// than k, key_count + 1 when all are; equal tells whether that entry's key equals k.
// Only keys 1 .. key_count are read.
template <Shape S>
int search_shaped(const KeyWords& k, const std::uint8_t* img, int e, bool& equal) {
  const std::uint8_t* key1 = img + kNodeEntries;
  int low = 1;
  int high = node_key_count(img) + 1;
  // high's key, once it names one, is the last compared that was not smaller.
  bool high_equal = false;
  while (low < high) {
    const int mid = (low + high) >> 1;
    const int c = compare_with<S>(k, key1 + (mid - 1) * e);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid;
      high_equal = c == 0;
    }
  }
  equal = high_equal;
  return low;
}

int search_node(const KeyWords& k, const std::uint8_t* img, int e, bool& equal) {
  switch (k.shape) {
    case Shape::Wide:
      return search_shaped<Shape::Wide>(k, img, e, equal);
    case Shape::Four:
      return search_shaped<Shape::Four>(k, img, e, equal);
    case Shape::Two:
      return search_shaped<Shape::Two>(k, img, e, equal);
    case Shape::One:
      break;
  }
  return search_shaped<Shape::One>(k, img, e, equal);
}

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

// Asks for every cache line of the node image at img at once, so that the probes of
// its search do not each wait for memory in turn.
void prefetch_node(const std::uint8_t* img) {
  constexpr int kLine = 64;
  for (int off = 0; off < kBlockSize; off += kLine) __builtin_prefetch(img + off);
  __builtin_prefetch(img + kBlockSize - 1);
}

// lower_bound_search for keys of shape S.
template <Shape S>
LowerBound descend(Tree& t, NodeNo root, const KeyWords& words, std::uint8_t* image,
                   bool leaf_to_image) {
  const int e = tree_entry_size(t);
  LowerBound r;
  bool sep_equal = false;  // the key at r.sep equals the key searched for
  // The nodes above the leaf are searched where they are held; only the leaf is
  // copied into image.
  const std::uint8_t* img = node_view(t, root, image);
  prefetch_node(img);
  TreePos at{root, 0};
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) tree_corrupt(t);
    bool equal = false;
    at.entry = search_shaped<S>(words, img, e, equal);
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
      r.found = equal;
      r.leaf_image = img;
      break;
    }
    if (at.entry <= count) {
      r.sep = at;
      sep_equal = equal;
    }
    const NodeNo child = node_slot(t, img, at.entry - 1);
    img = node_view(t, child, image);
    prefetch_node(img);
    if (node_parent(img) != at.node) tree_corrupt(t);
    at.node = child;
  }
  if (r.entry > r.leaf_count && r.sep.node != 0 && sep_equal) {
    r.found = true;
    r.at_separator = true;
  }
  return r;
}

}  // namespace

std::int16_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, int n) {
  const auto order = [](std::uint64_t x, std::uint64_t y) -> std::int16_t {
    return x < y ? -1 : x != y ? 1 : 0;
  };
  if (n >= 8) {
    for (int i = 0;; i += 8) {
      const int off = std::min(i, n - 8);
      const std::uint64_t x = key_word<Shape::Wide>(a, n, off);
      const std::uint64_t y = key_word<Shape::Wide>(b, n, off);
      if (x != y || off == n - 8) return order(x, y);
    }
  }
  if (n >= 4) return order(key_word<Shape::Four>(a, n, 0), key_word<Shape::Four>(b, n, 0));
  if (n >= 2) return order(key_word<Shape::Two>(a, n, 0), key_word<Shape::Two>(b, n, 0));
  if (n == 1) return order(key_word<Shape::One>(a, n, 0), key_word<Shape::One>(b, n, 0));
  return 0;
}

std::int16_t key_compare(const Tree& t, const std::uint8_t* a, const std::uint8_t* b) {
  return compare_keys(a, b, tree_key_len(t));
}

int node_search_in(const Tree& t, const std::uint8_t* img, const std::uint8_t* key, TreePos& at) {
  const KeyWords words(key, tree_key_len(t));
  bool equal = false;
  at.entry = search_node(words, img, tree_entry_size(t), equal);
  return equal ? 1 : 0;
}

LowerBound lower_bound_search(Tree& t, NodeNo root, const std::uint8_t* key, std::uint8_t* image,
                              bool leaf_to_image) {
  const KeyWords words(key, tree_key_len(t));
  switch (words.shape) {
    case Shape::Wide:
      return descend<Shape::Wide>(t, root, words, image, leaf_to_image);
    case Shape::Four:
      return descend<Shape::Four>(t, root, words, image, leaf_to_image);
    case Shape::Two:
      return descend<Shape::Two>(t, root, words, image, leaf_to_image);
    case Shape::One:
      break;
  }
  return descend<Shape::One>(t, root, words, image, leaf_to_image);
}

Located cursor_located(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec) {
  const NodeNo n = t.cursor_node;
  const int j = t.cursor_pos;
  if (n == 0 || j < 1) return {};
  const std::uint8_t* img = node_view(t, n, image);
  if (node_is_branch(img) || j > node_key_count(img) || node_slot(t, img, j) != rec ||
      key_compare(t, key_at(t, img, j), key) != 0) {
    return {};
  }
  return {{n, j}, img};
}

LowerBound probe_search(Tree& t, const std::uint8_t* key, std::uint8_t* image, bool leaf_to_image) {
  SearchMemo& p = t.last_search;
  const auto n = bytes(tree_key_len(t));
  if (p.held && p.node_writes == t.node_writes && std::memcmp(p.key.data(), key, n) == 0) {
    LowerBound r = p.result;
    r.leaf_image = nullptr;
    if (leaf_to_image) node_read(t, r.leaf, image);
    return r;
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
