// The block cache: 512-byte blocks of open files held in memory, so that a block is
// read from its file once. Index nodes are changed in memory and reach their file when
// they are evicted or their index closes; blocks of data files are held as the file
// holds them, every write going to the file as well.
//
// An owner is an open file, known to the cache by the BlockOwner its record is built on
// (an index's Tree, a data file's DataFile). The cache knows nothing of files: whoever
// stores a changed block gives the function that writes a block to its file, and the
// cache hands that function the owner when the block must leave.
//
// Invariants
//  (1) At most one image per (owner, block). A held image is what the owner's file
//      holds there, or, when dirty, what it must hold: a dirty image reaches the file
//      only through the writer, when it is evicted or in block order at
//      block_cache_flush. block_cache_drop forgets dirty images unwritten (a fatal end
//      leaves the file as it was).
//  (2) The images of all owners together, with their bookkeeping, stay within
//      block_cache_limit(); images leave in the order they were first stored, one
//      found or stored again since it was queued going round once more (a second
//      chance). A limit of 0 holds nothing: every read and write then goes to the
//      file.
//  (3) Images live in slabs of slots obtained from the host (host_alloc), never one
//      allocation per block. A slot given back is used again before a new slab is made,
//      so the slabs never hold more slots than the limit allowed at the most held at
//      once; they go back to the host when no owner holds anything.
//  (4) Memory the cache cannot obtain makes it hold less, never fail: when the host
//      refuses a new slab the oldest image leaves (as at the limit) to make room, and a
//      block it cannot hold at all is read or written through.
#ifndef LOGBOOK_STORAGE_BLOCK_CACHE_H_
#define LOGBOOK_STORAGE_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>

#include <logbook/logbook.h>

#include "storage/block_owner.h"

namespace logbook {

constexpr int kCacheBlockSize = 512;

// Writes a 512-byte image as block b of owner to its file; false when it was not
// written (or it ends the process). The cache calls a writer while the image is still
// held, so that a writer ending the process leaves every image where
// block_cache_drop frees it.
using BlockWriter = bool (*)(const BlockOwner& owner, std::int32_t b, const std::uint8_t* image);

// The limit in bytes for all open files together: set_cache_limit's value, else
// LOGBOOK_CACHE from the environment (a number of bytes, with an optional K, M or
// G), else kDefaultCacheBytes.
std::size_t block_cache_limit();

// The held image of block b of owner, or nullptr. The pointer is good until the next
// store.
[[nodiscard]] std::uint8_t* block_cache_find(const BlockOwner& owner, std::int32_t b);
// The held image of block b of owner as block_cache_find gives it, but not marked used:
// for a read of a whole file in order (a scan), which should not keep its blocks held
// longer than the reads that brought them. nullptr when not held.
[[nodiscard]] const std::uint8_t* block_cache_peek(const BlockOwner& owner, std::int32_t b);
// The held image of block b of owner for its holder to change where it is held: marked
// dirty, with write as how it reaches the file, and used, as a store of it would leave
// it; nullptr, nothing marked, when it is not held or its writer cannot be noted (the
// caller then stores a changed copy). The pointer is good until the next store.
[[nodiscard]] std::uint8_t* block_cache_change(BlockOwner& owner, std::int32_t b,
                                               BlockWriter write);
// Holds the 512 bytes of image as block b of owner, dirty when the file does not hold
// them yet; write is how a dirty image reaches the file when it is evicted (nullptr
// for a clean one). Images of other blocks may be evicted first, dirty ones written by
// their own writers. Returns false when the image could not be held: a dirty image
// must then be written by the caller.
[[nodiscard]] bool block_cache_store(BlockOwner& owner, std::int32_t b, const std::uint8_t* image,
                                     bool dirty, BlockWriter write);
// Writes every dirty image of owner with write, in block order, then forgets them all.
// False when a write failed (the writes after it are still tried).
[[nodiscard]] bool block_cache_flush(BlockOwner& owner, BlockWriter write);
// Forgets every image of owner without writing any.
void block_cache_drop(BlockOwner& owner);
// A block number above every block of owner that may be held.
std::int32_t block_cache_extent(const BlockOwner& owner);
// The bytes held now for all owners together, bookkeeping included.
std::size_t block_cache_bytes();

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_BLOCK_CACHE_H_
