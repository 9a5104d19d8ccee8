// Redistribution between two neighbouring nodes of one level under one parent, by
// rotating keys through their separator, and its two companions.
//
// Invariants
//  (1) After share_keys the left node holds (L + R) / 2 keys and the right node the
//      rest; every key of both nodes and the separator occurs exactly once, in order.
//  (2) Entry slots freed in the node that gave keys away are zero.
//  (3) A leaf entry that moves carries the cursor with it; the cursor keeps naming the
//      same key.
// share_keys writes the parent and moved children, never the two images it is given;
// its caller writes both. All three act on current_tree.
#ifndef LOGBOOK_INDEX_SHARE_H_
#define LOGBOOK_INDEX_SHARE_H_

#include <cstdint>

#include "index/node.h"

namespace logbook {

// Evens out the keys of the images left and right (left's right neighbour, same
// parent). Requires: their links are correct on entry and neither new count exceeds
// max_keys. Nothing is read or written when the left count would not change.
void share_keys(std::uint8_t* left, std::uint8_t* right);

// Reads node parent into buffer (512 bytes) and returns the entry number whose key
// follows the pointer slot holding child: the separator between child and its right
// neighbour. A parent that does not list child before one of its keys ends the process
// with INDEX_CORRUPT.
int find_child_entry(NodeNo child, NodeNo parent, std::uint8_t* buffer);

// Sets the parent field of the count children named by the pointer slots starting at
// slots (spaced one entry apart) to parent, reading and writing each child.
void set_children_parent(const std::uint8_t* slots, int count, NodeNo parent);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_SHARE_H_
