// The walks of `list`, `export`, `find` and `stats` on logs whose records hold any
// bytes: every record the index holds is visited, one without a date after 2029, and a
// walk that misses a record of the data file fails with the numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/contact_rules.h"
#include "support/run_program.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

constexpr std::size_t kHeader = 10;
constexpr std::size_t kRecord = 98;

// A log of count contacts of four calls, their days spread over 1990 to 2025 so that
// both runs of key 1 (2000-2029 below 1930-1999) hold many.
void build_spread_log(const std::string& dir, int count) {
  build_log(dir);
  const ChangeDir in(dir);
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  for (int i = 0; i < count; ++i) {
    char dt[16];
    char time[16];
    std::snprintf(dt, sizeof dt, "%02d%02d%02d", (90 + i % 36) % 100, 1 + i % 12, 1 + i % 28);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    const std::vector<char> r = contact(dt, time, "K" + std::to_string(i % 4) + "AB");
    ASSERT_EQ(record_add(kLogbook, r.data()), 0) << i;
  }
  close_database();
}

// Writes bytes into LOGBOOK.dat at offset.
void overwrite(const std::string& dir, std::size_t offset, const std::string& bytes) {
  std::vector<std::uint8_t> data = read_file(dir + "/LOGBOOK.dat");
  ASSERT_LE(offset + bytes.size(), data.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(offset));
  write_file(dir + "/LOGBOOK.dat", data);
}

// The live records of the data file as the engine scans it: their count per call.
std::map<std::string, long> stored_calls(const std::string& dir, long& records) {
  const ChangeDir in(dir);
  const FileNo files[] = {kLogbook, -1};
  std::map<std::string, long> calls;
  records = 0;
  if (open_database("", files) != 0) {
    ADD_FAILURE() << "open: " << errno;
    return calls;
  }
  std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
  char call[kKeyBufferSize];
  static_cast<void>(record_scan_reset(kLogbook));
  while (record_scan_next(kLogbook, r.data()) == 0) {
    ++records;
    if (field_get(kLogbook, r.data(), element_named("CALLSIGN"), call, sizeof call) == 0) {
      ++calls[call];
    } else {
      ++calls["\x01unreadable"];
    }
  }
  close_database();
  return calls;
}

// Rows of a table as list and find write it: one line per contact after the heading.
long table_rows(const std::string& out) {
  const long lines = static_cast<long>(lines_of(out).size());
  return lines == 0 ? 0 : lines - 1;
}

long number_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

TEST(Walks, DamagedRecordsThenRepairLeaveEveryWalkCountingTheStoredContacts) {
  TempDir pristine;
  build_spread_log(pristine.path(), 2000);
  std::mt19937 random(21);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(pristine.path())) {
      std::filesystem::copy(entry.path(), dir.path() + "/" + entry.path().filename().string());
    }
    // One to four records, each hit by one to three bytes, in its key fields (DT, TIME,
    // CALLSIGN: the first 28 bytes) more often than elsewhere; bytes of either sign.
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int h = 0; h < hits; ++h) {
      const std::size_t rec = random() % 2000;
      const std::size_t within = random() % 2 == 0 ? random() % 28 : random() % kRecord;
      std::string bytes(1 + random() % 3, '\0');
      for (char& b : bytes) b = static_cast<char>(random() % 256);
      if (within + bytes.size() > kRecord) bytes.resize(kRecord - within);
      overwrite(dir.path(), kHeader + rec * kRecord + within, bytes);
    }
    const ProgramResult repair = run_logbook(dir.path(), {"repair"});
    ASSERT_NE(repair.exit_status, 2) << repair.err;
    long records = 0;
    const std::map<std::string, long> calls = stored_calls(dir.path(), records);
    ASSERT_GT(records, 0) << repair.out << repair.err;

    const ProgramResult exported = run_logbook(dir.path(), {"export"});
    EXPECT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_EQ(number_after(exported.err, "logbook: exported "), records) << exported.err;
    for (const bool reverse : {false, true}) {
      std::vector<std::string> args = {"list"};
      if (reverse) args.emplace_back("--reverse");
      const ProgramResult listed = run_logbook(dir.path(), args);
      EXPECT_EQ(listed.exit_status, 0) << listed.err;
      EXPECT_EQ(table_rows(listed.out), records) << "reverse " << reverse << "\n" << listed.err;
    }
    const ProgramResult stats = run_logbook(dir.path(), {"stats"});
    EXPECT_EQ(number_after(stats.out, "Contacts: "), records) << stats.out;
    // find names a call as a person types it; a damaged call that no one can type is
    // counted aside.
    long found = 0;
    for (const auto& [call, count] : calls) {
      const Checked name = call_name_text(call);
      if (!name.ok() || name.text != call) {
        found += count;
        continue;
      }
      const ProgramResult find = run_logbook(dir.path(), {"find", call});
      EXPECT_EQ(find.exit_status, 0) << call << ": " << find.err;
      EXPECT_EQ(table_rows(find.out), count) << call;
      found += table_rows(find.out);
    }
    EXPECT_EQ(found, records);
  }
}

