// Every file of a 2,000-contact log damaged at random (bytes overwritten, blocks zeroed,
// files cut to any length, the data file's header included), then `logbook repair`:
// afterwards `export`, `list`, `list --reverse`, `stats` and `find` of every call count
// the live records of the data file, as read from its bytes. Round r is damaged by a
// generator seeded with r, so a failure names the round that replays it:
// LOGBOOK_DAMAGE_ROUND=r runs that round alone, LOGBOOK_DAMAGE_ROUNDS=n runs rounds 0 to
// n - 1 (default 100, 500 with LOGBOOK_LONG=1).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/contact_rules.h"
#include "support/run_program.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

constexpr std::size_t kHeader = 10;
constexpr std::size_t kRecord = 98;
constexpr std::size_t kBlock = 512;
constexpr const char* kIndexes[] = {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"};

std::int32_t i32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}

// 2,100 contacts of four calls over 1990 to 2025, then every 21st deleted: 2,000 live
// records and a chain of 100 freed ones.
void build_damage_fixture(const std::string& dir) {
  build_log(dir);
  const ChangeDir in(dir);
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  std::vector<std::string> doomed;
  for (int i = 0; i < 2100; ++i) {
    char dt[16];
    char time[16];
    std::snprintf(dt, sizeof dt, "%02d%02d%02d", (90 + i % 36) % 100, 1 + i % 12, 1 + i % 28);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    const std::vector<char> r =
        contact(dt, time, "K" + std::to_string(i % 4) + "AB", "", std::to_string(1 + i % 40));
    ASSERT_EQ(record_add(kLogbook, r.data()), 0) << i;
    if (i % 21 == 0) doomed.push_back(key_of(r.data(), kLogbook, 1));
  }
  std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
  for (const std::string& key : doomed) {
    ASSERT_EQ(record_find(kLogbook, 1, key.c_str(), r.data()), 0);
    ASSERT_EQ(record_delete(kLogbook), 0);
  }
  close_database();
}

// Damages one file of the log in one of the ways a disk or a program can, and says how.
std::string damage_one(const std::string& dir, std::mt19937& random) {
  const auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(random() % n);
  };
  const bool data = random() % 2 == 0;
  const std::string name = data ? "LOGBOOK.dat" : kIndexes[pick(4)];
  const std::string path = dir + "/" + name;
  std::vector<std::uint8_t> bytes = read_file(path);
  const std::size_t size = bytes.size();
  const auto scribble = [&](std::size_t at, std::size_t n) {
    n = std::min(n, size - std::min(at, size));
    for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(random());
    return std::to_string(n) + " random bytes at " + std::to_string(at);
  };
  std::string what;
  const std::size_t unit = data ? kRecord : kBlock;
  const std::size_t base = data ? kHeader : 0;
  const std::size_t units = size > base ? (size - base) / unit : 0;
  switch (random() % 6) {
    case 0:  // cut anywhere, below the header, mid-record or mid-node included
      bytes.resize(random() % 4 == 0 ? pick(data ? kHeader + 1 : kBlock + 1) : pick(size + 1));
      what = "cut to " + std::to_string(bytes.size()) + " bytes";
      break;
    case 1:  // the header
      what = "header: " + scribble(pick(data ? kHeader : 26), 1 + pick(4));
      break;
    case 2:  // a few bytes in one record or node
      what = scribble(base + pick(units) * unit + pick(unit), 1 + pick(16));
      break;
    case 3:  // a whole record or node of random bytes
      what = "whole unit: " + scribble(base + pick(units) * unit, unit);
      break;
    case 4:  // grown by bytes a write of another program left
      bytes.resize(size + 1 + pick(2 * unit));
      for (std::size_t i = size; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random());
      what = "grown to " + std::to_string(bytes.size()) + " bytes";
      break;
    default: {  // a record marked freed or half marked; a node zero-filled
      const std::size_t at = base + pick(units) * unit;
      if (at >= size) break;
      const std::size_t n = data ? (random() % 2 == 0 ? 4 : 2) : std::min(unit, size - at);
      std::fill_n(bytes.begin() + static_cast<long>(at), std::min(n, size - at),
                  data ? std::uint8_t{0xFF} : std::uint8_t{0});
      what = (data ? std::to_string(n) + " bytes FF at " : "zeros over the node at ") +
             std::to_string(at);
      break;
    }
  }
  write_file(path, bytes);
  return name + " " + what;
}

// The live records of LOGBOOK.dat read from its bytes, their count per call sign; the
// header must agree with the file's size.
std::map<std::string, long> live_calls(const std::string& dir, long& live) {
  const std::vector<std::uint8_t> bytes = read_file(dir + "/LOGBOOK.dat");
  std::map<std::string, long> calls;
  live = -1;
  if (bytes.size() < kHeader) {
    ADD_FAILURE() << "LOGBOOK.dat holds " << bytes.size() << " bytes";
    return calls;
  }
  EXPECT_EQ(bytes[8] | bytes[9] << 8, static_cast<int>(kRecord)) << "rec_size";
  EXPECT_EQ((bytes.size() - kHeader) % kRecord, 0u) << "a partial record";
  const std::int32_t limit = i32_at(bytes, 4);
  EXPECT_EQ(static_cast<std::size_t>(limit - 1), (bytes.size() - kHeader) / kRecord)
      << "record_limit";
  live = 0;
  char call[kKeyBufferSize];
  for (std::size_t at = kHeader; at + kRecord <= bytes.size(); at += kRecord) {
    if (i32_at(bytes, at) == -1) continue;  // freed
    ++live;
    const char* record = reinterpret_cast<const char*>(bytes.data() + at);
    EXPECT_EQ(field_get(kLogbook, record, element_named("CALLSIGN"), call, sizeof call), 0);
    ++calls[call];
  }
  return calls;
}

