// The fixed workload of the reliability suites and the check of what it leaves.
//
// run_workload, on LOGBOOK, PREFIX and PFX_TRANS created empty under a prefix: adds
// enough contacts to split and share nodes of every LOGBOOK index that can split,
// refuses a repeated primary key, updates contacts (moving their entries in every
// index), deletes every other contact (merging nodes), adds a PFX_TRANS record whose
// reference check opens PREFIX on demand (refused, then accepted once PREFIX holds the
// prefix), and closes. The model holds what every file must hold afterwards.
//
// verify_database reopens the files and checks every record against the model: by
// its primary key, by a walk of every key in order, by a scan in storage order, and
// with index_check on every index. Both return 0, or a number naming the step that
// went wrong, so that a child process can hand it back as its exit status.
#ifndef LOGBOOK_TESTS_RELIABILITY_WORKLOAD_H_
#define LOGBOOK_TESTS_RELIABILITY_WORKLOAD_H_

#include <logbook/logbook.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "records/database.h"
#include "records/operations.h"
#include "support/engine_settings.h"
#include "support/records_db.h"

namespace logbook::testing {

using Record = std::vector<char>;
// Per file: the records it must hold, by primary key value.
using Model = std::array<std::map<std::string, Record>, kFileCount>;

constexpr int kWorkloadContacts = 60;
constexpr ElementId kPf1 = 13;
constexpr ElementId kWpxElement = 11;
constexpr ElementId kPfxElement = 12;

inline Record workload_contact(int i, const std::string& call_prefix = "K") {
  char dt[32];
  char time[32];
  std::snprintf(dt, sizeof dt, "26%02d%02d", 1 + i % 12, 1 + i % 28);
  std::snprintf(time, sizeof time, "%02d:%02d:00", i % 24, (i * 7) % 60);
  // Call signs repeat every 25 contacts, so key 2 holds equal values.
  const std::string call = call_prefix + std::to_string(i % 25) + "ABC";
  char zone[4];
  std::snprintf(zone, sizeof zone, "%02d", i % 7);
  Record r = contact(dt, time, call, "contact " + std::to_string(i), zone);
  set_field(r.data(), kLogbook, kPf1, call_prefix + std::to_string(i % 25));
  return r;
}

inline Record blank_record(FileNo file) {
  Record r(static_cast<std::size_t>(record_size(file)));
  record_clear(file, r.data());
  return r;
}

inline void model_put(Model& model, FileNo file, const Record& r) {
  model[static_cast<std::size_t>(file)][key_of(r.data(), file, 1)] = r;
}

// Runs the workload under prefix; model receives what the files must hold.
inline int run_workload(const std::string& prefix, Model& model) {
  model = Model{};
  clear_current_records();
  const FileNo files[] = {kLogbook, kPfxTrans, -1};
  if (open_database(prefix.c_str(), files) != 0) return 10;

  std::vector<Record> contacts;
  for (int i = 0; i < kWorkloadContacts; ++i) {
    contacts.push_back(workload_contact(i));
    if (record_add(kLogbook, contacts.back().data()) != 0) return 11;
    model_put(model, kLogbook, contacts.back());
  }
  if (record_add(kLogbook, contacts[7].data()) != -1 || errno != DUPLICATE) return 12;

  Record r = blank_record(kLogbook);
  for (int i = 0; i < kWorkloadContacts; i += 6) {
    const std::string key = key_of(contacts[static_cast<std::size_t>(i)].data(), kLogbook, 1);
    if (record_find(kLogbook, 1, key.c_str(), r.data()) != 0) return 13;
    Record changed = workload_contact(i, "U");
    if (record_update(kLogbook, changed.data()) != 0) return 14;
    model[kLogbook].erase(key);
    model_put(model, kLogbook, changed);
    contacts[static_cast<std::size_t>(i)] = changed;
  }
  for (int i = 1; i < kWorkloadContacts; i += 2) {
    const std::string key = key_of(contacts[static_cast<std::size_t>(i)].data(), kLogbook, 1);
    if (record_find(kLogbook, 1, key.c_str(), r.data()) != 0) return 15;
    if (record_delete(kLogbook) != 0) return 16;
    model[kLogbook].erase(key);
  }

  Record translation = blank_record(kPfxTrans);
  set_field(translation.data(), kPfxTrans, kWpxElement, "DL1");
  set_field(translation.data(), kPfxTrans, kPfxElement, "DL");
  if (record_add(kPfxTrans, translation.data()) != -1 || errno != NOT_FOUND) return 17;
  if (!file_is_open(kPrefix)) return 18;
  Record prefix_record = blank_record(kPrefix);
  set_field(prefix_record.data(), kPrefix, kPfxElement, "DL");
  if (record_add(kPrefix, prefix_record.data()) != 0) return 19;
  model_put(model, kPrefix, prefix_record);
  if (record_add(kPfxTrans, translation.data()) != 0) return 20;
  model_put(model, kPfxTrans, translation);

  close_database();
  return 0;
}

// The (key k value, record) pairs of every record of the model, in key order.
inline std::vector<std::pair<std::string, Record>> expected_walk(const Model& model, FileNo file,
                                                                 KeyNo k) {
  std::vector<std::pair<std::string, Record>> pairs;
  for (const auto& [key1, r] : model[static_cast<std::size_t>(file)])
    pairs.emplace_back(key_of(r.data(), file, k), r);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

inline int verify_file(FileNo file, const Model& model) {
  const auto& records = model[static_cast<std::size_t>(file)];
  Record r = blank_record(file);
  for (const auto& [key, expected] : records) {
    if (record_find(file, 1, key.c_str(), r.data()) != 0 || r != expected) return 31;
  }
  for (int k = 1; k <= key_count(file); ++k) {
    const auto key = static_cast<KeyNo>(k);
    std::vector<std::pair<std::string, Record>> walked;
    for (int rc = record_first(file, key, r.data()); rc == 0;
         rc = record_next(file, key, r.data())) {
      if (!walked.empty() && key_of(r.data(), file, key) < walked.back().first) return 32;
      walked.emplace_back(key_of(r.data(), file, key), r);
      if (walked.size() > records.size()) return 33;
    }
    std::sort(walked.begin(), walked.end());
    if (walked != expected_walk(model, file, key)) return 34;
    if (!index_check(tree_for_key(file, key)).empty()) return 35;
  }
  std::size_t scanned = 0;
  if (record_scan_reset(file) != 0) return 36;
  while (record_scan_next(file, r.data()) == 0) ++scanned;
  return scanned == records.size() ? 0 : 37;
}

// Reopens the files of the workload under prefix and checks them against model.
inline int verify_database(const std::string& prefix, const Model& model) {
  const FileNo files[] = {kLogbook, kPrefix, kPfxTrans, -1};
  if (open_database(prefix.c_str(), files) != 0) return 30;
  for (FileNo f : {kLogbook, kPrefix, kPfxTrans}) {
    const int rc = verify_file(f, model);
    if (rc != 0) return rc;
  }
  close_database();
  return 0;
}

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_RELIABILITY_WORKLOAD_H_
