// The node cache: images of index nodes held in memory while their index is open, so
// that a node is read from its file once and changed in memory until it is written
// back, at eviction or when its index closes.
//
// The cache knows nothing of files: whoever stores a changed node gives the function
// that writes a node to its file, and the cache calls it when the node must leave.
//
// Invariants
//  (1) At most one image per (tree, node). A held image is what the tree holds at that
//      node; a dirty one differs from the file and reaches it only through the writer:
//      when it is evicted, or in node order at node_cache_flush. node_cache_drop
//      forgets dirty images unwritten (a fatal end leaves the file as it was).
//  (2) The images of all trees together, with their bookkeeping, stay within the limit;
//      the least recently used image leaves first. A limit of 0 holds nothing: every
//      read and write then goes to the file.
//  (3) Memory the cache cannot obtain makes it hold less, never fail: a node it cannot
//      hold is written through.
#ifndef LOGBOOK_INDEX_NODE_CACHE_H_
#define LOGBOOK_INDEX_NODE_CACHE_H_

#include <cstddef>
#include <cstdint>

#include <logbook/logbook.h>

namespace logbook {

// Writes a 512-byte image as node n of tree to its file; false when it was not written
// (or it ends the process).
using NodeWriter = bool (*)(TreeSlot tree, NodeNo n, const std::uint8_t* image);

// The limit in bytes for all open indexes together: set_node_cache_limit's value,
// else LOGBOOK_NODE_CACHE from the environment (a number of bytes, with an optional
// K, M or G), else kDefaultNodeCacheBytes.
std::size_t node_cache_limit();

// The held image of node n of tree, or nullptr.
[[nodiscard]] const std::uint8_t* node_cache_find(TreeSlot tree, NodeNo n);
// Holds the 512 bytes of image as node n of tree, dirty when the file does not hold
// them yet. Images of other nodes may be evicted first, dirty ones written with write.
// Returns false when the image could not be held: a dirty image must then be written
// by the caller.
[[nodiscard]] bool node_cache_store(TreeSlot tree, NodeNo n, const std::uint8_t* image, bool dirty,
                                    NodeWriter write);
// Writes every dirty image of tree with write, in node order, then forgets them all.
// False when a write failed (the writes after it are still tried).
[[nodiscard]] bool node_cache_flush(TreeSlot tree, NodeWriter write);
// Forgets every image of tree without writing any.
void node_cache_drop(TreeSlot tree);
// A NodeNo above every node of tree that may be held.
std::size_t node_cache_extent(TreeSlot tree);
// Bytes held now for all trees together, bookkeeping included.
std::size_t node_cache_bytes();

}  // namespace logbook

#endif  // LOGBOOK_INDEX_NODE_CACHE_H_
