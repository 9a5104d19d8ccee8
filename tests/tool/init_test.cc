// `logbook init` on real folders: it makes the whole database, completes a folder
// without replacing anything, refuses to start over a log that holds records unless
// --force (which backs it up first), and leaves alone a log another program has open.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Runs `init` in temporary folders and judges it by exit status, exact output text and file bytes.
// Where something must survive, the test takes a folder_bytes snapshot first and then compares the
// folder, the kept files or the backup with it. The order of the names below matters: `init`
// prints the files it made in this order, and made_line turns the list into the expected first
// line of output.
const char* const kAllFiles[] = {"LOGBOOK.dat",  "LOGBOOK.x01",  "LOGBOOK.x02", "LOGBOOK.x03",
                                 "LOGBOOK.x04",  "PREFIX.dat",   "PREFIX.x01",  "PFX_TRAN.dat",
                                 "PFX_TRAN.x01", "PFX_TRAN.x02", "OFFSET.dat",  "OFFSET.x01",
                                 "OFFSET.x02"};

std::string made_line() {
  std::string line = "Made:";
  // Each name brings its own leading space, so the line ends without a trailing one and matches
  // the printed text exactly.
  for (const char* name : kAllFiles) line += std::string(" ") + name;
  return line;
}

TEST(Init, AnEmptyFolderGetsTheWholeDatabaseWithTheLogAsMklogbookMakesIt) {
  TempDir dir;
  const ProgramResult r = run_logbook(dir.path(), {"init"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, made_line() + "\nThe folder holds the whole database (0 records).\n");
  TempDir built;
  build_log(built.path());
  // A second folder filled by build_log is the reference, so the comparison covers just the log's
  // own files.
  for (const char* name :
       {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    EXPECT_EQ(read_file(dir.file(name)), read_file(built.file(name))) << name;
  }
  // Ten bytes is the size of a data file without records; LOGBOOK.dat has the same size after the
  // forced start further down.
  EXPECT_EQ(read_file(dir.file("PREFIX.dat")).size(), 10u);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(Init, AFolderWithAFilledLogGetsTheMissingFilesAndKeepsTheLogByteForByte) {
  TempDir dir;
  build_contacts_log(dir.path());
  const auto before = folder_bytes(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"init"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0],
            "Made: PREFIX.dat PREFIX.x01 PFX_TRAN.dat PFX_TRAN.x01 PFX_TRAN.x02 OFFSET.dat "
            "OFFSET.x01 OFFSET.x02");
  EXPECT_EQ(lines[1], "Kept: LOGBOOK.dat LOGBOOK.x01 LOGBOOK.x02 LOGBOOK.x03 LOGBOOK.x04");
  EXPECT_EQ(lines[2], "The folder holds the whole database (3 records).");
  // The snapshot predates `init`, so it names just the files that were there then. Comparing whole
  // folders would fail on the eight new ones.
  for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
}

TEST(Init, AWholeDatabaseWithRecordsIsRefusedUnlessForcedAndThenBackedUpFirst) {
  TempDir dir;
  build_contacts_log(dir.path());
  // This first run only adds the files the log lacks, so the next `init` meets a whole database
  // with 3 records.
  ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
  const auto before = folder_bytes(dir.path());

  const ProgramResult refused = run_logbook(dir.path(), {"init"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "logbook: the folder already holds a log (3 records); nothing was changed "
            "(`logbook init --force` backs it up and starts an empty one)\n");
  EXPECT_EQ(folder_bytes(dir.path()), before);

  const ProgramResult forced = run_logbook(dir.path(), {"init", "--force"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  const std::vector<std::string> lines = lines_of(forced.out);
  ASSERT_EQ(lines.size(), 3u) << forced.out;
  EXPECT_EQ(lines[0], made_line());
  // Fatal, because the backup's path is cut from this line: the 8 characters of "Backup: " come
  // off and the rest is taken as a folder name inside the tested one.
  ASSERT_TRUE(lines[1].starts_with("Backup: backup-")) << forced.out;
  EXPECT_EQ(lines[2], "The folder holds the whole database (0 records).");
  const std::string backup = dir.file(lines[1].substr(std::string("Backup: ").size()));
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(read_file(backup + "/" + name), bytes) << name << " is kept in the backup";
  }
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")).size(), 10u);
}

TEST(Init, ALogOpenInAnotherProgramIsLeftAlone) {
  TempDir dir;
  build_log(dir.path());
  const LogHolder holder(dir.path());
  ASSERT_TRUE(holder.opened());
  // Taken after the holder has opened the log, so a change made by the opening itself would not be
  // blamed on `init`.
  const auto before = folder_bytes(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"init", "--force", "--wait", "0"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "logbook: LOGBOOK is open in another program; nothing was changed\n");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

}  // namespace
}  // namespace logbook::testing
