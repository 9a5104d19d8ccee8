// Open files shared with a forked child: the child works on the database its parent
// holds open, writes it back with flush_database and ends with _exit; the parent takes
// the files as they then stand with reread_database. The files must end as the same
// work done in one process leaves them, a failed write-back must leave them as a failed
// close does, and a copy taken after a write-back must be a sound log left open. Every
// case runs in child processes, so the test process opens nothing itself.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "index/index.h"
#include "platform/host.h"
#include "records/database.h"
#include "reliability/child_process.h"
#include "support/records_db.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChildEnd;
using testing::kLogbook;
using testing::kPrefix;

const FileNo kLogbookOnly[] = {kLogbook, -1};
const std::vector<std::string> kLogbookFiles = {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02",
                                                "LOGBOOK.x03", "LOGBOOK.x04"};

std::vector<char> numbered(const char* call, int i, const std::string& comment = "") {
  return testing::contact("261225", "12:00:" + std::to_string(10 + i), call, comment);
}

// The record of file with the key 1 value of record, read into found; the result of
// record_find.
int find_like(const std::vector<char>& record, std::vector<char>& found) {
  const std::string key = testing::key_of(record.data(), kLogbook, 1);
  return record_find(kLogbook, 1, key.c_str(), found.data());
}

// The work before the fork: twelve contacts.
bool first_part() {
  for (int i = 0; i < 12; ++i) {
    if (record_add(kLogbook, numbered("DL1ABC", i).data()) != 0) return false;
  }
  return true;
}

// The child's work: adds, a change of a field no key holds, a change of a key, and a
// delete.
bool child_part() {
  for (int i = 20; i < 25; ++i) {
    if (record_add(kLogbook, numbered("G4XYZ", i).data()) != 0) return false;
  }
  std::vector<char> r = numbered("", 0);
  if (find_like(numbered("DL1ABC", 3), r) != 0) return false;
  if (record_update(kLogbook, numbered("DL1ABC", 3, "changed").data()) != 0) return false;
  if (find_like(numbered("DL1ABC", 5), r) != 0) return false;
  if (record_update(kLogbook, numbered("K1ABC", 5).data()) != 0) return false;
  if (find_like(numbered("DL1ABC", 7), r) != 0) return false;
  return record_delete(kLogbook) == 0;
}

// The parent's work after the child: two more contacts.
bool last_part() {
  for (int i = 30; i < 32; ++i) {
    if (record_add(kLogbook, numbered("JA1XYZ", i).data()) != 0) return false;
  }
  return true;
}

// Every contact the database holds after child_part, as it holds it.
std::vector<std::vector<char>> after_child() {
  std::vector<std::vector<char>> all;
  for (int i = 0; i < 12; ++i) {
    if (i == 7) continue;
    if (i == 3) {
      all.push_back(numbered("DL1ABC", i, "changed"));
    } else {
      all.push_back(numbered(i == 5 ? "K1ABC" : "DL1ABC", i));
    }
  }
  for (int i = 20; i < 25; ++i) all.push_back(numbered("G4XYZ", i));
  return all;
}

// What in the parent tells apart a database that took the child's work whole; "" when
// it did.
std::string differences_from(const std::vector<std::vector<char>>& expected,
                             const std::vector<char>& gone) {
  std::string found;
  std::vector<char> r = numbered("", 0);
  for (const std::vector<char>& want : expected) {
    if (find_like(want, r) != 0 || r != want) found += "missing " + std::string(want.data()) + "\n";
  }
  if (find_like(gone, r) != -1 || errno != NOT_FOUND)
    found += "the deleted contact is still found\n";
  std::size_t scanned = 0;
  static_cast<void>(record_scan_reset(kLogbook));
  while (record_scan_next(kLogbook, r.data()) == 0) ++scanned;
  if (scanned != expected.size()) found += "scan found " + std::to_string(scanned) + "\n";
  for (KeyNo k = 1; k <= key_count(kLogbook); ++k) {
    for (const std::string& p : index_check(tree_for_key(kLogbook, k))) found += p + "\n";
  }
  return found;
}

class SharedOpen : public ::testing::Test {
 protected:
  // A folder with every file empty, under prefix().
  static void make_log(const testing::TempDir& dir) {
    testing::create_files(dir.path() + "/", {kLogbook, kPrefix});
  }
  void SetUp() override {
    make_log(dir_);
    ASSERT_FALSE(HasFatalFailure());
  }
  std::string prefix() const { return dir_.path() + "/"; }

