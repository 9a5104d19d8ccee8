// Key search inside the index engine: comparing keys, searching one node and the
// tree, converting tree positions into cursor positions, and stepping from key to key
// in key order across the levels.
//
// A tree position is a TreePos {node, entry} (index/position.h) in place of a pointer
// into a node image: entry j names key j of node, whose image the caller's image
// buffer holds. Each operation below that reads nodes is given that buffer (a 512-byte
// image or more; the entry points give node_buf) and names in its promise what the
// buffer holds afterwards.
//
// Invariants
//  (1) Keys are key_len bytes of the tree searched, compared byte by byte as signed
//      8-bit values; a NUL byte does not end a key.
//  (2) Every walk is bounded: descents and climbs stop after kMaxDepth levels, and a
//      parent that does not list the child climbed from is reported as INDEX_CORRUPT.
#ifndef LOGBOOK_INDEX_SEARCH_H_
#define LOGBOOK_INDEX_SEARCH_H_

#include <cstdint>

#include "index/node.h"

namespace logbook {

// Negative, 0 or positive as key a sorts before, equal to or after key b, both of
// key_len bytes taken as signed 8-bit values.
std::int16_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, int key_len);
// compare_keys over the key_len of t.
std::int16_t key_compare(const Tree& t, const std::uint8_t* a, const std::uint8_t* b);

// Sets at.entry to the first entry of img (a node of t) whose key is not smaller than
// key (the end position when all are smaller); 1 when that entry equals key, else 0.
int node_search_in(const Tree& t, const std::uint8_t* img, const std::uint8_t* key, TreePos& at);

// Descends from root into the child before the first entry not smaller than key at
// every level, reading only the nodes of that path. image then holds the leaf, unless
// leaf_to_image is false: then its contents are undefined. The result's leaf_image is
// where the leaf was read: the block cache's image when it holds the leaf, else image.
LowerBound lower_bound_search(Tree& t, NodeNo root, const std::uint8_t* key, std::uint8_t* image,
                              bool leaf_to_image);

// The cursor's position when it stands on the leaf entry (key, rec), with the leaf as
// node_view gives it (into image); node 0 otherwise (image undefined).
Located cursor_located(Tree& t, std::uint8_t* image, const std::uint8_t* key, RecNo rec);

// lower_bound_search from the root of t, remembered in t.last_search: a search for the
// same key while no node of t has been written since (index_holds, then index_insert
// of the same key) is answered without a second descent, with leaf_image nullptr.
// image holds the leaf when leaf_to_image is set.
LowerBound probe_search(Tree& t, const std::uint8_t* key, std::uint8_t* image, bool leaf_to_image);

// With at.node naming the root: 1 when the tree holds key, with at on the first equal
// key in key order (in a leaf or a branch node); else 0 with at on the leaf entry where
// the search ended (first greater key or the leaf's end position). image holds at.node.
int tree_search(Tree& t, std::uint8_t* image, TreePos& at, const std::uint8_t* key);

// Converts the tree position at, whose node image holds, into a cursor position
// (at.node, p) and returns the RecNo of the key there. A leaf entry gives p = at.entry
// (0 as the RecNo of the end position); a branch key moves at to entry 1 of the
// leftmost leaf of its right subtree, with p = 0 and that leaf's slot0. image then
// holds at.node.
RecNo leaf_position(Tree& t, std::uint8_t* image, TreePos& at, int& p);

// The RecNo of the key at at (image holding at.node), which is unchanged; image holds
// at.node afterwards.
RecNo entry_address(Tree& t, std::uint8_t* image, const TreePos& at);

// Moves at to the next / previous key in key order and returns its RecNo, or 0 when
// there is none (step_forward then leaves at on the end position of the last leaf;
// step_backward leaves it where it was); image holds at.node afterwards. Requires:
// image holds at.node and at.entry names an entry of it.
RecNo step_forward(Tree& t, std::uint8_t* image, TreePos& at);
RecNo step_backward(Tree& t, std::uint8_t* image, TreePos& at);

// Climbs from child, held in image, to the node that holds the key before child's
// subtree: returns {node, entry} with image holding it, or node 0 when child's subtree
// begins the tree.
TreePos climb_to_separator(Tree& t, std::uint8_t* image, NodeNo child);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_SEARCH_H_
