// Looking at one index file for check and repair, read-only: whether it exists, its
// header and in_use mark, the tree as index_check walks it (shape and every entry in
// key order), and whether its entries agree with the live records of the data file.
//
// An index agrees with its data file when every live record has exactly one entry
// carrying its key value and every entry names a live record. Key 1 values must also
// be unique among the live records, which is a property of the data file alone.
// Single-threaded; uses one slot of the index table while it walks a tree.
#ifndef LOGBOOK_RECOVERY_INDEX_LOOK_H_
#define LOGBOOK_RECOVERY_INDEX_LOOK_H_

#include <string>
#include <vector>

#include "index/index.h"
#include "recovery/data_scan.h"
#include "recovery/problems.h"

namespace logbook {

struct IndexLook {
  std::string name;  // "LOGBOOK.x01"
  KeyNo key = 0;
  int key_len = 0;       // the schema's length of the key
  bool present = false;  // the file exists
  std::int64_t size = 0;
  bool has_header = false;  // it holds at least the 26 header bytes
  IndexHeader header;       // as on disk, when has_header
  InUse in_use = InUse::Clear;
  std::vector<std::string> tree_problems;  // index_check's lines; walked only when the
                                           // header is sound and of the schema's key_len
  TreeWalk walk;

  bool header_fits() const {
    return has_header && header_is_sound(header) && header.key_len == key_len;
  }
  bool tree_sound() const { return header_fits() && tree_problems.empty(); }
};

// Looks at the index file at path, named name, of key (KeyNo) with the schema's
// key_len, and walks its tree when its header allows. A marked file is LeftOpen; the
// caller tells a held one apart beforehand. 0, or -1 with errno when the file exists
// but cannot be read, or no index slot is free (EMFILE).
int look_at_index(const std::string& path, const std::string& name, KeyNo key, int key_len,
                  IndexLook& look);

// Adds a line for each problem of look's file and tree.
void report_index(const IndexLook& look, ProblemList& problems);

// Compares the entries of a sound tree with the live records (state Live) of their
// key's column, adding a line to problems for each disagreement; returns how many
// there were.
long compare_with_data(const EntryList& entries, const KeyColumn& column,
                       const std::vector<SlotState>& state, const std::string& name,
                       ProblemList& problems, Progress& progress);

// The groups of live records (state Live) that share a key value of column, each in
// ascending RecNo order, the groups in key order.
std::vector<std::vector<RecNo>> shared_key_values(const KeyColumn& column,
                                                  const std::vector<SlotState>& state);

// Adds one line per group of records sharing a key 1 value, naming the key 1 index.
void report_shared_values(const std::vector<std::vector<RecNo>>& groups, const KeyColumn& column,
                          const std::string& name, ProblemList& problems);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_INDEX_LOOK_H_
