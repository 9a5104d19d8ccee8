// Building an index file in one pass from all its entries, as repair does: bottom-up,
// every node written once, instead of inserting entry by entry.
//
// The tree it writes is one the engine itself could have grown, and that insertion,
// removal and browsing go on using:
//  (1) Every key is stored once, in a leaf or, as a separator, in a branch node; a
//      leaf's slot0 holds the RecNo of the separator before it (0 in the leftmost).
//  (2) Nodes of a level are packed full, but the last two of the level share their
//      keys evenly, so every node but the root holds at least max_keys / 2 keys.
//  (3) Each level is linked left and right; parent fields name the node above;
//      nodes are numbered level by level from the leaves up, the root last.
//  (4) The header names root, first_leaf, last_leaf and next_node, with no released
//      nodes and in_use 0. An empty list gives the empty index of index_create.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_BUILD_INDEX_H_
#define LOGBOOK_RECOVERY_BUILD_INDEX_H_

#include "index/index.h"
#include "platform/host.h"
#include "recovery/folder.h"

namespace logbook {

// Writes the index of sorted (in the order of sort_entries; key_len 1 to 76) to the
// empty file h from block 0, and its header into header. 0, or -1 with errno when a
// write fails (EIO when it falls short). Progress counts entries written.
int build_index(Handle h, const EntryList& sorted, IndexHeader& header, Progress& progress);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_BUILD_INDEX_H_
