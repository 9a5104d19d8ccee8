// Fuzz target: a LOGBOOK log that the record layer built and closed (the operations
// add, update and delete contacts), then damaged by the image: each three bytes
// overwrite one byte of one of the five files (a file number with the high bit set
// cuts that file short instead). The log is then checked and repaired.
//
// Whatever the files hold: check changes no byte; repair either fails with -1 or
// leaves a folder that check finds sound, that the engine opens with every tree sound,
// that holds every record the damaged data file held (kept, or set aside in
// repair-rejects.txt), and that a second repair leaves as it is.
#include <filesystem>
#include <vector>

#include "fuzz/harness.h"
#include "index/index.h"
#include "records/database.h"
#include "storage/create.h"

namespace logbook::fuzz {
namespace {

constexpr FileNo kLog = 0;
const char* const kFiles[] = {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03",
                              "LOGBOOK.x04"};

std::vector<char> contact(std::uint16_t v) {
  std::vector<char> r(static_cast<std::size_t>(record_size(kLog)));
  record_clear(kLog, r.data());
  put_field(r.data(), kLog, 1, "2601" + std::to_string(10 + v % 20));
  put_field(r.data(), kLog, 2, "10:" + std::to_string(10 + v / 20 % 50) + ":00");
  put_field(r.data(), kLog, 4, "K" + std::to_string(v % 9) + "AB");
  put_field(r.data(), kLog, 19, std::to_string(v % 4));
  return r;
}

void build_log(const Input& input, const std::string& folder) {
  const FileNo files[] = {kLog, -1};
  if (open_database(folder.c_str(), files) != 0) fuzz_fail("the new log does not open");
  std::vector<char> found(static_cast<std::size_t>(record_size(kLog)));
  for (const Operation& op : input.operations) {
    const std::vector<char> r = contact(op.value);
    const std::string key = key_value(r.data(), kLog, 1);
    switch (op.code % 3) {
      case 0:
        static_cast<void>(record_add(kLog, r.data()));
        break;
      case 1:
        if (record_find(kLog, 1, key.c_str(), found.data()) == 0) {
          static_cast<void>(record_update(kLog, contact(op.value / 3).data()));
        }
        break;
      default:
        if (record_find(kLog, 1, key.c_str(), found.data()) == 0) {
          static_cast<void>(record_delete(kLog));
        }
        break;
    }
  }
  close_database();
}

std::vector<std::vector<std::uint8_t>> read_files(const std::string& folder) {
  std::vector<std::vector<std::uint8_t>> all;
  for (const char* name : kFiles) {
    const std::string path = folder + name;
    std::vector<std::uint8_t> bytes;
    if (std::filesystem::exists(path)) {
      bytes.resize(std::filesystem::file_size(path));
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
      }
    }
    all.push_back(std::move(bytes));
  }
  return all;
}

void damage(const Input& input, const std::string& folder) {
  std::vector<std::vector<std::uint8_t>> files = read_files(folder);
  for (std::size_t at = 0; at + 3 <= input.image.size(); at += 3) {
    std::vector<std::uint8_t>& file = files[input.image[at] % 5];
    const auto offset =
        static_cast<std::size_t>(input.image[at + 1] | (input.image[at + 2] & 0x3F) << 8);
    if ((input.image[at] & 0x80) != 0) {
      if (offset < file.size()) file.resize(offset);
    } else if (!file.empty()) {
      file[offset % file.size()] ^= static_cast<std::uint8_t>(1 + (input.image[at + 2] >> 6));
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) write_bytes(folder + kFiles[i], files[i]);
}

// Live records (not starting FF FF) and the slots starting FF FF without the whole
// freed mark, among the whole record slots of the data file.
void count_slots(const std::vector<std::uint8_t>& data, long& live, long& odd) {
  live = 0;
  odd = 0;
  const auto rec = static_cast<std::size_t>(record_size(kLog));
  for (std::size_t at = 10; data.size() >= at + rec; at += rec) {
    const bool ff = data[at] == 0xFF && data[at + 1] == 0xFF;
    if (!ff) ++live;
    if (ff && !(data[at + 2] == 0xFF && data[at + 3] == 0xFF)) ++odd;
  }
}

void remove_backups(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_directory()) std::filesystem::remove_all(entry.path());
  }
}

void open_repaired(const std::string& folder, long records) {
  const FileNo files[] = {kLog, -1};
  const bool opened = survives([&] {
    if (open_database(folder.c_str(), files) != 0) fuzz_fail("a repaired log is refused");
    for (int k = 1; k <= key_count(kLog); ++k) {
      const std::vector<std::string> problems =
          index_check(tree_for_key(kLog, static_cast<KeyNo>(k)));
      if (!problems.empty()) fuzz_fail("a repaired tree is not sound: " + problems.front());
    }
    std::vector<char> r(static_cast<std::size_t>(record_size(kLog)));
    long scanned = 0;
    static_cast<void>(record_scan_reset(kLog));
    while (record_scan_next(kLog, r.data()) == 0) ++scanned;
    if (scanned != records)
      fuzz_fail("a scan of the repaired log finds " + std::to_string(scanned) + " records, not " +
                std::to_string(records));
    close_database();
  });
  if (!opened) fuzz_fail("opening a repaired log ended in a fatal report: " + engine_output());
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const Input input = split_input(data, size);
  const std::string& folder = fresh_folder();
  if (!survives([&] {
        if (create_file_indexes(folder.c_str(), kLog) != 0 ||
            datafile_create((folder + "LOGBOOK.dat").c_str(), record_size(kLog)) != 0) {
          fuzz_fail("cannot create the log");
        }
        build_log(input, folder);
      })) {
    fuzz_fail("building the log ended in a fatal report");
  }
  damage(input, folder);

  const auto damaged = read_files(folder);
  CheckReport check;
  static_cast<void>(database_check(folder.c_str(), check));
  if (read_files(folder) != damaged) fuzz_fail("check changed a file");

  long live = 0;
  long odd = 0;
  count_slots(damaged[0], live, odd);
  RepairReport repair;
  const int rc = database_repair(folder.c_str(), RepairOptions{}, repair);
  if (rc == -1) {
    remove_backups(folder);
    return 0;
  }
  if (rc != 0 || !repair.after.sound()) {
    fuzz_fail("repair left problems: " + (repair.after.problems.empty()
                                              ? std::string("none listed")
                                              : repair.after.problems.front()));
  }
  const long kept = repair.after.files.front().records;
  if (kept + repair.set_aside < live || kept + repair.set_aside > live + odd) {
    fuzz_fail("repair kept " + std::to_string(kept) + " and set aside " +
              std::to_string(repair.set_aside) + " of " + std::to_string(live) + " live records");
  }
  open_repaired(folder, kept);

  const auto repaired = read_files(folder);
  RepairReport again;
  if (database_repair(folder.c_str(), RepairOptions{}, again) != 0 || !again.backup.empty() ||
      read_files(folder) != repaired) {
    fuzz_fail("a second repair changed a repaired log");
  }
  remove_backups(folder);
  return 0;
}
