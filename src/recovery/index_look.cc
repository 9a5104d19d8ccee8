/*
 * Gathers the state of one index file into an IndexLook, puts what is wrong into problem lines,
 * and matches index entries against the data file's keys. look_at_index fills the look step by
 * step and stops where the file gives no more; report_index goes through the same steps in the
 * same order. compare_with_data works on entries already collected from a tree, while
 * shared_key_values needs just the key column, and its groups go on to report_shared_values. The
 * index slot taken for a walk is closed again before look_at_index returns.
 */
#include "recovery/index_look.h"

#include <cerrno>
#include <cstring>

#include "index/search.h"
#include "recovery/entries.h"
#include "recovery/folder.h"

namespace logbook {
namespace {

std::string header_text(const IndexHeader& h) {
  return "key_len " + std::to_string(h.key_len) + ", max_keys " + std::to_string(h.max_keys) +
         ", root " + std::to_string(h.root) + ", free_nodes " + std::to_string(h.free_nodes) +
         ", next_node " + std::to_string(h.next_node) + ", first_leaf " +
         std::to_string(h.first_leaf) + ", last_leaf " + std::to_string(h.last_leaf);
}

// Needs at least one record, as front() is read unasked. Records 3, 7 and 12 give "records 3, 7
// and 12"; the last one is joined by "and".
std::string records_text(const std::vector<RecNo>& recs) {
  std::string text = "records " + std::to_string(recs.front());
  for (std::size_t i = 1; i < recs.size(); ++i) {
    text += (i + 1 == recs.size() ? " and " : ", ") + std::to_string(recs[i]);
  }
  return text;
}

}  // namespace

int look_at_index(const std::string& path, const std::string& name, KeyNo key, int key_len,
                  IndexLook& look) {
  // Starts from the defaults, so that each early return below leaves the later fields saying "not
  // there" and not what an earlier look found.
  look = IndexLook{};
  look.name = name;
  look.key = key;
  look.key_len = key_len;
  {
    const FileHandle h(host_open_readonly(path.c_str()));
    // A missing file is an answer, not a failure: present stays false and report_index makes the
    // line for it.
    if (!h.valid()) return errno == ENOENT ? 0 : -1;
    look.present = true;
    look.size = host_file_size(h.get());
    if (look.size < 0) return -1;
  }
  // Too short for a header is also an answer; has_header stays false, and the index table is not
  // asked to open the file.
  if (look.size < kIndexHeaderSize) return 0;
  errno = 0;
  const TreeSlot slot = index_open_readonly(path.c_str());
  if (slot == kNoSlot) {
    if (errno == 0) errno = EMFILE;  // no slot free: nothing else set errno
    return -1;
  }
  look.has_header = true;
  // The header is copied out, as the slot is closed before the caller reads it.
  look.header = open_tree(slot)->header;
  look.in_use = look.header.in_use != 0 ? InUse::LeftOpen : InUse::Clear;
  // A tree that is not walked leaves tree_problems empty, which alone would look sound;
  // tree_sound() therefore asks header_fits() as well.
  if (look.header_fits()) look.tree_problems = index_check(slot, &look.walk);
  static_cast<void>(index_close(slot));
  return 0;
}

// Stops at the first finding that makes the later ones meaningless. The open mark is no such
// finding: a marked file still has its header and tree reported.
void report_index(const IndexLook& look, ProblemList& problems) {
  const std::string& name = look.name;
  if (!look.present) {
    problems.add(name, "file problems", "does not exist; `logbook repair` makes it");
    return;
  }
  if (!look.has_header) {
    problems.add(name, "file problems",
                 std::to_string(look.size) + " bytes, shorter than its " +
                     std::to_string(kIndexHeaderSize) + "-byte header");
    return;
  }
  if (look.in_use == InUse::LeftOpen) {
    problems.add(name, "file problems", file_state_advice(FileState::LeftOpen));
  }
  if (!header_is_sound(look.header)) {
    problems.add(name, "file problems", "header cannot be: " + header_text(look.header));
    return;
  }
  if (look.header.key_len != look.key_len) {
    problems.add(name, "file problems",
                 "key_len " + std::to_string(look.header.key_len) + ", but key " +
                     std::to_string(look.key) + " is " + std::to_string(look.key_len) +
                     " bytes long");
    return;
  }
  for (const std::string& line : look.tree_problems) problems.add(name, "tree problems", line);
}

// Works in two passes: the first goes over the entries and notes in seen what each live record
// got, the second goes over the record slots to find those with no right entry or too many. RecNo
// starts at 1, so record r is at index r - 1 of state and seen.
long compare_with_data(const EntryList& entries, const KeyColumn& column,
                       const std::vector<SlotState>& state, const std::string& name,
                       ProblemList& problems, Progress& progress) {
  // The list may already hold other problems, so the result is the growth of its count, which
  // includes lines that were counted but not kept.
  const long before = problems.count();
  const auto slots = static_cast<RecNo>(state.size());
  // Per slot: entries carrying the record's key value (up to 127), and 0x80 once an
  // entry with another value named it.
  constexpr std::uint8_t kWrongValue = 0x80;
  std::vector<std::uint8_t> seen(state.size(), 0);
  const int len = column.key_len;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RecNo r = entries.recs[i];
    const std::uint8_t* key = entries.key(i);
    // The order of these tests matters: the range check guards the lookup in state, and the key is
    // compared only for a live record.
    if (r < 1 || r > slots) {
      problems.add_with(name, "entries naming no record", [&] {
        return "entry " + key_text(key, len) + " names record " + std::to_string(r) +
               ", outside the data file's " + std::to_string(slots) + " record slots";
      });
    } else if (state[static_cast<std::size_t>(r - 1)] != SlotState::Live) {
      problems.add_with(name, "entries naming no record", [&] {
        return "entry " + key_text(key, len) + " names record " + std::to_string(r) +
               ", which is not a live record";
      });
    } else if (compare_keys(key, column.at(r), len) != 0) {
      problems.add_with(name, "entries with a wrong key value", [&] {
        return "record " + std::to_string(r) + " has an entry " + key_text(key, len) +
               ", but its key value is " + key_text(column.at(r), len);
      });
      seen[static_cast<std::size_t>(r - 1)] |= kWrongValue;
    } else if ((seen[static_cast<std::size_t>(r - 1)] & 0x7F) < 0x7F) {
      // The count stops at 127. One step more would carry into 0x80 and make right entries look
      // like a wrong value.
      ++seen[static_cast<std::size_t>(r - 1)];
    }
    if (i % Progress::kProgressStep == 0) progress.at(static_cast<long>(i));
  }
  progress.at(static_cast<long>(entries.size()));
  for (RecNo r = 1; r <= slots; ++r) {
    if (state[static_cast<std::size_t>(r - 1)] != SlotState::Live) continue;
    const std::uint8_t s = seen[static_cast<std::size_t>(r - 1)];
    const int right = s & 0x7F;
    // A record reached only through a wrong entry has 0x80 here and is skipped, since the first
    // pass has reported it. With 0x82 it has two right entries besides the wrong one, and the next
    // branch reports those.
    if (right == 0 && (s & kWrongValue) == 0) {
      problems.add_with(name, "records without an entry",
                        [r] { return "record " + std::to_string(r) + " has no entry"; });
    } else if (right > 1) {
      problems.add_with(name, "records with more than one entry", [&] {
        return "record " + std::to_string(r) + " has " + std::to_string(right) +
               " entries with its key value " + key_text(column.at(r), len);
      });
    }
  }
  return problems.count() - before;
}