// Four contacts across the century, the one of 2001 with a DT of bytes that are no
// date: FF FE 01, which the index sorts before every digit (damage that `repair` sets
// aside; the engine itself stores what it is given).
class Undated : public ::testing::Test {
 protected:
  void SetUp() override {
    build_log(dir.path());
    const ChangeDir in(dir.path());
    const FileNo files[] = {kLogbook, -1};
    ASSERT_EQ(open_database("", files), 0);
    for (const auto& [dt, call] : {std::pair{"991231", "G4XYZ"},
                                   std::pair{"\xFF\xFE\x01"
                                             "101",
                                             "JA1XYZ"},
                                   std::pair{"261222", "DL1ABC"}, std::pair{"300101", "W1AW"}}) {
      const std::vector<char> r = contact(dt, "12:00:00", call);
      ASSERT_EQ(record_add(kLogbook, r.data()), 0) << call;
    }
    close_database();
  }

  // The calls of a list's rows, in order.
  std::vector<std::string> calls_listed(const std::vector<std::string>& args) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> calls;
    const std::vector<std::string> lines = lines_of(r.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      for (const char* call : {"G4XYZ", "JA1XYZ", "DL1ABC", "W1AW"}) {
        if (lines[i].find(call) != std::string::npos) calls.emplace_back(call);
      }
    }
    err = r.err;
    return calls;
  }

  TempDir dir;
  std::string err;
};

TEST_F(Undated, AContactWithoutADateComesAfter2029AndIsSaidSo) {
  using Calls = std::vector<std::string>;
  EXPECT_EQ(calls_listed({"list"}), (Calls{"W1AW", "G4XYZ", "DL1ABC", "JA1XYZ"}));
  EXPECT_NE(err.find("1 contact holds no date (DT is not six digits), listed after 2029"),
            std::string::npos)
      << err;
  EXPECT_EQ(calls_listed({"list", "--reverse"}), (Calls{"JA1XYZ", "DL1ABC", "G4XYZ", "W1AW"}));
  // Open towards the end, a walk reaches the undated; bounded, it does not.
  EXPECT_EQ(calls_listed({"list", "--from", "2000-01-01"}), (Calls{"DL1ABC", "JA1XYZ"}));
  EXPECT_EQ(calls_listed({"list", "--to", "2026-12-31"}), (Calls{"W1AW", "G4XYZ", "DL1ABC"}));
  EXPECT_EQ(err, "");
  EXPECT_EQ(calls_listed({"list", "--reverse", "--from", "1999-12-31"}), (Calls{"G4XYZ", "W1AW"}));
  EXPECT_EQ(calls_listed({"list", "--reverse", "--limit", "2"}), (Calls{"JA1XYZ", "DL1ABC"}));

  const ProgramResult exported = run_logbook(dir.path(), {"export"});
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_NE(exported.err.find("exported after 2029"), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("exported 4 contacts"), std::string::npos) << exported.err;
  EXPECT_NE(exported.out.find("<QSO_DATE:6>\xFF\xFE\x01"
                              "101 <TIME_ON:6>120000 <CALL:6>JA1XYZ"),
            std::string::npos)
      << exported.out;
}

TEST(Walks, ARecordTheIndexMissesFailsListAndExportWithTheNumbers) {
  TempDir dir;
  build_spread_log(dir.path(), 30);
  // A 31st live record in the data file that no index names.
  std::vector<std::uint8_t> data = read_file(dir.path() + "/LOGBOOK.dat");
  std::vector<std::uint8_t> extra(data.begin() + kHeader, data.begin() + kHeader + kRecord);
  extra[0] = '2';
  data.insert(data.end(), extra.begin(), extra.end());
  data[4] = 32;  // record_limit, little-endian
  write_file(dir.path() + "/LOGBOOK.dat", data);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"list", "--by", "zone"},
        std::vector<std::string>{"export"}, std::vector<std::string>{"export", "out.adi"}}) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 1) << args.back();
    EXPECT_NE(r.err.find(" 30 contacts, but LOGBOOK.dat holds 31; the index and the data file "
                         "disagree: run `logbook check`"),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.adi"));
  // A part of the log is no whole walk: nothing to compare.
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--limit", "5"}).exit_status, 0);
}

}  // namespace
}  // namespace logbook::testing
