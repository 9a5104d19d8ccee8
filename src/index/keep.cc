// Keeping an entry where it stands: the shortcut for taking (key, RecNo) out and adding
// it again when that would leave every node as it was.
#include <array>
#include <cstring>

#include "index/index.h"
#include "index/node.h"
#include "index/search.h"

namespace logbook {
namespace {

// True when taking entry j out of the leaf held in img and adding (key, rec) again
// changes no node:
//  - the removal leaves the leaf more than half full, or the leaf is the root;
//  - the insertion lands on j again: the key before the entry is smaller. In a tree of
//    unique keys that holds for the separators around the leaf too; otherwise the entry
//    must be neither the first nor the last of its leaf;
//  - a unique insertion is not refused: the key after the entry differs;
//  - the bytes after the last entry are zero, so the two shifts give them back as
//    they were.
bool unchanged_by_reinsertion(const Tree& t, const std::uint8_t* img, NodeNo leaf, int j,
                              const std::uint8_t* key, bool unique) {
  const int count = node_key_count(img);
  if (count < 2 || (!unique && (j == 1 || j == count))) return false;
  if (count - 1 <= tree_max_keys(t) / 2 && leaf != t.header.root) return false;
  if (j > 1 && key_compare(t, key_at(t, img, j - 1), key) >= 0) return false;
  if (unique && j < count && key_compare(t, key_at(t, img, j + 1), key) == 0) return false;
  static constexpr std::array<std::uint8_t, kBlockSize> kZeros{};
  const int tail = key_offset(t, count + 1);
  return std::memcmp(img + tail, kZeros.data(), bytes(kBlockSize - tail)) == 0;
}

}  // namespace

bool index_keep(TreeSlot slot, const char* key, RecNo rec, int unique) {
  Tree* t = open_tree(slot);
  if (t == nullptr || t->header.root == 0) return false;
  const auto* k = reinterpret_cast<const std::uint8_t*>(key);
  const TreePos at = cursor_entry(*t, node_buf.data(), k, rec);
  if (at.node == 0 ||
      !unchanged_by_reinsertion(*t, node_buf.data(), at.node, at.entry, k, unique != 0)) {
    return false;
  }
  t->cursor_node = at.node;
  t->cursor_pos = static_cast<std::int16_t>(at.entry);
  return true;
}

}  // namespace logbook
