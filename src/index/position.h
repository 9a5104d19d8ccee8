// Positions in a tree: where a key is stored (TreePos, and Located with its node's
// image), where a lower-bound descent from
// the root ended (LowerBound), and the memo an open tree keeps of its last descent
// (SearchMemo). Plain data; the searches that fill them are in index/search.h.
//
// Invariants
//  (1) A TreePos names entry `entry` (from 1) of node `node`; entry = key_count + 1 is
//      the end position of the node. Node 0 names no position.
//  (2) A SearchMemo that is held describes the tree as it was after node_writes node
//      writes; once the tree's count of node writes has moved on it says nothing.
//  (3) An InsertHints entry is a hint, never the truth: the leaf (and entry) it names
//      is taken for an insertion only when its own keys show the place
//      (index/insert.cc).
#ifndef LOGBOOK_INDEX_POSITION_H_
#define LOGBOOK_INDEX_POSITION_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include <logbook/logbook.h>

namespace logbook {

// A tree position: a key where it is stored, entry (from 1) of node.
struct TreePos {
  NodeNo node = 0;
  int entry = 0;
};

// An entry found to be taken out: its position and its node's image where it was
// looked at (the block cache's own, or the caller's buffer), good until the next node
// is read or written.
struct Located {
  TreePos at;
  const std::uint8_t* img = nullptr;
};

// The outcome of a lower-bound descent from the root: the leaf reached and its first
// entry not smaller than the key (leaf_count + 1 when there is none), and the
// separator on the path that follows that leaf in key order (sep.node 0 when the leaf
// ends the tree).
struct LowerBound {
  NodeNo leaf = 0;
  int entry = 0;
  int leaf_count = 0;
  NodeNo leaf_right = 0;
  TreePos sep;
  RecNo rec = 0;              // the RecNo at entry when that is a key of the leaf
  bool found = false;         // the first key not smaller than key equals it
  bool at_separator = false;  // ... and it is sep, not a leaf entry
  // The leaf's image as the descent read it (the block cache's own or the caller's
  // buffer), good until the next node is read or written; nullptr when no descent was
  // made (a search answered from the memo).
  const std::uint8_t* leaf_image = nullptr;
};

// The last descent from the root of one tree (probe_search), for the key it was made
// for, so that a second search for that key while no node has been written since is
// answered without descending again.
struct SearchMemo {
  bool held = false;
  std::uint64_t node_writes = 0;  // the tree's node writes when it was made
  std::array<std::uint8_t, kKeyBufferSize> key{};
  LowerBound result;
};

// The leaves that recent insertions of equal-key runs went into, by a fingerprint of
// their key: the next insertion of such a key, which goes in front of the one before,
// is likely to go into the same leaf. 4,096 slots (64 KiB a tree) keep the hints of
// the few thousand values a log's prefixes take apart; 256 lost most of them to others.
struct InsertHints {
  static constexpr std::size_t kSize = 4096;
  struct Hint {
    std::uint64_t fingerprint = 0;
    NodeNo leaf = 0;         // 0 for no hint
    std::int16_t entry = 0;  // where in leaf the insertion went
  };
  std::array<Hint, kSize> hints{};
};

}  // namespace logbook

#endif  // LOGBOOK_INDEX_POSITION_H_
