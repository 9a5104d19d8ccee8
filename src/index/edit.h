// The steps of adding and taking out entries that the entry points share: insertion
// (insert.cc), removal (remove.cc) and the two in one tree (move.cc).
//
// Each takes the tree's record and the image buffer it works in, a buffer with the
// overflow room of node_buf (kNodeBufSize bytes) that the entry point hands on, and
// names in its promise what that buffer holds afterwards.
#ifndef LOGBOOK_INDEX_EDIT_H_
#define LOGBOOK_INDEX_EDIT_H_

#include <array>
#include <cstdint>

#include "index/index.h"

namespace logbook {

// The entry travelling up the tree: first the caller's key and RecNo, after a split
// the promoted key and the new right node. Only the tree's key_len bytes of key are
// ever written or read; the rest is left as it comes, not cleared at every insertion.
struct WorkEntry {
  std::array<std::uint8_t, kKeyBufferSize> key;
  std::int32_t pointer = 0;
};

// Inserts the working entry at entry ip of image (node current of t, size bytes of
// room), moving ip and every later entry of the max_keys area one place up (the last
// lands in the overflow room, or beyond the end of a 512-byte image when the node has
// room for one more key). A leaf takes the cursor. Returns the new key count.
int place(Tree& t, std::uint8_t* image, int size, NodeNo current, int ip, const WorkEntry& work);

// Adds (key, rec) to t as index_insert promises, image holding each node that takes the
// working entry.
int insert_entry(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec, bool unique);

// The position of the entry (key, rec) that index_remove takes out, or node 0, with its
// node's image: the block cache's own where the node was looked at there, else image.
// The cursor standing on it, or a leaf the leaf map names that holds it, spares the
// search from the root.
Located locate(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec);

// Takes entry i out of the leaf in image (node leaf); the cursor goes just before it.
void take_out(Tree& t, std::uint8_t* image, NodeNo leaf, int i);

// Takes out the entry at `at`, found by locate (image holding at.node), and rebalances
// up to the root, as index_remove does once it has found its entry. image is undefined
// afterwards.
void remove_at(Tree& t, std::uint8_t* image, const TreePos& at);

// remove_at of the entry locate found: a leaf that keeps enough keys loses it where the
// block cache holds it, the bytes those of a copy changed and written; otherwise the
// node is copied into image first. image is undefined afterwards.
void remove_located(Tree& t, std::uint8_t* image, const Located& found);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_EDIT_H_
