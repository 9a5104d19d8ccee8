// Shared set-up of the recovery suites: a log in a temporary folder filled through the
// engine, runs that end without closing the log (as a killed program's do), data files
// written byte for byte, and the check verdict in one string for failure messages.
#ifndef LOGBOOK_TESTS_RECOVERY_FIXTURES_H_
#define LOGBOOK_TESTS_RECOVERY_FIXTURES_H_

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "records/operations.h"
#include "storage/codec.h"
#include "storage/format.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook::testing {

using Record = std::vector<char>;

// Contact i: a key 1 value of its own, a call sign shared with every 97th contact, a
// zone shared with every 40th, and no PF1 (so key 3 is one value repeated).
inline Record numbered_contact(int i) {
  char dt[8];
  char time[12];
  std::snprintf(dt, sizeof dt, "%06d", 260000 + i / 86400);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
  return contact(dt, time, "DL" + std::to_string(i % 97) + "AB", "contact " + std::to_string(i),
                 std::to_string(i % 40));
}

// "PROBLEM | PROBLEM | ..." for failure messages.
inline std::string problems_text(const CheckReport& report) {
  std::string text;
  for (const std::string& p : report.problems) text += p + " | ";
  return text;
}

class RecoveryTest : public ::testing::Test {
 public:
  void TearDown() override {
    host_clear_faults();
    close_database();
  }

  const std::string& folder() const { return dir_.path(); }
  std::string prefix() const { return dir_.path() + "/"; }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Creates the LOGBOOK files and adds contacts first .. first + count - 1.
  void make_log(int count, int first = 0) {
    create_files(prefix(), {kLogbook});
    with_log([&] { add_contacts(first, count); });
  }
  // Opens LOGBOOK, runs body and closes it again.
  void with_log(const std::function<void()>& body) {
    const FileNo files[] = {kLogbook, -1};
    ASSERT_EQ(open_database(prefix().c_str(), files), 0);
    body();
    close_database();
  }
  static void add_contacts(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      ASSERT_EQ(record_add(kLogbook, numbered_contact(i).data()), 0) << i;
    }
  }
  // Runs body on the open LOGBOOK in a child process that then ends without closing
  // anything, as a killed run does: headers as at opening, every index marked in use.
  void killed_run(const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const FileNo files[] = {kLogbook, -1};
      if (open_database(prefix().c_str(), files) != 0) _exit(2);
      body();
      _exit(::testing::Test::HasFailure() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // LOGBOOK files as a run that added contacts 0 .. count - 1 to a new log and was
  // killed leaves them, written straight as bytes: the data header of the new file
  // (record_limit 1) before the records, and empty indexes marked in use.
  void killed_new_log(int count) {
    create_files(prefix(), {kLogbook});
    std::vector<std::uint8_t> bytes = data_bytes();
    bytes.reserve(bytes.size() + static_cast<std::size_t>(count) * 98);
    for (int i = 0; i < count; ++i) {
      const Record r = numbered_contact(i);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    write_file(file("LOGBOOK.dat"), bytes);
    for (const char* x : {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
      std::vector<std::uint8_t> index = read_file(file(x));
      put_i16(index.data() + kIdxInUse, 1);
      write_file(file(x), index);
    }
  }

  CheckReport check() {
    CheckReport report;
    EXPECT_GE(database_check(folder().c_str(), report), 0);
    return report;
  }

  // Every byte of every file in the folder that the schema names, by name.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> schema_bytes() const {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    for (const char* ext : {".dat", ".x01", ".x02", ".x03", ".x04"}) {
      const std::string name = std::string("LOGBOOK") + ext;
      out.emplace_back(name, read_file(file(name)));
    }
    return out;
  }

  // The bytes of LOGBOOK.dat, and a change of its header.
  std::vector<std::uint8_t> data_bytes() const { return read_file(file("LOGBOOK.dat")); }
  void set_data_header(RecNo free_head, RecNo record_limit) {
    std::vector<std::uint8_t> bytes = data_bytes();
    put_i32(bytes.data() + kDataFreeHead, free_head);
    put_i32(bytes.data() + kDataRecordLimit, record_limit);
    write_file(file("LOGBOOK.dat"), bytes);
  }
  // Record r of LOGBOOK.dat as stored.
  std::vector<std::uint8_t> stored_record(RecNo r) const {
    const std::vector<std::uint8_t> bytes = data_bytes();
    const auto size = static_cast<std::size_t>(record_size(kLogbook));
    const std::size_t at = kDataHeaderSize + static_cast<std::size_t>(r - 1) * size;
    if (bytes.size() < at + size) return {};
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + size)};
  }
  void put_record(RecNo r, const std::vector<std::uint8_t>& record) {
    std::vector<std::uint8_t> bytes = data_bytes();
    const std::size_t at = kDataHeaderSize + static_cast<std::size_t>(r - 1) * record.size();
    if (bytes.size() < at + record.size()) bytes.resize(at + record.size());
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    write_file(file("LOGBOOK.dat"), bytes);
  }

 private:
  TempDir dir_;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_RECOVERY_FIXTURES_H_
