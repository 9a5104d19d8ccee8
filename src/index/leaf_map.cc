// The leaf map: per tree a table indexed by RecNo, held in the tree's record.
#include "index/leaf_map.h"

#include <algorithm>
#include <new>
#include <vector>

#include "index/node.h"
#include "platform/host.h"
#include "platform/scratch.h"

namespace logbook {
namespace {

// Walks may read this share of the tree's nodes before the whole leaf level is noted.
constexpr long kWalkShare = 16;

// RecNos a map notes stay below four times the entries the tree's nodes can hold (at
// least 65,536). The nodes are counted as the file holds them plus those added since
// opening, never as a damaged header claims: a RecNo of a damaged leaf then cannot make
// the map take gigabytes. In a sound log every RecNo is below the bound, since a data
// file holds no more records than its indexes once held entries.
std::size_t recno_bound(const Tree& t) {
  const std::int64_t size = host_file_size(t.handle);
  const std::int64_t in_file = size > 0 ? size / kBlockSize : 0;
  const std::int64_t added = std::max<std::int64_t>(0, t.header.next_node - t.opened.next_node);
  const std::int64_t nodes = std::min<std::int64_t>(t.header.next_node, in_file + added);
  return static_cast<std::size_t>(
      std::max<std::int64_t>(65536, 4 * nodes * (t.header.max_keys + 1)));
}

// A table grows by whole steps of this many RecNos, so that RecNos noted in rising order
// grow it now and then, not at every note.
constexpr std::size_t kGrowthStep = 4096;

// Makes table reach index at, never past bound; false when it cannot grow.
template <typename Entry>
bool reach(std::vector<Entry>& table, std::size_t at, std::size_t bound) {
  try {
    table.resize(std::min(bound, (at / kGrowthStep + 1) * kGrowthStep), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Gives m four bytes a RecNo, its notes kept; false when memory is refused.
bool widen(LeafMap& m) {
  try {
    m.leaf_of.assign(m.narrow.begin(), m.narrow.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<std::uint16_t>().swap(m.narrow);
  return true;
}

// Works the bound of the map of t out from the nodes the tree has now.
void set_bound(Tree& t) {
  t.leaf_map.bound = recno_bound(t);
  t.leaf_map.bound_nodes = t.header.next_node;
}

// Whether rec may be noted in the map of t: below its bound, which is worked out again
// when the tree has gained nodes since it was last worked out.
bool in_bound(Tree& t, RecNo rec) {
  LeafMap& m = t.leaf_map;
  if (rec > 0 && static_cast<std::size_t>(rec) < m.bound) return true;
  if (rec <= 0 || t.header.next_node == m.bound_nodes) return false;
  set_bound(t);
  return static_cast<std::size_t>(rec) < m.bound;
}

// Notes rec (in bound) as held by the leaf whose number is value in table, which grows
// to reach it (a little past the highest RecNo noted: its capacity grows in larger
// steps, but the part never written is never touched). A map that cannot grow only
// gives fewer hints.
template <typename Entry>
void note_in(std::vector<Entry>& table, std::size_t bound, RecNo rec, Entry value) {
  const auto at = static_cast<std::size_t>(rec);
  if (at < table.size() || reach(table, at, bound)) table[at] = value;
}

// Whether the notes of leaf n go to the two-byte table: it is in use and n fits. When
// they cannot, the table is widened first (false either way).
bool narrow_for(LeafMap& m, NodeNo n) {
  if (!m.leaf_of.empty()) return false;
  if (n <= kMostNarrow) return true;
  static_cast<void>(widen(m));
  return false;
}

// Notes rec as held by leaf n.
void note(LeafMap& m, RecNo rec, NodeNo n) {
  if (narrow_for(m, n)) {
    note_in(m.narrow, m.bound, rec, static_cast<std::uint16_t>(n));
  } else if (m.narrow.empty()) {
    note_in(m.leaf_of, m.bound, rec, n);
  }
}

}  // namespace

void leaf_map_start(Tree& t) {
  LeafMap& m = t.leaf_map;
  if (m.on) return;
  m.on = true;
  set_bound(t);
}

void leaf_map_start_whole(Tree& t) {
  LeafMap& m = t.leaf_map;
  m.on = true;
  m.whole = true;
  m.bound_nodes = 0;  // the bound is worked out again at the first note past it
}

void leaf_map_note(Tree& t, NodeNo n, const std::uint8_t* img) {
  LeafMap& m = t.leaf_map;
  if (!m.on || node_is_branch(img)) return;
  const int count = node_key_count(img);
  const auto step = static_cast<std::size_t>(tree_entry_size(t));
  const std::uint8_t* slot = img + kNodeSlot0;
  if (narrow_for(m, n)) {
    for (int s = 0; s <= count; ++s, slot += step) {
      const RecNo rec = get_i32(slot);
      if (in_bound(t, rec)) note_in(m.narrow, m.bound, rec, static_cast<std::uint16_t>(n));
    }
  } else if (m.narrow.empty()) {
    for (int s = 0; s <= count; ++s, slot += step) {
      const RecNo rec = get_i32(slot);
      if (in_bound(t, rec)) note_in(m.leaf_of, m.bound, rec, n);
    }
  }
}

void leaf_map_note_entry_slowly(Tree& t, NodeNo n, RecNo rec) {
  if (in_bound(t, rec)) note(t.leaf_map, rec, n);
}

void leaf_map_walked(Tree& t, long leaves) {
  LeafMap& m = t.leaf_map;
  if (!m.on || m.whole) return;
  m.walked += leaves;
  if (m.walked * kWalkShare < t.header.next_node) return;
  m.whole = true;
  ScratchBlock img(kBlockSize);
  NodeNo n = t.header.first_leaf;
  for (NodeNo seen = 0; n != 0 && seen < t.header.next_node; ++seen) {
    if (!node_read_quietly(t, n, img.data()) || node_is_branch(img.data())) return;
    leaf_map_note(t, n, img.data());
    n = node_right(img.data());
  }
}

std::size_t leaf_map_bytes(const Tree& t) {
  return t.leaf_map.narrow.capacity() * sizeof(std::uint16_t) +
         t.leaf_map.leaf_of.capacity() * sizeof(NodeNo);
}

NodeNo leaf_map_find(const Tree& t, RecNo rec) {
  const LeafMap& m = t.leaf_map;
  if (!m.on || rec <= 0) return 0;
  const auto at = static_cast<std::size_t>(rec);
  if (at < m.narrow.size()) return m.narrow[at];
  return at < m.leaf_of.size() ? m.leaf_of[at] : 0;
}

void leaf_map_clear(Tree& t) {
  LeafMap& m = t.leaf_map;
  m.on = false;
  m.whole = false;
  m.walked = 0;
  m.bound = 0;
  m.bound_nodes = 0;
  std::vector<std::uint16_t>().swap(m.narrow);
  std::vector<NodeNo>().swap(m.leaf_of);
}

}  // namespace logbook