  static std::vector<std::vector<std::uint8_t>> files_of(const testing::TempDir& dir) {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const std::string& name : kLogbookFiles)
      bytes.push_back(testing::read_file(dir.file(name)));
    return bytes;
  }
  std::vector<int> marks() const {
    std::vector<int> found;
    for (std::size_t i = 1; i < kLogbookFiles.size(); ++i) {
      found.push_back(testing::file_i16(dir_.file(kLogbookFiles[i]), 16));
    }
    return found;
  }

  testing::TempDir dir_;
};

const std::vector<int> kMarked = {1, 1, 1, 1};

TEST_F(SharedOpen, AForkedChildsChangesReachTheParentAndTheFilesEndAsInOneProcess) {
  for (const std::size_t cache : {kDefaultCacheBytes, std::size_t{0}}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    testing::TempDir forked;
    testing::TempDir alone;
    make_log(forked);
    make_log(alone);
    const std::string forked_prefix = forked.path() + "/";
    const std::string alone_prefix = alone.path() + "/";

    const ChildEnd parent = testing::run_child([&] {
      set_cache_limit(cache);
      if (open_database(forked_prefix.c_str(), kLogbookOnly) != 0 || !first_part()) return 3;
      if (flush_database() != 0) return 4;
      const ChildEnd child = testing::run_child([] {
        if (!child_part()) return 5;
        return flush_database() == 0 ? 0 : 6;
      });
      if (child.exit_status != 0) return 10 + child.exit_status;
      reread_database();
      const std::string wrong = differences_from(after_child(), numbered("DL1ABC", 7));
      if (!wrong.empty()) {
        std::printf("%s", wrong.c_str());
        return 7;
      }
      if (!last_part()) return 8;
      close_database();
      return 0;
    });
    ASSERT_EQ(parent.exit_status, 0) << testing::describe(parent);

    const ChildEnd one = testing::run_child([&] {
      set_cache_limit(cache);
      if (open_database(alone_prefix.c_str(), kLogbookOnly) != 0) return 3;
      if (!first_part() || !child_part() || !last_part()) return 4;
      close_database();
      return 0;
    });
    ASSERT_EQ(one.exit_status, 0) << testing::describe(one);
    EXPECT_EQ(files_of(forked), files_of(alone));
  }
}

TEST_F(SharedOpen, RereadingAfterAChildThatChangedNothingChangesNothingAndClearsTheCursors) {
  std::vector<std::vector<std::uint8_t>> flushed;
  const ChildEnd parent = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0 || !first_part()) return 3;
    if (flush_database() != 0) return 4;
    const std::vector<std::vector<std::uint8_t>> before = files_of(dir_);
    std::vector<char> r = numbered("", 0);
    if (record_first(kLogbook, 1, r.data()) != 0) return 5;
    const ChildEnd child = testing::run_child([] {
      std::vector<char> seen = numbered("", 0);
      while (record_scan_next(kLogbook, seen.data()) == 0) {
      }
      return flush_database() == 0 ? 0 : 6;
    });
    if (child.exit_status != 0) return 10 + child.exit_status;
    reread_database();
    if (files_of(dir_) != before) return 7;
    if (record_current(kLogbook, 1, r.data()) != -1 || errno != NOT_FOUND) return 8;
    if (record_update(kLogbook, r.data()) != -1 || errno != NO_CURRENT) return 9;
    if (record_next(kLogbook, 1, r.data()) != 0 || r != numbered("DL1ABC", 0)) return 10;
    std::vector<std::vector<char>> all;
    for (int i = 0; i < 12; ++i) all.push_back(numbered("DL1ABC", i));
    if (!differences_from(all, numbered("DL1ABC", 50)).empty()) return 11;
    return 0;
  });
  ASSERT_EQ(parent.exit_status, 0) << testing::describe(parent);
}

