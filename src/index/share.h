// Redistribution between two neighbouring nodes of one level under one parent, by
// rotating keys through their separator.
//
// Invariants
//  (1) After share_keys the left node holds (L + R) / 2 keys and the right node the
//      rest; every key of both nodes and the separator occurs exactly once, in order.
//  (2) Entry slots freed in the node that gave keys away are zero.
//  (3) A leaf entry that moves carries the tree's cursor with it; the cursor keeps
//      naming the same key.
// share_keys writes the parent and moved children, never the two images it is given;
// its caller writes both.
#ifndef LOGBOOK_INDEX_SHARE_H_
#define LOGBOOK_INDEX_SHARE_H_

#include <cstdint>

#include "index/node.h"

namespace logbook {

// Evens out the keys of the images left and right of t (left's right neighbour, same
// parent). Requires: their links are correct on entry and neither new count exceeds
// max_keys. Nothing is read or written when the left count would not change.
void share_keys(Tree& t, std::uint8_t* left, std::uint8_t* right);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_SHARE_H_
