// Adding an entry: placing it in a leaf, then, while a node holds one key too many,
// sharing with a neighbour under the same parent or splitting and promoting the middle
// key, up to a new root.
#include <algorithm>
#include <array>
#include <cstring>

#include "index/edit.h"
#include "index/index.h"
#include "index/leaf_map.h"
#include "index/node.h"
#include "index/search.h"
#include "index/share.h"

namespace logbook {

int place(Tree& t, std::uint8_t* image, int size, NodeNo current, int ip, const WorkEntry& work) {
  const int e = tree_entry_size(t);
  std::uint8_t* at = image + key_offset(t, ip);
  std::uint8_t* area_end = std::min(image + key_offset(t, tree_max_keys(t) + 1), image + size - e);
  std::memmove(at + e, at, bytes(static_cast<int>(area_end - at)));
  std::memcpy(at, work.key.data(), bytes(tree_key_len(t)));
  set_node_slot(t, image, ip, work.pointer);
  if (!node_is_branch(image)) {
    t.cursor_node = current;
    t.cursor_pos = static_cast<std::int16_t>(ip);
    leaf_map_note_entry(t, current, work.pointer);
  }
  const int count = node_key_count(image) + 1;
  set_node_key_count(image, count);
  return count;
}

namespace {

// The image of neighbour for a share with the over-full image to change, when it can
// take a key under the same parent; nullptr otherwise. Between leaves whose parent the
// cache holds, the neighbour's own held image: the share then reads and writes no
// other node, so it stays held. Else a copy in copy, for the caller to write.
std::uint8_t* taker(Tree& t, const std::uint8_t* image, NodeNo neighbour, std::uint8_t* copy) {
  const std::uint8_t* seen = node_view(t, neighbour, copy);
  if (node_key_count(seen) >= tree_max_keys(t) || node_parent(seen) != node_parent(image)) {
    return nullptr;
  }
  if (seen != copy && !node_is_branch(image) && node_is_held(t, node_parent(image))) {
    if (std::uint8_t* held = node_change(t, neighbour)) return held;
  }
  if (seen != copy) std::memcpy(copy, seen, kBlockSize);
  return copy;
}

// Relieves the over-full image into its left, else its right neighbour under the same
// parent. Writes the neighbour, not image; true when a share took place.
bool share_with_neighbour(Tree& t, std::uint8_t* image) {
  std::array<std::uint8_t, kBlockSize> copy;
  const NodeNo left = node_left(image);
  std::uint8_t* other = left != 0 ? taker(t, image, left, copy.data()) : nullptr;
  if (other != nullptr) {
    share_keys(t, other, image);
    if (other == copy.data()) node_write(t, left, other);
    return true;
  }
  const NodeNo right = node_right(image);
  other = right != 0 ? taker(t, image, right, copy.data()) : nullptr;
  if (other != nullptr) {
    share_keys(t, image, other);
    if (other == copy.data()) node_write(t, right, other);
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

// Splits the over-full image (node current of t): it keeps h = (max_keys + 1) / 2 keys,
// key h + 1 goes up as the working entry with the new right node as its pointer, and
// the rest moves to the new node. Writes both halves (image as node current), the new
// node's right neighbour and, between branch nodes, the new node's children.
SplitResult split(Tree& t, std::uint8_t* image, NodeNo current, WorkEntry& work) {
  IndexHeader& hdr = t.header;
  const int max = tree_max_keys(t);
  const int e = tree_entry_size(t);
  const int h = (max + 1) / 2;
  const NodeNo new_node = node_alloc(t);
  std::array<std::uint8_t, kBlockSize> right_half{};

  set_node_key_count(image, h);
  set_node_slot0(right_half.data(), node_slot(t, image, h + 1));
  set_node_key_count(right_half.data(), max - h);
  std::memcpy(key_at(t, right_half.data(), 1), key_at(t, image, h + 2), bytes((max - h) * e));
  set_node_right(right_half.data(), node_right(image));
  set_node_left(right_half.data(), current);
  set_node_branch(right_half.data(), node_branch_flag(image));
  set_node_right(image, new_node);
  std::memcpy(work.key.data(), key_at(t, image, h + 1), bytes(tree_key_len(t)));
  std::memset(key_at(t, image, h + 1), 0, bytes((max + 1 - h) * e));
  if (hdr.last_leaf == current) hdr.last_leaf = new_node;
  if (t.cursor_node == current && t.cursor_pos > h) {
    t.cursor_node = new_node;
    t.cursor_pos = static_cast<std::int16_t>(t.cursor_pos - (h + 1));
  }

  SplitResult r;
  work.pointer = new_node;
  r.left_half = current;
  r.parent = node_parent(image);
  if (r.parent != 0) {
    set_node_parent(right_half.data(), r.parent);
  } else {
    r.new_root = node_alloc(t);
    set_node_parent(image, r.new_root);
    set_node_parent(right_half.data(), r.new_root);
  }
  node_write(t, new_node, right_half.data());
  leaf_map_note(t, new_node, right_half.data());
  const NodeNo right = node_right(right_half.data());
  if (std::uint8_t* held = right != 0 ? node_change(t, right) : nullptr) {
    set_node_left(held, new_node);
  } else if (right != 0) {
    std::array<std::uint8_t, kBlockSize> neighbour;
    node_read(t, right, neighbour.data());
    set_node_left(neighbour.data(), new_node);
    node_write(t, right, neighbour.data());
  }
  if (node_is_branch(right_half.data())) {
    set_children_parent(t, slot_at(t, right_half.data(), 0), node_key_count(right_half.data()) + 1,
                        new_node);
  }
  node_write(t, current, image);
  return r;
}

// Writes a new root of t holding the working entry over left_half (0 for a first
// leaf).
void new_root(Tree& t, NodeNo root, std::int16_t branch, NodeNo left_half, const WorkEntry& work) {
  IndexHeader& hdr = t.header;
  if (root == 0) root = node_alloc(t);
  std::array<std::uint8_t, kBlockSize> img{};
  set_node_branch(img.data(), branch);
  set_node_key_count(img.data(), 1);
  set_node_slot0(img.data(), left_half);
  std::memcpy(key_at(t, img.data(), 1), work.key.data(), bytes(tree_key_len(t)));
  set_node_slot(t, img.data(), 1, work.pointer);
  node_write(t, root, img.data());
  hdr.root = root;
  if (branch == 0) {
    hdr.first_leaf = root;
    hdr.last_leaf = root;
    t.cursor_node = root;
    t.cursor_pos = 1;
    leaf_map_note_entry(t, root, work.pointer);
  }
}

// A hash of the key_len bytes of key, read as words of up to eight bytes (a key of 8
// or more as the words at 0, 8, ... and the one ending at its end; a shorter one as
// two overlapping halves), every read inside the key. Each word is multiplied in and
// the product's upper half folded into its lower, so that every byte reaches the low
// bits that pick a hint's slot.
std::uint64_t fingerprint(const Tree& t, const std::uint8_t* key) {
  const int n = tree_key_len(t);
  constexpr std::uint64_t kSeed = 0xcbf29ce484222325U;
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15U;
  std::uint64_t h = kSeed ^ static_cast<std::uint64_t>(n);
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * kOdd;
    h ^= h >> 32;
  };
  const auto load = [key](int at, int size) {
    std::uint64_t w = 0;
    std::memcpy(&w, key + at, bytes(size));
    return w;
  };
  if (n >= 8) {
    for (int i = 0; i + 8 < n; i += 8) mix(load(i, 8));
    mix(load(n - 8, 8));
  } else if (n >= 4) {
    mix(load(0, 4) << 32 | load(n - 4, 4));
  } else if (n >= 2) {
    mix(load(0, 2) << 16 | load(n - 2, 2));
  } else {
    mix(key[0]);
  }
  return h;
}

InsertHints::Hint& hint_for(Tree& t, std::uint64_t fp) {
  return t.insert_hints.hints[fp % InsertHints::kSize];
}

// The search from the root for key, answered from the leaf the hints name for it when
// that leaf shows itself to be the place: a smaller key stands before the first key
// not smaller than key, which stands in the leaf. No separator above the leaf can then
// draw the search elsewhere. The entry the hint names is tried first (two comparisons:
// the key before it smaller, its own not), then the leaf is searched. The result's
// leaf_image is where the leaf was read, as lower_bound_search leaves it (or nullptr);
// image's contents are undefined.
LowerBound search_for_insertion(Tree& t, const std::uint8_t* key, std::uint8_t* image,
                                std::uint64_t fp) {
  const InsertHints::Hint& h = hint_for(t, fp);
  if (h.fingerprint == fp && h.leaf > 0 && h.leaf < t.header.next_node) {
    const std::uint8_t* img = node_view(t, h.leaf, image);
    const int count = node_key_count(img);
    if (!node_is_branch(img)) {
      TreePos at{h.leaf, h.entry};
      const int order = at.entry >= 2 && at.entry <= count &&
                                key_compare(t, key_at(t, img, at.entry - 1), key) < 0
                            ? key_compare(t, key_at(t, img, at.entry), key)
                            : -1;
      const bool equal = order >= 0 ? order == 0 : node_search_in(t, img, key, at) != 0;
      if (at.entry >= 2 && at.entry <= count) {
        LowerBound r;
        r.leaf = h.leaf;
        r.entry = at.entry;
        r.leaf_count = count;
        r.leaf_right = node_right(img);
        r.rec = node_slot(t, img, at.entry);
        r.found = equal;
        r.leaf_image = img;
        return r;
      }
    }
  }
  return probe_search(t, key, image, false);
}

// Places the working entry at entry ip of the leaf current (held in image) and relieves
// every node that is over-full by it, up to a new root. The cursor ends on the entry.
void insert_at(Tree& t, std::uint8_t* image, NodeNo current, int ip, WorkEntry& work) {
  for (;;) {
    if (place(t, image, kNodeBufSize, current, ip, work) <= tree_max_keys(t) ||
        share_with_neighbour(t, image)) {
      node_write(t, current, image);
      return;
    }
    const SplitResult s = split(t, image, current, work);
    if (s.parent == 0) {
      new_root(t, s.new_root, 1, s.left_half, work);
      return;
    }
    current = s.parent;
    node_read(t, current, image);
    const int slot = find_slot(t, image, s.left_half);
    if (slot < 0) tree_corrupt(t);
    ip = slot + 1;
  }
}

}  // namespace

int insert_entry(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec, bool unique) {
  IndexHeader& hdr = t.header;
  WorkEntry work;
  std::memcpy(work.key.data(), key, bytes(tree_key_len(t)));
  work.pointer = rec;
  if (hdr.root == 0) {
    // Keys that come in runs are noted in the leaf map from the tree's first entry on.
    if (!unique) leaf_map_start_whole(t);
    new_root(t, 0, 0, 0, work);
    return 0;
  }
  // Keys of a unique tree come back seldom; the hints serve runs of equal keys.
  const std::uint64_t fp = unique ? 0 : fingerprint(t, work.key.data());
  const LowerBound found = unique ? probe_search(t, work.key.data(), image, false)
                                  : search_for_insertion(t, work.key.data(), image, fp);
  if (found.found && unique) return -1;
  NodeNo current = found.leaf;
  int ip = found.entry;
  if (found.at_separator) {
    // The new entry follows the separator: entry 1 of the leaf after the search's leaf.
    current = found.leaf_right;
    ip = 1;
  }
  const std::uint8_t* leaf = found.leaf_image != nullptr && current == found.leaf
                                 ? found.leaf_image
                                 : node_view(t, current, image);
  // A held leaf with room takes the entry where it is held, as a copy of it would take
  // it and be written; nothing else changes.
  std::uint8_t* held =
      leaf != image && node_key_count(leaf) < tree_max_keys(t) ? node_change(t, current) : nullptr;
  if (held != nullptr) {
    static_cast<void>(place(t, held, kBlockSize, current, ip, work));
  } else {
    if (leaf != image) std::memcpy(image, leaf, kBlockSize);
    insert_at(t, image, current, ip, work);
  }
  if (!unique) hint_for(t, fp) = {fp, t.cursor_node, t.cursor_pos};
  return 0;
}

int index_insert(TreeSlot tree, const char* key, RecNo rec, int unique) {
  Tree* t = open_tree(tree);
  if (t == nullptr) return -1;
  return insert_entry(*t, node_buf.data(), reinterpret_cast<const std::uint8_t*>(key), rec,
                      unique != 0);
}

}  // namespace logbook
