// `logbook check` on real folders: a new database, a filled one, a damaged one, one
// held open, a folder without a log; its summary layout and its exit status.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// "  LOGBOOK.x0N: TREE\n" for each of the four indexes.
std::string index_lines(const std::string& tree) {
  // The four lines differ in the digit alone, so a test can use this only where all indexes are in
  // the same state.
  std::string lines;
  for (int k = 1; k <= 4; ++k) lines += "  LOGBOOK.x0" + std::to_string(k) + ": " + tree + "\n";
  return lines;
}

// The folder is compared byte for byte before and after, because a check of a sound log must not
// write at all.
TEST(Check, SoundDatabaseIsSummedUpAndLeftAsItIs) {
  const struct {
    // The builder is kept as a pointer, so each case can fill its own new folder inside the loop.
    void (*build)(const std::string& dir);
    std::string out;
  } cases[] = {
      {build_log, "LOGBOOK.dat: 0 records, 0 freed\n" +
                      index_lines("0 entries, height 0, 0 nodes") + "LOGBOOK is sound.\n"},
      {build_contacts_log, "LOGBOOK.dat: 3 records, 1 freed\n" +
                               index_lines("3 entries, height 1, 1 node") + "LOGBOOK is sound.\n"},
  };
  // A freed record is not in the indexes: with 3 records and 1 freed each index has 3 entries. One
  // node is written as "1 node", none as "0 nodes".
  for (const auto& c : cases) {
    TempDir dir;
    c.build(dir.path());
    const auto before = folder_bytes(dir.path());
    const ProgramResult r = run_logbook(dir.path(), {"check"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(folder_bytes(dir.path()), before) << "check changed a file";
  }
}

// The problems come first, then the summary, then the verdict. The test splits the output at the
// summary line, and finding damage must leave the files as they are.
TEST(Check, DamagedDatabaseListsEachProblemAndCountsThemInTheVerdict) {
  TempDir dir;
  build_contacts_log(dir.path());
  damage_log(dir.path());
  const auto before = folder_bytes(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder_bytes(dir.path()), before) << "check changed a file";

  const std::vector<std::string> lines = lines_of(r.out);
  const auto summary = std::find(lines.begin(), lines.end(), "LOGBOOK.dat: 3 records, 1 freed");
  // The iterator is used as the end of the problems and indexed below, so the test cannot go on
  // without it.
  ASSERT_NE(summary, lines.end()) << r.out;
  const std::vector<std::string> problems(lines.begin(), summary);
  ASSERT_FALSE(problems.empty()) << r.out;
  // The wording of the problems is left open; what counts is that both damaged indexes are named.
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& line) {
    return line.find("LOGBOOK.x02") != std::string::npos;
  })) << r.out;
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& line) {
    return line.find("LOGBOOK.x01") != std::string::npos;
  })) << r.out;
  // From the summary on there must be at least 6 lines: the one for LOGBOOK.dat, four for the
  // indexes and the verdict. That makes summary[1] and summary[2] valid to read.
  ASSERT_GE(lines.end() - summary, 6) << r.out;
  EXPECT_EQ(summary[1],
            "  LOGBOOK.x01: 3 entries, height 1, 1 node; left open by a program that ended "
            "without closing it");
  EXPECT_TRUE(std::regex_match(summary[2], std::regex("  LOGBOOK.x02: .*; needs repair")))
      << summary[2];
  // Each problem takes one line, so the number of lines above the summary must be the number in
  // the verdict.
  const std::string n = std::to_string(problems.size());
  EXPECT_EQ(lines.back(), n + " problems found; run `logbook repair` to mend them.");
}

// Here the message goes to standard error and standard output stays empty, unlike the findings on
// a damaged log.
TEST(Check, FolderWithoutALogSaysHowToMakeOne) {
  TempDir dir;
  const ProgramResult r = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "logbook: no log here; `logbook init` makes one\n");
}

// After `init` the other files are still there, so this is not the folder without a log, and the
// advice must not be to run `logbook init`.
TEST(Check, AMissingLogBesideTheOtherFilesIsOneStoryInCheckAndRepair) {
  TempDir dir;
  ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
  std::filesystem::remove(dir.file("LOGBOOK.dat"));
  std::filesystem::create_directory(dir.file("backup-20261201-000000"));
  // The story names this folder as one that holds a copy, so the file has to be in it.
  write_file(dir.file("backup-20261201-000000/LOGBOOK.dat"), {0, 0, 0, 0, 1, 0, 0, 0, 98, 0});
  const std::string story =
      "LOGBOOK.dat does not exist, and `logbook repair` cannot make it from the other files; "
      "copy it back from backup-20261201-000000/, which holds one, then run `logbook repair`; "
      "or `mklogbook` makes an empty log.";
  for (const char* command : {"check", "repair"}) {
    const ProgramResult r = run_logbook(dir.path(), {command});
    EXPECT_EQ(r.exit_status, 1) << command;
    ASSERT_FALSE(r.out.empty()) << command;
    EXPECT_EQ(lines_of(r.out).back(), story) << command;
  }
  // Looked at after both commands: `repair` must not have made a LOGBOOK.dat of its own, which
  // would hide that the contacts are gone.
  EXPECT_FALSE(file_exists(dir.file("LOGBOOK.dat")));
}

TEST(Check, LogOpenInAnotherProgramIsToBeCheckedAgainLater) {
  TempDir dir;
  build_contacts_log(dir.path());
  // Keeps the log open until the test ends, so it is held during the whole run of `check`. It is
  // declared after dir and therefore goes before it.
  const LogHolder holder(dir.path());
  ASSERT_TRUE(holder.opened());
  const ProgramResult r = run_logbook(dir.path(), {"check", "--wait", "0"});
  EXPECT_EQ(r.exit_status, 1);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(lines_of(r.out).back(),
            "LOGBOOK is open in another program; run `logbook check` again after it has closed "
            "the log.");
}

}  // namespace
}  // namespace logbook::testing
