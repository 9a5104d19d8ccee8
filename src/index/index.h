// The index engine as the record layer sees it: B-tree index files opened into one of
// 40 slots, browsing by a per-tree cursor, and adding and taking out (key, RecNo)
// entries.
//
// Each slot is one Tree record. An entry point turns its TreeSlot into a reference to
// that record once (open_tree) and hands the reference to everything it calls, so every
// internal function names the tree it works on in its signature.
//
// Invariants
//  (1) A slot is in use exactly when its handle is not kFreeSlot; the other fields of a free
//      slot are stale.
//  (2) While a file is open, its header field is the valid header; block 0 of the
//      file is written only by index_open (to set in_use), index_flush and index_close.
//      A file opened by index_open is also held under an exclusive advisory lock from
//      open to close, and only while a writer holds the file so is in_use set on disk:
//      in_use means a writer has the index open (or ended with it open).
//  (3) The cursor of an open tree is cursor_node (a leaf, or 0 for no position) and
//      cursor_pos (0 to key_count of that leaf); position 0 names the key stored above
//      the leaf, whose RecNo is the leaf's slot0.
//  (4) node_buf is the one node image in memory, shared by all trees; its contents have
//      meaning only within one operation. Only the entry points name it: they hand it
//      to the functions they call, each of which takes the images it reads or writes
//      as arguments.
//  (5) opened is the header as it was on disk at opening (in_use 0); a tree is changed
//      once a node has been written (written) or its header differs from opened.
//  (6) A slot opened read-only (index_open_readonly, index_open_shared) never sets
//      in_use and writes nothing, not even at close; nothing of it held in the block
//      cache is ever written back. index_open_readonly's holds no lock,
//      index_open_shared's a shared advisory lock from open to close, which any number
//      of readers hold together and a writer's exclusive lock excludes.
//  (7) Nodes written while a file is open may be held in the block cache
//      (storage/block_cache.h), as blocks of the owner that is the tree's record,
//      instead of the file; they reach it at eviction and at close, before the header.
//      A written node makes its tree changed in the sense of (5).
//  (8) Everything the engine keeps about one tree is in its record: the leaf map, the
//      memo of the last search from the root and the insertion hints are fields of it,
//      begun afresh at opening and let go at closing, and the block cache finds the
//      tree's nodes through it.
// Results: RecNo 0 means no key; 0 / -1 for success / refusal; no operation here sets
// errno itself. Damaged files end the process with INDEX_CORRUPT, failed transfers with
// DISK_ERROR, refused memory with NO_MEMORY.
// Single-threaded.
#ifndef LOGBOOK_INDEX_INDEX_H_
#define LOGBOOK_INDEX_INDEX_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "index/leaf_map.h"
#include "index/position.h"
#include "platform/host.h"
#include "storage/block_owner.h"
#include "storage/format.h"

