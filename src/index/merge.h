// Merging two neighbouring nodes of one level under one parent into the left one.
//
// Invariants
//  (1) The merged node holds the left keys, the separator pulled down from the parent
//      and the right keys, in order; the parent loses the separator and its pointer to
//      the right node, and its later entries keep their order.
//  (2) The right node is released: its block is zero except parent, which names the
//      former head of the released chain, and it heads the chain now.
//  (3) A cursor on the right node moves with its key to the left node.
// Every changed node is written.
#ifndef LOGBOOK_INDEX_MERGE_H_
#define LOGBOOK_INDEX_MERGE_H_

#include <cstdint>

#include "index/node.h"

namespace logbook {

// Joins the images left and right of t (left's right neighbour under the same parent, key
// counts together below max_keys). Writes the left node, the released right node, the
// right node's right neighbour (its left link), moved children of branch nodes and the
// parent; right is used as scratch and holds the released block afterwards. When the
// parent is left without keys, the left node's parent becomes 0: it is the new root.
void merge_nodes(Tree& t, std::uint8_t* left, std::uint8_t* right);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_MERGE_H_
