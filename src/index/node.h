// Node images and node storage: the byte layout of an index node, small accessors over
// an image, and reading, writing and handing out nodes of current_tree by number.
//
// IndexNode, one 512-byte block (node n at byte n * 512; block 0 is the header):
//    0 int16 is_branch   nonzero for a branch node, 0 for a leaf
//    2 int32 parent      0 for the root; in a released node the next released node
//    6 int32 left       10 int32 right     neighbours on the same level, 0 at the ends
//   14 int16 key_count  16 int32 slot0
//   20 entries: key k (from 1) at 20 + (k - 1) * e, e = key_len + 4, followed by slot k,
//      an int32; so slot k lies at 16 + k * e. Bytes after the last entry are zero.
// In a leaf, slot k >= 1 is the RecNo of key k and slot0 the RecNo of the separator
// before the leaf (0 in the leftmost leaf). In a branch node slot k is the child after
// key k, slot0 the child before key 1.
//
// Invariants
//  (1) Every image read through node_read has 0 <= key_count <= max_keys and a number
//      in 1 .. next_node - 1; anything else ends the process with INDEX_CORRUPT.
//  (2) Only node_buf (592 bytes) may hold max_keys + 1 entries; 512-byte images hold at
//      most max_keys, so every accessor stays inside the image it is given.
// The key and slot accessors take the entry geometry from the cached header of
// current_tree; entry_key_offset and entry_slot_offset take it as an argument.
#ifndef LOGBOOK_INDEX_NODE_H_
#define LOGBOOK_INDEX_NODE_H_

#include <cassert>
#include <cstdint>

#include "index/index.h"
#include "storage/codec.h"

namespace logbook {

constexpr int kNodeIsBranch = 0;
constexpr int kNodeParent = 2;
constexpr int kNodeLeft = 6;
constexpr int kNodeRight = 10;
constexpr int kNodeKeyCount = 14;
constexpr int kNodeSlot0 = 16;
constexpr int kNodeEntries = 20;

// No consistent tree is this deep (every node but the root has at least three
// children); walks towards the root or the leaves stop here as damaged.
constexpr int kMaxDepth = 32;

// A tree position: a key where it is stored, entry (from 1) of node, whose image is
// in node_buf. entry = key_count + 1 is the end position of the node.
struct TreePos {
  NodeNo node = 0;
  int entry = 0;
};

inline int tree_key_len() {
  return index_headers[static_cast<std::size_t>(current_tree)].key_len;
}
inline int tree_entry_size() {
  return tree_key_len() + 4;
}
inline int tree_max_keys() {
  return index_headers[static_cast<std::size_t>(current_tree)].max_keys;
}

inline bool node_is_branch(const std::uint8_t* img) {
  return get_i16(img + kNodeIsBranch) != 0;
}
inline std::int16_t node_branch_flag(const std::uint8_t* img) {
  return get_i16(img + kNodeIsBranch);
}
inline NodeNo node_parent(const std::uint8_t* img) {
  return get_i32(img + kNodeParent);
}
inline NodeNo node_left(const std::uint8_t* img) {
  return get_i32(img + kNodeLeft);
}
inline NodeNo node_right(const std::uint8_t* img) {
  return get_i32(img + kNodeRight);
}
inline int node_key_count(const std::uint8_t* img) {
  return get_i16(img + kNodeKeyCount);
}
inline std::int32_t node_slot0(const std::uint8_t* img) {
  return get_i32(img + kNodeSlot0);
}

inline void set_node_branch(std::uint8_t* img, std::int16_t v) {
  put_i16(img + kNodeIsBranch, v);
}
inline void set_node_parent(std::uint8_t* img, NodeNo v) {
  put_i32(img + kNodeParent, v);
}
inline void set_node_left(std::uint8_t* img, NodeNo v) {
  put_i32(img + kNodeLeft, v);
}
inline void set_node_right(std::uint8_t* img, NodeNo v) {
  put_i32(img + kNodeRight, v);
}
inline void set_node_key_count(std::uint8_t* img, int v) {
  put_i16(img + kNodeKeyCount, static_cast<std::int16_t>(v));
}
inline void set_node_slot0(std::uint8_t* img, std::int32_t v) {
  put_i32(img + kNodeSlot0, v);
}

// Byte offset of key k (k >= 1) and of slot k (k >= 0) in a node whose entries are
// entry_size (key_len + 4) bytes long, for code that holds no open tree.
constexpr int entry_key_offset(int entry_size, int k) {
  return kNodeEntries + (k - 1) * entry_size;
}
constexpr int entry_slot_offset(int entry_size, int k) {
  return kNodeSlot0 + k * entry_size;
}

// The same offsets in the geometry of current_tree.
inline int key_offset(int k) {
  return entry_key_offset(tree_entry_size(), k);
}
inline int slot_offset(int k) {
  return entry_slot_offset(tree_entry_size(), k);
}

// Key max_keys + 2 is the end of the overflow room: a place to copy zero bytes to.
inline std::uint8_t* key_at(std::uint8_t* img, int k) {
  assert(k >= 1 && k <= tree_max_keys() + 2);
  return img + key_offset(k);
}
inline const std::uint8_t* key_at(const std::uint8_t* img, int k) {
  assert(k >= 1 && k <= tree_max_keys() + 2);
  return img + key_offset(k);
}
inline std::uint8_t* slot_at(std::uint8_t* img, int k) {
  assert(k >= 0 && k <= tree_max_keys() + 1);
  return img + slot_offset(k);
}
inline std::int32_t node_slot(const std::uint8_t* img, int k) {
  assert(k >= 0 && k <= tree_max_keys() + 1);
  return get_i32(img + slot_offset(k));
}
inline void set_node_slot(std::uint8_t* img, int k, std::int32_t v) {
  put_i32(slot_at(img, k), v);
}

// Ends the process with INDEX_CORRUPT, naming the file of current_tree.
[[noreturn]] void tree_corrupt();

// The pointer slot (0 to key_count) of img that holds child, or -1 when none does.
int find_slot(const std::uint8_t* img, NodeNo child);

// Checks that node n of current_tree can be reached and returns its byte offset,
// n * 512 computed in 32 bits. A node number outside 1 .. next_node - 1 ends the
// process with INDEX_CORRUPT; an offset the host refuses with DISK_ERROR.
[[nodiscard]] std::int64_t node_seek(NodeNo n);
// Copies node n of current_tree into a 512-byte image: from the block cache, else from
// the file in one transfer, the image then held. A failed or short read ends the
// process with DISK_ERROR, a key_count outside 0 .. max_keys with INDEX_CORRUPT.
void node_read(NodeNo n, std::uint8_t* buffer);
// Makes the first 512 bytes of buffer node n of current_tree: held in the block cache
// until it is evicted or the tree closes, else written in one transfer. A failed or
// short write, now or later, ends the process with DISK_ERROR.
void node_write(NodeNo n, const std::uint8_t* buffer);
// Writes every node of tree changed in the block cache to its file, in node order, and
// forgets the tree's images. A failed write ends the process with DISK_ERROR.
void node_write_back(TreeSlot tree);
// The same without reporting: false when a node could not be written.
[[nodiscard]] bool node_write_back_quietly(TreeSlot tree);
// The NodeNo for a new node: the head of the released chain (read to learn the next
// link), else next_node, which then grows. Changes only the cached header; writes
// nothing and leaves node_buf alone.
[[nodiscard]] NodeNo node_alloc();
// Puts node n, whose image is img, at the head of the released chain: its parent
// field names the former head. The caller writes the image.
void node_release(NodeNo n, std::uint8_t* img);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_NODE_H_
