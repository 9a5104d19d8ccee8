// What the block cache (storage/block_cache.h) keeps in the record of each open file:
// the file's held images by block number, in pages of kBlockPageEntries entries made
// as a block of theirs is first held, so that the table follows what is held, not the
// highest block number read. The record of an open file (an index's Tree,
// a data file's DataFile) is built on a BlockOwner, so that the cache reaches the
// file's blocks through the record itself and hands a block's writer the record it
// writes for.
//
// Invariants
//  (1) Only the block cache reads or changes the table and the owner's number; an
//      entry is nullptr where nothing is held, and a page is nullptr where none of its
//      blocks was held since the table was last given back.
//  (2) An owner holds no image when its file is opened or closed: the file's code drops
//      or flushes its blocks first. An owner is never copied: the cache's images point
//      back at it.
#ifndef LOGBOOK_STORAGE_BLOCK_OWNER_H_
#define LOGBOOK_STORAGE_BLOCK_OWNER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace logbook {

struct CachedBlock;

// Entries of one page of a table: 4 KiB of pointers, the blocks of 256 KiB of a file.
inline constexpr std::size_t kBlockPageEntries = 512;
using BlockPage = std::array<CachedBlock*, kBlockPageEntries>;

struct BlockOwner {
  BlockOwner() = default;
  BlockOwner(const BlockOwner&) = delete;
  BlockOwner& operator=(const BlockOwner&) = delete;

  std::vector<std::unique_ptr<BlockPage>> cached_pages;  // page p holds blocks p * 512 ...
  std::uint32_t cache_number = 0;  // the cache's number for it while it has a table; 0 else
};

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_BLOCK_OWNER_H_
