/*
 * Decides what repair will do to one schema file. plan_file scans the data file, then takes the
 * indexes in KeyNo order; the look at key 1 comes first because it settles which records are set
 * aside, and with them the planned data state that the indexes, key 1 included, are then compared
 * with. One IndexLook is filled again for each index, so nothing may point into it past its turn.
 * A failed scan or look returns -1 with plan part filled.
 */
#include "recovery/repair_plan.h"

#include <algorithm>

#include "index/search.h"
#include "recovery/index_look.h"

namespace logbook {
namespace {

// The record of group that the sound tree of look names with the group's key value,
// or 0.
RecNo named_record(const IndexLook& look, const KeyColumn& column,
                   const std::vector<RecNo>& group) {
  if (!look.tree_sound()) return 0;
  const EntryList& entries = look.walk.entries;
  const std::uint8_t* key = column.at(group.front());
  const int len = column.key_len;
  // Finds the first entry not less than key, so that the scan below meets the equal entries in
  // tree order. With keys A, B, B, C and key B, hi goes 4, 2, 1, then lo becomes 1.
  std::size_t lo = 0;
  std::size_t hi = entries.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (compare_keys(entries.key(mid), key, len) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // An entry of this value may name a record outside group, such as a faulted one, so the scan
  // goes on to the next equal entry.
  for (std::size_t i = lo; i < entries.size() && compare_keys(entries.key(i), key, len) == 0; ++i) {
    if (std::find(group.begin(), group.end(), entries.recs[i]) != group.end()) {
      return entries.recs[i];
    }
  }
  return 0;
}

std::vector<SetAside> choose_set_aside(const DataScan& scan, const IndexLook& key1) {
  std::vector<SetAside> out;
  // Records the rule faults go whatever their keys; the rest share key 1 values or not.
  std::vector<SlotState> kept_state = scan.state;
  for (const Faulted& f : scan.faulted) {
    out.push_back({f.rec, 0, false, f.reason});
    // RecNo counts from 1, so record 1 has slot 0. Marked as freed in the copy, a faulted record
    // takes no part in the groups below.
    kept_state[static_cast<std::size_t>(f.rec - 1)] = SlotState::Freed;
  }
  for (const std::vector<RecNo>& group : shared_key_values(scan.keys[0], kept_state)) {
    const RecNo named = named_record(key1, scan.keys[0], group);
    const RecNo kept = named != 0 ? named : group.front();
    for (const RecNo r : group) {
      // For a group 3, 7, 9 where the index names 7, records 3 and 9 go out with kept 7; when it
      // names none, 7 and 9 go with kept 3.
      if (r != kept) out.push_back({r, kept, named != 0, ""});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const SetAside& a, const SetAside& b) { return a.rec < b.rec; });
  return out;
}

// True when look's index cannot be kept; when it is damaged (not only out of step with
// the data file), what is wrong goes to damage.
bool needs_rebuild(const IndexLook& look, const DataScan& scan, const DataPlan& data, std::size_t x,
                   const ProgressFn& progress, std::string& damage) {
  // damage must come in empty, as it does from a new IndexPlan: any text in it counts as damage
  // below.
  if (!look.has_header) damage = "it was shorter than its header";
  if (look.has_header && !look.header_fits()) damage = "its header was damaged";
  if (look.header_fits() && !look.tree_problems.empty()) {
    damage = "it was damaged (" + look.tree_problems[0] + ")";
  }
  if (!damage.empty()) return true;
  std::vector<std::string> lines;
  ProblemList differences(lines);
  Progress p(progress, "checking " + look.name, static_cast<long>(look.walk.entries.size()));
  // Compares with the planned state, not the scanned one, so an entry for a set-aside record
  // forces a rebuild. Only the count is used; damage stays empty.
  return compare_with_data(look.walk.entries, scan.keys[x], data.state, look.name, differences,
                           p) != 0;
}

}  // namespace

bool FilePlan::changes() const {
  if (data.changes) return true;
  return std::any_of(indexes.begin(), indexes.end(),
                     [](const IndexPlan& p) { return p.action != IndexAction::Keep; });
}

int plan_file(const std::string& folder, FileNo file, FilePlan& plan, const ProgressFn& progress,
              const RecordRule& rule) {
  plan = FilePlan{};
  plan.names = schema_names(file);
  {
    const FileHandle data(host_open_readonly(path_in(folder, plan.names.data).c_str()));
    if (!data.valid() || scan_data_file(data.get(), file, plan.scan, progress, rule) != 0) {
      return -1;
    }
  }
  const DataScan& scan = plan.scan;
  IndexLook look;
  for (std::size_t x = 0; x < plan.names.indexes.size(); ++x) {
    const std::string& name = plan.names.indexes[x];
    if (look_at_index(path_in(folder, name), name, static_cast<KeyNo>(x + 1), scan.keys[x].key_len,
                      look) != 0) {
      return -1;
    }
    // Stands before the test for a missing index, so that the data file is planned even without a
    // key 1 index; needs_rebuild reads plan.data.
    if (x == 0) {
      plan.set_aside = choose_set_aside(scan, look);
      std::vector<RecNo> recs;
      for (const SetAside& s : plan.set_aside) recs.push_back(s.rec);
      plan.data = plan_data_file(scan, recs);
    }
    IndexPlan& p = plan.indexes.emplace_back();
    p.name = name;
    if (!look.present) {
      p.action = IndexAction::Make;
      continue;
    }
    if (needs_rebuild(look, scan, plan.data, x, progress, p.reason)) {
      p.action = IndexAction::Rebuild;
    } else if (look.in_use != InUse::Clear) {
      p.action = IndexAction::ClearInUse;
    }
  }
  return 0;
}

}  // namespace logbook
