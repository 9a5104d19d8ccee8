// Moving an entry: taking (old key, RecNo) out and adding (new key, RecNo) in one
// tree, as one change of the leaf when both happen there.
#include <cstring>

#include "index/edit.h"
#include "index/index.h"
#include "index/leaf_map.h"
#include "index/node.h"
#include "index/search.h"

namespace logbook {
namespace {

// Where the new entry goes in the leaf held in img (node leaf, its entry j to be taken
// out first) when an insertion after that removal would put it there: entry ip of the
// leaf as the removal leaves it, or 0 when the insertion's search from the root could
// end elsewhere or refuses it. The search ends in this leaf when a smaller key stands
// before ip and a key not smaller at ip, the leaf's ends standing in for those keys
// only at the ends of the leaf level (a separator above the leaf may equal the key).
int same_leaf_position(const Tree& t, const std::uint8_t* img, int j, const std::uint8_t* key,
                       bool same, bool unique) {
  const int count = node_key_count(img);
  if (same && unique) {
    // No other key equals key, the separators included: the entry goes back to j when
    // the key before it is smaller, and is refused when the key after it is equal.
    if (j > 1 && key_compare(t, key_at(t, img, j - 1), key) >= 0) return 0;
    if (j < count && key_compare(t, key_at(t, img, j + 1), key) == 0) return 0;
    return j;
  }
  // Cheap tests first: a key not above the leaf's first key goes to entry 1, one above
  // its last to the end.
  if (node_left(img) != 0 && key_compare(t, key, key_at(t, img, 1)) <= 0) return 0;
  if (node_right(img) != 0 && key_compare(t, key, key_at(t, img, count)) > 0) return 0;
  TreePos at{0, 0};
  static_cast<void>(node_search_in(t, img, key, at));
  const int ip = at.entry <= j ? at.entry : at.entry - 1;
  if (ip == 1 && node_left(img) != 0) return 0;
  if (ip > count - 1) return node_right(img) == 0 ? ip : 0;
  if (unique) {
    const int k = ip < j ? ip : ip + 1;  // the key at ip once j is out
    if (key_compare(t, key_at(t, img, k), key) == 0) return 0;
  }
  return ip;
}

// True when taking entry j out of the leaf in img and placing (key, rec) at ip leaves
// the image as it was: the same key and place, and zero bytes after the last entry,
// which the two shifts give back as they were.
bool comes_out_unchanged(const Tree& t, const std::uint8_t* img, int j, int ip,
                         const std::uint8_t* old_key, const std::uint8_t* key) {
  if (ip != j || key_compare(t, old_key, key) != 0) return false;
  static constexpr std::array<std::uint8_t, kBlockSize> kZeros{};
  const int tail = key_offset(t, node_key_count(img) + 1);
  return std::memcmp(img + tail, kZeros.data(), bytes(kBlockSize - tail)) == 0;
}

int move_entry(Tree& t, std::uint8_t* image, const std::uint8_t* old_key,
               const std::uint8_t* new_key, RecNo rec, bool unique) {
  if (t.header.root == 0) return insert_entry(t, image, new_key, rec, unique);
  const Located found = locate(t, image, old_key, rec);
  const TreePos at = found.at;
  if (at.node == 0) return insert_entry(t, image, new_key, rec, unique);
  const std::uint8_t* img = found.img;
  const bool keeps_enough =
      node_key_count(img) - 1 > tree_max_keys(t) / 2 || at.node == t.header.root;
  if (!node_is_branch(img) && keeps_enough) {
    const bool same = key_compare(t, old_key, new_key) == 0;
    const int ip = same_leaf_position(t, img, at.entry, new_key, same, unique);
    if (ip != 0) {
      if (comes_out_unchanged(t, img, at.entry, ip, old_key, new_key)) {
        t.cursor_node = at.node;
        t.cursor_pos = static_cast<std::int16_t>(ip);
        leaf_map_note_entry(t, at.node, rec);
        return 0;
      }
      WorkEntry work;
      std::memcpy(work.key.data(), new_key, bytes(tree_key_len(t)));
      work.pointer = rec;
      // The leaf changes where it is held when it can, as a copy would change and be
      // written.
      std::uint8_t* held = img != image ? node_change(t, at.node) : nullptr;
      std::uint8_t* leaf = held != nullptr ? held : image;
      if (held == nullptr && img != image) std::memcpy(image, img, kBlockSize);
      take_out(t, leaf, at.node, at.entry);
      static_cast<void>(
          place(t, leaf, held != nullptr ? kBlockSize : kNodeBufSize, at.node, ip, work));
      if (held == nullptr) node_write(t, at.node, image);
      return 0;
    }
  }
  remove_located(t, image, found);
  return insert_entry(t, image, new_key, rec, unique);
}

}  // namespace

int index_move(TreeSlot tree, const char* old_key, const char* new_key, RecNo rec, int unique) {
  Tree* t = open_tree(tree);
  if (t == nullptr) return -1;
  return move_entry(*t, node_buf.data(), reinterpret_cast<const std::uint8_t*>(old_key),
                    reinterpret_cast<const std::uint8_t*>(new_key), rec, unique != 0);
}

}  // namespace logbook