namespace logbook {

constexpr int kMaxTrees = 40;
constexpr int kNodeBufSize = 592;  // 512 + 80 bytes of overflow room

// One open index file: what the engine keeps about it from index_open to index_close.
// State that belongs to one tree is a field here; its nodes held in memory are in the
// block cache, which knows the tree as the BlockOwner it is built on.
struct Tree : BlockOwner {
  Handle handle = kFreeSlot;      // host file handle; kFreeSlot marks a free slot
  IndexHeader header;             // the valid copy of the file's header while it is open
  NodeNo cursor_node = 0;         // leaf that holds the cursor; 0 for no position
  std::int16_t cursor_pos = 0;    // position of the cursor within cursor_node
  IndexHeader opened;             // the header as it was on disk at opening
  bool written = false;           // a node has been written since opening
  std::uint64_t node_writes = 0;  // nodes written since opening
  bool readonly = false;          // opened by index_open_readonly
  std::array<char, 64> name{};    // the path it was opened by, for reports
  LeafMap leaf_map;               // the leaf that last held each RecNo (leaf_map.h)
  SearchMemo last_search;         // the last probe_search from the root (search.h)
  InsertHints insert_hints;       // leaves recent insertions went into (insert.cc)
};

inline void leaf_map_note_entry(Tree& t, NodeNo n, RecNo rec) {
  if (t.leaf_map.on && !leaf_map_note_quickly(t.leaf_map, n, rec)) {
    leaf_map_note_entry_slowly(t, n, rec);
  }
}

extern std::array<Tree, kMaxTrees> index_slots;
extern std::array<std::uint8_t, kNodeBufSize> node_buf;

// The record of an open slot; nullptr for a slot out of range or not open.
Tree* open_tree(TreeSlot slot);

// True when the header's shape can be: key_len 1 to 76, max_keys = 492 / (key_len + 4)
// and next_node >= 1. index_check walks a tree only so far, naming each node field
// that leads astray itself.
bool header_shape_sound(const IndexHeader& h);
// True when the header can steer no access outside a node image: its shape is sound
// (header_shape_sound) and every node field is in 0 .. next_node - 1. Opening, check
// and repair all take an index's header by this rule.
bool header_is_sound(const IndexHeader& h);

// Opens the index file at name into the lowest free slot, sets in_use on disk and
// clears the cursor. Returns the slot, or kNoSlot (slot left free, file unchanged) when no
// slot is free, the file cannot be opened or locked, is shorter than its header, is
// marked in_use, or holds an impossible header; then *why (when given) tells which
// of these it was as far as it is known (OpenElsewhere, LeftOpen, LocksRefused,
// Damaged, MissingIndex, or Unknown).
[[nodiscard]] TreeSlot index_open(const char* name, FileState* why = nullptr);
// Opens the index file at name for reading by a program that writes nothing: from a
// handle open for reading only (the file may be one the process may not write, or on
// a read-only file system), under a shared lock, with no in_use mark and nothing
// written. Returns the slot, or kNoSlot (slot left free) as index_open refuses: no slot
// free, the file cannot be opened or locked (a writer holds it: OpenElsewhere), is
// shorter than its header, is marked in_use (LeftOpen: under the shared lock no
// writer can hold it), or holds an impossible header; *why as for index_open. The
// record layer writes nothing through such a slot.
[[nodiscard]] TreeSlot index_open_shared(const char* name, FileState* why = nullptr);
// Opens the index file at name for reading only: no lock, no in_use, nothing written,
// the header taken as it is on disk (in_use included). kNoSlot when no slot is free, the
// file cannot be opened, is shorter than its header or its header cannot be read.
[[nodiscard]] TreeSlot index_open_readonly(const char* name);
// Writes the nodes held changed in the block cache, then the cached header with in_use
// 0, closes the file and frees the slot. Returns 0, or -1 for a slot out of range or
// not open. The cursor and node_buf are left as they are. A read-only slot is closed
// without writing.
int index_close(TreeSlot slot);
// Writes the nodes held changed in the block cache, then the cached header as it is
// (in_use stays set), as index_close writes them but leaving the file open; the tree's
// images are forgotten, so its nodes are read from the file again as they are needed.
// Reports nothing: -1 for a slot out of range or not open, or when a node or the
// header could not be written whole (nothing is written after it, as a close that
// failed there would have left the file). Nothing is written for a read-only slot.
[[nodiscard]] int index_flush(TreeSlot slot);
// Takes the file of an open slot as it stands now, after another process sharing it has
// changed it: forgets the tree's images in the block cache, reads the header again,
// and begins the leaf map and the search memo afresh; the cursor is cleared. Whether
// the tree has changed since opening (index_changed) is kept. Requires: the cache holds
// no changed node of the tree (index_flush first); one it holds is the fatal
// INDEX_CORRUPT report, since the tree in memory then agrees with no file. A failed read
// of the header is the fatal DISK_ERROR report. 0, or -1 for a slot out of range or not
// open, or when the file is now shorter than its header or its header is not sound
// (header_is_sound); the slot stays open and must not be used then.
[[nodiscard]] int index_reread(TreeSlot slot);
// True when the tree of an open slot differs from its state at opening, in memory or
// on disk.
bool index_changed(TreeSlot slot);
// The open slot that has the file h is open on (host_same_file), by whatever path it was
// opened; nullptr when no slot has. A slot that writes (not readonly) holds the file's
// exclusive lock and its in_use mark.
const Tree* index_open_on(Handle h);
// Ends the use of an open slot without reporting anything: when clear_in_use, the
// changed nodes and the cached header are written back with in_use 0 as index_close
// does (-1 when a write fails; in_use is kept when a node could not be written);
// otherwise the file is closed as it stands on disk, held nodes forgotten, in_use kept. The slot is
// free afterwards either way.
int index_release(TreeSlot slot, bool clear_in_use);

// Browsing. Each returns the RecNo of the key reached, or 0; 0 (and nothing touched)
// for a slot out of range or not open.
//
// index_find: the first key equal to key (key_len bytes). Leaves the cursor on it;
// after a miss, on the smallest greater key, or without a position; unchanged on an
// empty tree.
RecNo index_find(TreeSlot slot, const char* key);
// True when the tree holds a key equal to key, found as index_insert looks for one;
// the cursor is unchanged.
bool index_holds(TreeSlot slot, const char* key);
// The first / last key; the cursor on it; unchanged on an empty tree.
RecNo index_first(TreeSlot slot);
RecNo index_last(TreeSlot slot);
// The key after / before the cursor, which moves onto it. Without a position they act
// as index_first / index_last. At the end the cursor stays on the last key; before the
// first key it stands at position 0 of the leftmost leaf.
RecNo index_next(TreeSlot slot);
RecNo index_prev(TreeSlot slot);
// The key at the cursor; the cursor is unchanged.
RecNo index_current(TreeSlot slot);
// Copies the key_len bytes of the key at the cursor into dest (no terminator); dest is
// unchanged when the cursor designates no key.
void index_current_key(TreeSlot slot, char* dest);

// Adds (key, rec) in a leaf: in front of the first equal key, or, when that key is a
// separator in a branch node, just after it (entry 1 of the leaf that follows it).
// Returns 0 with the cursor on the new entry, or -1 when tree is out of range or not
// open, or unique is nonzero and an equal key exists (file, header and cursor
// unchanged).
int index_insert(TreeSlot tree, const char* key, RecNo rec, int unique);
// Takes out the first entry in key order with key and rec. Returns -1 when tree is
// out of range or not open, otherwise 0, whether or not an entry was taken out. The
// cursor then stands just before the removed entry (carried along by rebalancing);
// when nothing was taken out it is unchanged.
int index_remove(TreeSlot tree, const char* key, RecNo rec);

// What index_remove of (old_key, rec) followed by index_insert of (new_key, rec) does,
// with the same result and cursor, and the tree's nodes left byte for byte as those two
// leave them. When the entry's leaf keeps enough keys and the new entry goes into it
// as well, that leaf is changed once (and not written when it comes out as it was).
int index_move(TreeSlot tree, const char* old_key, const char* new_key, RecNo rec, int unique);

// Index entries (key value, RecNo) as two flat arrays: entry i has the key_len bytes
// at keys[i * key_len] and the RecNo recs[i].
struct EntryList {
  int key_len = 0;
  std::vector<std::uint8_t> keys;
  std::vector<RecNo> recs;

  std::size_t size() const { return recs.size(); }
  const std::uint8_t* key(std::size_t i) const {
    return keys.data() + i * static_cast<std::size_t>(key_len);
  }
  void push_back(const std::uint8_t* key, RecNo rec) {
    keys.insert(keys.end(), key, key + key_len);
    recs.push_back(rec);
  }
};

// What a walk of the whole tree met besides its broken rules.
struct TreeWalk {
  int height = 0;     // levels from the root to the leaves, 0 for an empty tree
  long nodes = 0;     // nodes reached from the root
  EntryList entries;  // every key in key order; a branch key with the slot0 of the
                      // leftmost leaf to its right, which is its RecNo
};

// Walks the whole index of an open slot and returns one readable line per broken
// rule; empty when the tree is sound. Reads the file only; never reads or writes
// outside a node image, whatever the file holds. When walk is given it receives the
// tree's shape and entries as the walk met them (complete only for a sound tree).
std::vector<std::string> index_check(TreeSlot slot, TreeWalk* walk = nullptr);

}  // namespace logbook

#endif  // LOGBOOK_INDEX_INDEX_H_