TEST_F(SharedOpen, ACopyTakenAfterAWriteBackIsASoundLogLeftOpen) {
  testing::TempDir copy;
  const ChildEnd holder = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0 || !first_part() || !child_part()) {
      return 3;
    }
    if (flush_database() != 0) return 4;
    for (const std::string& name : kLogbookFiles) {
      testing::write_file(copy.file(name), testing::read_file(dir_.file(name)));
    }
    return 0;  // ends as a held log does, without closing
  });
  ASSERT_EQ(holder.exit_status, 0) << testing::describe(holder);

  CheckReport report;
  EXPECT_EQ(database_check(copy.path().c_str(), report), 1);
  std::vector<std::string> left_open;
  for (std::size_t i = 1; i < kLogbookFiles.size(); ++i) {
    left_open.push_back(kLogbookFiles[i] + ": " + file_state_advice(FileState::LeftOpen));
  }
  EXPECT_EQ(report.problems, left_open);
  EXPECT_FALSE(report.open_elsewhere);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].records, static_cast<long>(after_child().size()));
  EXPECT_EQ(report.files[0].freed, 1);
  for (const IndexSummary& index : report.files[0].indexes) {
    EXPECT_EQ(index.in_use, InUse::LeftOpen) << index.name;
    EXPECT_EQ(index.entries, static_cast<long>(after_child().size())) << index.name;
  }
}

// The files of the log with every index's in_use mark blanked, for comparing a failed
// write-back with a failed close, which clears the marks of the indexes it finished.
std::vector<std::vector<std::uint8_t>> without_marks(std::vector<std::vector<std::uint8_t>> files) {
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].size() > 17) files[i][16] = files[i][17] = 0;
  }
  return files;
}

TEST_F(SharedOpen, AFailedWriteBackLeavesTheFilesAsAFailedCloseAndKeepsEveryMark) {
  const auto run = [](const std::string& at, long fail_at, bool flush) {
    return testing::run_child([&] {
      if (open_database(at.c_str(), kLogbookOnly) != 0 || !first_part() || !child_part()) {
        return 3;
      }
      host_reset_counters();
      host_fail_nth(HostCall::Write, fail_at);
      if (!flush) close_database();
      if (flush && (flush_database() != -1 || errno != DISK_ERROR)) return 4;
      report_error();
      return 5;
    });
  };
  const ChildEnd counted = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0 || !first_part() || !child_part()) {
      return -1;
    }
    host_reset_counters();
    if (flush_database() != 0) return -1;
    return static_cast<int>(host_calls(HostCall::Write));
  });
  ASSERT_GT(counted.exit_status, 1) << testing::describe(counted);

  for (long n = 1; n <= counted.exit_status; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    testing::TempDir closed;
    make_log(dir_);
    make_log(closed);
    const ChildEnd flushed = run(prefix(), n, true);
    EXPECT_EQ(flushed.exit_status, 1) << testing::describe(flushed);
    EXPECT_TRUE(testing::shows_on_status_line(flushed.out, "Disk i/o error")) << flushed.out;
    EXPECT_EQ(marks(), kMarked);
    const ChildEnd failed_close = run(closed.path() + "/", n, false);
    EXPECT_EQ(failed_close.exit_status, 1) << testing::describe(failed_close);
    EXPECT_EQ(without_marks(files_of(dir_)), without_marks(files_of(closed)));
  }
}

TEST_F(SharedOpen, AFatalReportInAForkedChildLeavesTheParentsMarks) {
  const ChildEnd parent = testing::run_child([&] {
    // Unchanged since it was opened: what a fatal report would close cleanly.
    if (open_database(prefix().c_str(), kLogbookOnly) != 0 || !first_part()) return 3;
    close_database();
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 4;
    const ChildEnd child = testing::run_child([] {
      host_fail_nth(HostCall::Read, 1);
      std::vector<char> r = numbered("", 0);
      static_cast<void>(record_first(kLogbook, 2, r.data()));
      return 5;
    });
    if (child.exit_status != 1) return 10 + child.exit_status;
    return marks() == kMarked ? 0 : 6;
  });
  EXPECT_EQ(parent.exit_status, 0) << testing::describe(parent);
}

TEST_F(SharedOpen, RereadingWithAChangedNodeStillHeldIsIndexCorruptionAndKeepsTheMarks) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0 || !first_part()) return 3;
    reread_database();
    return 4;
  });
  EXPECT_EQ(end.exit_status, 1) << testing::describe(end);
  EXPECT_TRUE(testing::shows_on_status_line(end.out, "Index corrupted")) << end.out;
  EXPECT_EQ(marks(), kMarked);
}

}  // namespace
}  // namespace logbook
