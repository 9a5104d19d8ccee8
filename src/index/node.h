// Node images and node storage: the byte layout of an index node, small accessors over
// an image, reading, writing and handing out nodes of a tree by number, and keeping the
// parent links of moved children.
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
//  (3) A node that is not held in the block cache moves in one positioned host call of
//      512 bytes at block_offset(n); a write marks the tree written before it is made
//      or held, and so does a change of a held image in place (node_change).
// The key and slot accessors take the entry geometry from the cached header of the
// tree they are given; entry_key_offset and entry_slot_offset take it as an argument.
#ifndef LOGBOOK_INDEX_NODE_H_
#define LOGBOOK_INDEX_NODE_H_

#include <cassert>
#include <cstddef>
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

// A byte count of entries or keys, held as int, as memcpy and memset take it.
inline std::size_t bytes(int n) {
  assert(n >= 0);
  return static_cast<std::size_t>(n);
}

inline int tree_key_len(const Tree& t) {
  return t.header.key_len;
}
inline int tree_entry_size(const Tree& t) {
  return t.header.key_len + 4;
}
inline int tree_max_keys(const Tree& t) {
  return t.header.max_keys;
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

// The same offsets in the geometry of tree t.
inline int key_offset(const Tree& t, int k) {
  return entry_key_offset(tree_entry_size(t), k);
}
inline int slot_offset(const Tree& t, int k) {
  return entry_slot_offset(tree_entry_size(t), k);
}

// Key max_keys + 2 is the end of the overflow room: a place to copy zero bytes to.
inline std::uint8_t* key_at(const Tree& t, std::uint8_t* img, int k) {
  assert(k >= 1 && k <= tree_max_keys(t) + 2);
  return img + key_offset(t, k);
}
inline const std::uint8_t* key_at(const Tree& t, const std::uint8_t* img, int k) {
  assert(k >= 1 && k <= tree_max_keys(t) + 2);
  return img + key_offset(t, k);
}
inline std::uint8_t* slot_at(const Tree& t, std::uint8_t* img, int k) {
  assert(k >= 0 && k <= tree_max_keys(t) + 1);
  return img + slot_offset(t, k);
}
inline std::int32_t node_slot(const Tree& t, const std::uint8_t* img, int k) {
  assert(k >= 0 && k <= tree_max_keys(t) + 1);
  return get_i32(img + slot_offset(t, k));
}
inline void set_node_slot(const Tree& t, std::uint8_t* img, int k, std::int32_t v) {
  put_i32(slot_at(t, img, k), v);
}

// The node operations below take the tree as Tree& even where they only read it: a
// read may hold the node in the block cache for that tree.

// Ends the process with INDEX_CORRUPT, naming the file of t.
[[noreturn]] void tree_corrupt(const Tree& t);

// The pointer slot (0 to key_count) of img that holds child, or -1 when none does.
int find_slot(const Tree& t, const std::uint8_t* img, NodeNo child);

// Copies node n of t into a 512-byte image: from the block cache, else from the file
// in one transfer, the image then held. A node number outside 1 .. next_node - 1 or a
// key_count outside 0 .. max_keys ends the process with INDEX_CORRUPT; a failed or
// short read, also of a node beyond the format's last block, with DISK_ERROR.
void node_read(Tree& t, NodeNo n, std::uint8_t* buffer);
// Nodes looked at since the process began: every node_read, node_view and
// node_read_quietly, whether the block cache held the node or not.
long node_visits();
// node_read without a report: false, buffer undefined and nothing held, when n is not
// a node number of t, the transfer fails or the image's key_count is impossible.
[[nodiscard]] bool node_read_quietly(Tree& t, NodeNo n, std::uint8_t* buffer);
// The image node_read would copy, without the copy where it can: the block cache's own
// image when it holds node n, else buffer after node_read into it. The pointer is good
// until the next node is read or written.
const std::uint8_t* node_view(Tree& t, NodeNo n, std::uint8_t* buffer);
// Makes the first 512 bytes of buffer node n of t: held in the block cache until it is
// evicted or the tree closes, else written in one transfer. A node number outside
// 1 .. next_node - 1 ends the process with INDEX_CORRUPT; a failed or short write, now
// or later, with DISK_ERROR.
void node_write(Tree& t, NodeNo n, const std::uint8_t* buffer);
// The block cache's own image of node n of t, to be changed where it is held: the node
// is written from then on, as node_write of the changed image would leave it (the tree
// marked written, its count of node writes moved on, the image to reach the file when
// it is evicted or the tree closes). nullptr, nothing marked, when the cache does not
// hold n; the caller then changes a copy and writes it. A node number outside
// 1 .. next_node - 1 ends the process with INDEX_CORRUPT.
[[nodiscard]] std::uint8_t* node_change(Tree& t, NodeNo n);
// True when the block cache holds node n of t; nothing is read or counted. Changing
// images held, in place, moves none of them: only reading or writing a node that is
// not held can make a held one leave.
bool node_is_held(Tree& t, NodeNo n);
// Writes every node of t changed in the block cache to its file, in node order, and
// forgets the tree's images. A failed write ends the process with DISK_ERROR.
void node_write_back(Tree& t);
// The same without reporting: false when a node could not be written.
[[nodiscard]] bool node_write_back_quietly(Tree& t);
// The same, writing nothing after the first write that fails, so the file is left as
// node_write_back leaves it when that write ends the process.
[[nodiscard]] bool node_write_back_until_failure(Tree& t);
// The NodeNo for a new node of t: the head of the released chain (read to learn the
// next link), else next_node, which then grows. Changes only the cached header; writes
// nothing and leaves node_buf alone.
[[nodiscard]] NodeNo node_alloc(Tree& t);
// Puts node n of t, whose image is img, at the head of the released chain: its parent
// field names the former head. The caller writes the image.
void node_release(Tree& t, NodeNo n, std::uint8_t* img);

// The entry number of parent (a node's image) whose key follows the pointer slot
// holding child: the separator between child and its right neighbour. A parent that
// does not list child before one of its keys ends the process with INDEX_CORRUPT.
int find_child_entry(Tree& t, NodeNo child, const std::uint8_t* parent);

// Sets the parent field of the count children named by the pointer slots starting at
// slots (spaced one entry apart) to parent, reading and writing each child of t.
void set_children_parent(Tree& t, const std::uint8_t* slots, int count, NodeNo parent);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_NODE_H_
