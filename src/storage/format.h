// The two file headers: their fields in memory and their byte images on disk.
//
// Data file (DataFileHeader, 10 bytes, then records of rec_size bytes; record r from 1
// at offset 10 + (r - 1) * rec_size):
//    0 int32 free_head      first freed record, 0 when none
//    4 int32 record_limit   next RecNo never handed out; 1 in a new file
//    8 int16 rec_size       record length in bytes
// A freed record: int32 -1 at 0, the next freed RecNo (0 ends the chain) at 4, zeros.
// Every part of the engine tells a slot's state by slot_state.
//
// Index file: 512-byte blocks, block n at n * 512 (block_offset); block 0 holds the
// IndexHeader and zeros, every other block is node n.
//    0 int32 root  4 int16 key_len  6 int16 max_keys  8 int32 free_nodes
//   12 int32 next_node  16 int16 in_use  18 int32 first_leaf  22 int32 last_leaf
#ifndef LOGBOOK_STORAGE_FORMAT_H_
#define LOGBOOK_STORAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <logbook/logbook.h>

#include "storage/codec.h"

namespace logbook {

constexpr int kDataHeaderSize = 10;
constexpr int kDataFreeHead = 0;
constexpr int kDataRecordLimit = 4;
constexpr int kDataRecSize = 8;

constexpr int kMinRecordSize = 8;
constexpr std::int32_t kFreedMark = -1;
constexpr int kFreedNext = 4;

// What a record slot holds, told by its first four bytes: a live record unless its
// first two bytes are FF FF; a freed record when all four are FF FF FF FF (kFreedMark,
// its link at kFreedNext follows); damaged when it starts FF FF without the full mark.
// A damaged slot is neither: the record layer reads no record there (it is not live),
// and the chain of freed records may not lead to it (it is not freed).
enum class SlotState : std::uint8_t { Live, Freed, Damaged };

// The state of the slot whose image (at least four bytes) starts at record.
inline SlotState slot_state(const std::uint8_t* record) {
  if (record[0] != 0xFF || record[1] != 0xFF) return SlotState::Live;
  return get_i32(record) == kFreedMark ? SlotState::Freed : SlotState::Damaged;
}
inline SlotState slot_state(const char* record) {
  return slot_state(reinterpret_cast<const std::uint8_t*>(record));
}

// Makes the size bytes at record a freed record whose link names next.
inline void make_freed(std::uint8_t* record, std::size_t size, RecNo next) {
  std::memset(record, 0, size);
  put_i32(record, kFreedMark);
  put_i32(record + kFreedNext, next);
}
// The link of a freed record: the next freed RecNo, 0 at the end of the chain.
inline RecNo freed_link(const std::uint8_t* record) {
  return get_i32(record + kFreedNext);
}

struct DataFileHeader {
  RecNo free_head = 0;
  RecNo record_limit = 1;
  std::int16_t rec_size = 0;
};

// The byte offset of record r (from 1) in a data file of records of rec_size bytes,
// computed in 64 bits so no RecNo can wrap it.
constexpr std::int64_t record_offset(int rec_size, RecNo r) {
  return kDataHeaderSize + (static_cast<std::int64_t>(r) - 1) * rec_size;
}

void encode_data_header(const DataFileHeader& h, std::uint8_t* out);
DataFileHeader decode_data_header(const std::uint8_t* in);

constexpr int kBlockSize = 512;
// Offsets in an index file are 32-bit quantities: the last block that can be addressed.
constexpr NodeNo kMaxBlock = 0x7FFFFFFF / kBlockSize;

// The byte offset of block n of an index file, n * 512; -1 for a block outside
// 0 .. kMaxBlock, which every transfer refuses.
constexpr std::int64_t block_offset(NodeNo n) {
  return n >= 0 && n <= kMaxBlock ? std::int64_t{n} * kBlockSize : -1;
}
constexpr int kIndexHeaderSize = 26;
constexpr int kIdxRoot = 0;
constexpr int kIdxKeyLen = 4;
constexpr int kIdxMaxKeys = 6;
constexpr int kIdxFreeNodes = 8;
constexpr int kIdxNextNode = 12;
constexpr int kIdxInUse = 16;
constexpr int kIdxFirstLeaf = 18;
constexpr int kIdxLastLeaf = 22;

// Room for entries in a node: 512 bytes less the 20-byte node head.
constexpr int kEntryArea = 492;

struct IndexHeader {
  NodeNo root = 0;
  std::int16_t key_len = 0;
  std::int16_t max_keys = 0;
  NodeNo free_nodes = 0;
  NodeNo next_node = 1;
  std::int16_t in_use = 0;
  NodeNo first_leaf = 0;
  NodeNo last_leaf = 0;
};

// Keys per node for a key length: 492 / (key_len + 4).
constexpr std::int16_t max_keys_for(int key_len) {
  return static_cast<std::int16_t>(kEntryArea / (key_len + 4));
}

void encode_index_header(const IndexHeader& h, std::uint8_t* out);
IndexHeader decode_index_header(const std::uint8_t* in);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_FORMAT_H_