// Collects the live records' keys and sorts them, which puts equal values side by side; each run
// of two or more then becomes one group.
std::vector<std::vector<RecNo>> shared_key_values(const KeyColumn& column,
                                                  const std::vector<SlotState>& state) {
  EntryList live{column.key_len, {}, {}};
  for (RecNo r = 1; r <= static_cast<RecNo>(state.size()); ++r) {
    if (state[static_cast<std::size_t>(r - 1)] == SlotState::Live) live.push_back(column.at(r), r);
  }
  sort_entries(live);
  std::vector<std::vector<RecNo>> groups;
  for (std::size_t i = 0; i < live.size();) {
    std::size_t j = i + 1;
    while (j < live.size() && compare_keys(live.key(i), live.key(j), live.key_len) == 0) ++j;
    // Reading the run backwards gives ascending RecNo. With 5 entries and a run at i = 1, j = 3,
    // the range is rbegin + 2 up to rbegin + 4, which is entry 2 and then entry 1.
    if (j - i > 1) {
      // Equal keys sort in descending RecNo.
      groups.emplace_back(live.recs.rbegin() + static_cast<std::ptrdiff_t>(live.size() - j),
                          live.recs.rbegin() + static_cast<std::ptrdiff_t>(live.size() - i));
    }
    i = j;
  }
  return groups;
}

// All records of a group carry the same value, so the key of the first stands for the group.
void report_shared_values(const std::vector<std::vector<RecNo>>& groups, const KeyColumn& column,
                          const std::string& name, ProblemList& problems) {
  for (const std::vector<RecNo>& g : groups) {
    problems.add_with(name, "key values that are not unique", [&] {
      return "key value " + key_text(column.at(g.front()), column.key_len) + " of " +
             records_text(g) + " is not unique";
    });
  }
}

}  // namespace logbook
