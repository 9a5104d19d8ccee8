// Key values in bulk, for comparing a data file with its indexes and for building an
// index from scratch: the key values of every record slot of a data file by RecNo, and
// lists of entries (index.h EntryList) sorted the way the index keeps them.
//
// Order: keys as the index compares them (byte by byte, signed); equal keys in
// descending RecNo. That is the order inserting the records one by one in ascending
// RecNo order leaves, as an insertion goes in front of its equal keys, except where a
// run of equal keys begins with a separator: the engine puts the new entry just after
// it. The engine finds, browses and removes equal keys in any order.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_ENTRIES_H_
#define LOGBOOK_RECOVERY_ENTRIES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"

namespace logbook {

// The values of one key for record slots 1 .. slots: key_len bytes each, slot r at
// (r - 1) * key_len. A slot that holds no live record holds zeros.
struct KeyColumn {
  int key_len = 0;
  std::vector<std::uint8_t> bytes;

  const std::uint8_t* at(RecNo r) const {
    return bytes.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(key_len);
  }
  std::uint8_t* at(RecNo r) {
    return bytes.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(key_len);
  }
};

// Sorts list by key, equal keys in descending RecNo. Requires: 1 <= key_len <= 76.
void sort_entries(EntryList& list);

// A key value as a problem line shows it, in single quotes: trailing blanks and zero
// bytes left out, other bytes outside 0x20..0x7E (and the quote and backslash) as \xNN.
std::string key_text(const std::uint8_t* key, int key_len);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_ENTRIES_H_
