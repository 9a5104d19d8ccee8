// The leaf map: for each tree, which leaf last held each RecNo, so that taking out
// (key, RecNo) among many equal keys goes straight to its leaf instead of walking
// every leaf of the equal run.
//
// A tree that gets its first entry from a non-unique insertion has its map on and
// whole from then on: every entry is noted as it enters its leaf, so no walk along
// equal keys is needed to find one. The map of a tree opened with entries starts off;
// the first removal that has to walk past the first equal key turns it on. From then
// on every entry that enters a leaf is noted there (an added entry, the entries a
// split, share or merge moves), and so is every leaf such a walk reads: each RecNo in
// a leaf's slots (slot0 included, the separator above it) maps to the leaf. Entries
// that only shift within their leaf keep their note. Once the walks of a tree have
// stepped into a sixteenth as many leaves as the tree has nodes, every leaf is noted
// in one pass along the leaf level, so that walks stop for good and never cost more,
// all told, than that pass.
//
// Invariants
//  (1) The map is a hint, never the truth: a leaf it names is read and checked to hold
//      the entry before it is used, and a miss falls back to the walk. A wrong hint
//      costs time, never a wrong removal.
//  (2) It is part of the tree's record (Tree::leaf_map) and lives from the tree's
//      opening to its closing, in memory only; nothing of it reaches a file.
//  (3) Its table stays within a bound worked out from the nodes the tree really has
//      (see recno_bound), whatever RecNos a damaged leaf holds; the bound is worked
//      out again when a RecNo past it comes once the tree has gained nodes.
//  (4) The table takes two bytes a RecNo until a leaf numbered 65,536 or more is noted,
//      four from then on: a log of a million contacts has trees of fewer nodes.
#ifndef LOGBOOK_INDEX_LEAF_MAP_H_
#define LOGBOOK_INDEX_LEAF_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include <logbook/logbook.h>

namespace logbook {

struct Tree;

// The leaf map of one tree, held in its record. Only the functions below read or
// change it.
struct LeafMap {
  bool on = false;
  bool whole = false;      // every leaf has been noted once
  long walked = 0;         // leaves walks have stepped into
  std::size_t bound = 0;   // RecNos from here on are not noted
  NodeNo bound_nodes = 0;  // the tree's next_node when bound was worked out
  // Index RecNo; 0 where nothing is noted. Two bytes a RecNo while every leaf noted is
  // below 65,536 (leaf_of empty), four once one is not (narrow emptied).
  std::vector<std::uint16_t> narrow;
  std::vector<NodeNo> leaf_of;
};

// Turns the map of t on; harmless when it is on.
void leaf_map_start(Tree& t);
// Turns the map of t on as whole, for a tree that holds no entry yet: from then on
// every entry is noted as it enters its leaf.
void leaf_map_start_whole(Tree& t);
// When the map of t is on and img (node n) is a leaf, notes its RecNos as held by n.
void leaf_map_note(Tree& t, NodeNo n, const std::uint8_t* img);
// When the map of t is on, notes rec as held by the leaf n: defined with the tree's
// record (index/index.h), so that a note that goes straight into the two-byte table
// costs no call.
inline void leaf_map_note_entry(Tree& t, NodeNo n, RecNo rec);
// The leaves the two-byte table can name.
constexpr NodeNo kMostNarrow = 0xFFFF;
// Notes rec as held by leaf n when the two-byte table reaches rec already (it is then
// in use and rec within the bound); false, nothing noted, otherwise.
inline bool leaf_map_note_quickly(LeafMap& m, NodeNo n, RecNo rec) {
  const auto at = static_cast<std::size_t>(rec);
  if (rec <= 0 || at >= m.narrow.size() || n > kMostNarrow) return false;
  m.narrow[at] = static_cast<std::uint16_t>(n);
  return true;
}
// leaf_map_note_entry for a map that is on when the note is not quick.
void leaf_map_note_entry_slowly(Tree& t, NodeNo n, RecNo rec);
// Counts leaves a removal's walk stepped into; past the share above, notes every leaf
// of t (reading them without reports: a leaf that cannot be read ends the pass).
// node_buf is left as it is.
void leaf_map_walked(Tree& t, long leaves);
// The memory the map of t holds for its table.
std::size_t leaf_map_bytes(const Tree& t);
// The leaf last noted as holding rec, or 0.
NodeNo leaf_map_find(const Tree& t, RecNo rec);
// Forgets the map of t and turns it off.
void leaf_map_clear(Tree& t);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_LEAF_MAP_H_