long rows_of(const ProgramResult& r) {
  const long lines = static_cast<long>(lines_of(r.out).size());
  return lines == 0 ? 0 : lines - 1;  // a heading, then a row per contact
}

long number_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

// One round: damage a copy of the fixture, repair it, and compare every walk's count
// with the data file's.
void damage_round(const std::string& fixture, int round) {
  std::mt19937 random(static_cast<std::uint32_t>(round));
  TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(fixture)) {
    std::filesystem::copy(entry.path(), dir.path() + "/" + entry.path().filename().string());
  }
  std::string damage;
  for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
    damage += damage_one(dir.path(), random) + "; ";
  }
  const std::string trace = "round " + std::to_string(round) +
                            " (LOGBOOK_DAMAGE_ROUND=" + std::to_string(round) + "): " + damage;
  SCOPED_TRACE(trace);

  const ProgramResult repair = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("LOGBOOK is sound."), std::string::npos) << repair.out << repair.err;
  long live = 0;
  const std::map<std::string, long> calls = live_calls(dir.path(), live);
  EXPECT_LE(live, 2000);
  EXPECT_EQ(number_after(repair.out, "Records: "), live) << repair.out;

  const ProgramResult exported = run_logbook(dir.path(), {"export"});
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_EQ(number_after(exported.err, "logbook: exported "), live) << exported.err;
  for (const bool reverse : {false, true}) {
    std::vector<std::string> args = {"list"};
    if (reverse) args.emplace_back("--reverse");
    const ProgramResult listed = run_logbook(dir.path(), args);
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(rows_of(listed), live) << "reverse " << reverse << "\n" << listed.err;
  }
  const ProgramResult stats = run_logbook(dir.path(), {"stats"});
  EXPECT_EQ(stats.exit_status, 0) << stats.err;
  EXPECT_EQ(number_after(stats.out, "Contacts: "), live) << stats.out << stats.err;
  // What repair keeps is what the log could store: every call is one a person can type.
  long found = 0;
  for (const auto& [call, count] : calls) {
    const Checked name = call_name_text(call);
    EXPECT_TRUE(name.ok() && name.text == call) << "call '" << call << "'";
    const ProgramResult find = run_logbook(dir.path(), {"find", call});
    EXPECT_EQ(find.exit_status, 0) << call << ": " << find.err;
    EXPECT_EQ(rows_of(find), count) << call;
    found += rows_of(find);
  }
  EXPECT_EQ(found, live);
}

// A call field that reads K4 but holds a NUL and more bytes after it: its index entry is
// no K4, so `find K4` would miss the contact that `list` shows as K4.
TEST(DamagedFiles, ACallHoldingBytesAfterItsTextIsSetAsideNotLeftWhereFindMissesIt) {
  TempDir dir;
  build_large_log(dir.path(), 30);
  std::vector<std::uint8_t> bytes = read_file(dir.path() + "/LOGBOOK.dat");
  std::copy_n("\0\x15\xFD", 3, bytes.begin() + kHeader + 4 * kRecord + 16 + 2);
  write_file(dir.path() + "/LOGBOOK.dat", bytes);
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(check.out.find("LOGBOOK.dat: record 5 cannot be taken as it stands (its CALLSIGN "
                           "holds bytes after its text that no search can name)"),
            std::string::npos)
      << check.out;
  const ProgramResult repair = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  const std::vector<std::uint8_t> rejects = read_file(dir.path() + "/repair-rejects.txt");
  EXPECT_TRUE(
      std::string(rejects.begin(), rejects.end())
          .starts_with("LOGBOOK record 5: DT=261222 TIME=00:00:04 CALLSIGN=\"K4\\x00\\x15\\xFD\" "))
      << std::string(rejects.begin(), rejects.end());
  EXPECT_EQ(rows_of(run_logbook(dir.path(), {"list"})), 29);
  EXPECT_EQ(rows_of(run_logbook(dir.path(), {"find", "K4"})), 0);
}

int env_number(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text == nullptr || *text == '\0' ? otherwise : std::atoi(text);
}

TEST(DamagedFiles, RepairLeavesEveryWalkCountingTheLiveRecordsOfTheDataFile) {
  TempDir fixture;
  build_damage_fixture(fixture.path());
  const int only = env_number("LOGBOOK_DAMAGE_ROUND", -1);
  const int first = only >= 0 ? only : 0;
  const int rounds = env_number("LOGBOOK_LONG", 0) != 0 ? 500 : 100;
  const int end = only >= 0 ? only + 1 : env_number("LOGBOOK_DAMAGE_ROUNDS", rounds);
  // Rounds are independent: a few run side by side.
  std::atomic<int> next{first};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int round; (round = next++) < end;) damage_round(fixture.path(), round);
    });
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace
}  // namespace logbook::testing
