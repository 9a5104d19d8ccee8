// What the block cache (storage/block_cache.h) keeps in the record of each open file:
// the file's held images by block number. The record of an open file (an index's Tree,
// a data file's DataFile) is built on a BlockOwner, so that the cache reaches the
// file's blocks through the record itself and hands a block's writer the record it
// writes for.
//
// Invariants
//  (1) Only the block cache reads or changes the table; an entry is nullptr where
//      nothing is held.
//  (2) An owner holds no image when its file is opened or closed: the file's code drops
//      or flushes its blocks first. An owner is never copied: the cache's images point
//      back at it.
#ifndef LOGBOOK_STORAGE_BLOCK_OWNER_H_
#define LOGBOOK_STORAGE_BLOCK_OWNER_H_

#include <vector>

namespace logbook {

struct CachedBlock;

struct BlockOwner {
  BlockOwner() = default;
  BlockOwner(const BlockOwner&) = delete;
  BlockOwner& operator=(const BlockOwner&) = delete;

  std::vector<CachedBlock*> cached_blocks;
};

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_BLOCK_OWNER_H_
