// The workload on the logbook engine, through its public record interface.
#include <cerrno>
#include <cstring>
#include <string>

#include <logbook/logbook.h>

#include "runner.h"

namespace logbook::bench {
namespace {

// Drives the engine by file number and key number, with the last record read held in one shared
// buffer. Update and delete are given no key: they act on the record that find_by_key1 has just
// found, so that call must come right before them. Adding takes only the image, with no separate
// calls for the keys. open_logbook creates the files and then opens them through reopen_logbook.
constexpr FileNo kLogbook = 0;
constexpr int kKey1Length = 25;
constexpr int kCallLength = 11;

Image buffer;

// Key 1 of a record image: date, time and call sign side by side.
void key1_of(const Image& r, char* key) {
  std::memcpy(key, r.data() + field_offset(1, file_layouts[0]), 6);
  std::memcpy(key + 6, r.data() + field_offset(2, file_layouts[0]), 8);
  std::memcpy(key + 14, r.data() + field_offset(4, file_layouts[0]), kCallLength);
}

void find_by_key1(const Contact& c) {
  char key[kKeyBufferSize] = {};
  key1_of(image_of(c), key);
  if (record_find(kLogbook, 1, key, buffer.data()) != 0) bench_fail("logbook: key 1 not found");
}

void reopen_logbook(const std::string& dir) {
  const std::string prefix = dir + "/";
  // No count is passed with the list, so -1 marks its end.
  const FileNo files[] = {kLogbook, -1};
  if (open_database(prefix.c_str(), files) != 0) bench_fail("logbook: cannot open");
}

void open_logbook(const std::string& dir) {
  const std::string prefix = dir + "/";
  if (create_database(prefix.c_str(), kLogbook) != 0) {
    bench_fail("logbook: cannot create the files in " + dir);
  }
  reopen_logbook(dir);
}

void phase_add(const Workload& w, Tally& t) {
  for (const Contact& c : w.contacts) {
    const Image r = image_of(c);
    if (record_add(kLogbook, r.data()) != 0) bench_fail("logbook: add refused");
    t.add(r);
  }
}

void phase_lookup(const Workload& w, Tally& t) {
  for (int i : w.lookups) {
    find_by_key1(w.contacts[static_cast<std::size_t>(i)]);
    t.add(buffer);
  }
}

void phase_by_call(const Workload& w, Tally& t) {
  const int call_at = field_offset(4, file_layouts[0]);
  for (const std::string& call : w.calls) {
    char key[kKeyBufferSize];
    std::memset(key, ' ', kCallLength);
    std::memcpy(key, call.data(), call.size());
    // The walk runs on key 2 and would go on into the next call sign, so each record's call is
    // compared with the blank-padded key. rc is tested first, so the buffer is compared only after
    // a successful read.
    for (int rc = record_find(kLogbook, 2, key, buffer.data());
         rc == 0 && std::memcmp(buffer.data() + call_at, key, kCallLength) == 0;
         rc = record_next(kLogbook, 2, buffer.data())) {
      t.add(buffer);
    }
  }
}

void phase_browse(const Workload&, Tally& t) {
  for (int rc = record_first(kLogbook, 1, buffer.data()); rc == 0;
       rc = record_next(kLogbook, 1, buffer.data())) {
    t.add_in_order(buffer);
  }
}

void phase_update(const Workload& w, Tally& t) {
  for (const Update& u : w.updates) {
    const Contact& c = w.contacts[static_cast<std::size_t>(u.record)];
    find_by_key1(c);
    const Image r = image_of(updated(c, u));
    if (record_update(kLogbook, r.data()) != 0) bench_fail("logbook: update refused");
    t.add(r);
  }
}

void phase_delete(const Workload& w, Tally& t) {
  for (int i : w.deletes) {
    find_by_key1(w.contacts[static_cast<std::size_t>(i)]);
    // Tallied before the delete, while the buffer holds the record just found.
    t.add(buffer);
    if (record_delete(kLogbook) != 0) bench_fail("logbook: delete refused");
  }
}

void phase_scan(const Workload&, Tally& t) {
  if (record_scan_reset(kLogbook) != 0) bench_fail("logbook: scan reset refused");
  while (record_scan_next(kLogbook, buffer.data()) == 0) t.add(buffer);
  // record_scan_next returns nonzero at the end and on an error alike; only errno tells them
  // apart, so no other call may come between the loop and this test.
  if (errno != AT_END) bench_fail("logbook: scan ended early");
}

void close_logbook() {
  close_database();
}

}  // namespace

const Engine kLogbookEngine = {
    "engine",
    open_logbook,
    {phase_add, phase_lookup, phase_by_call, phase_browse, phase_update, phase_delete, phase_scan},
    close_logbook,
    reopen_logbook};

// Ties the key length to the widths key1_of copies, 6 + 8 + 11 = 25. The offsets 6 and 14 written
// there are not covered and must be changed by hand with a width.
static_assert(kKey1Length == 6 + 8 + kCallLength);

}  // namespace logbook::bench
