// The real mklogbook, run as a child process in temporary folders.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each message starts with its newline and ends without one, so the expected outputs below are
// joined by plain concatenation.
const std::string kCreated = "\nCreating file LOGBOOK.dat with length 98";
const std::string kNothingDeleted =
    "\nFailed to delete file ZONE.DB\nFailed to delete file COUNTRY.DB";
const std::string kBothDeleted =
    "\nFile ZONE.DB deletion successful\nFile COUNTRY.DB deletion successful";

// The whole ten-byte header, low byte first: free_head 0, record_limit 1, rec_size 98. With no
// record handed out yet, nothing follows it.
const Bytes kNewDataFile = {0, 0, 0, 0, 1, 0, 0, 0, 98, 0};

// An empty index block: zero except key_len at 4, max_keys at 6 and next_node 1 at 12.
Bytes new_index(std::uint8_t key_len, std::uint8_t max_keys) {
  // Only the low byte of each field is set, which is enough because the values used here are all
  // below 256.
  Bytes block(512, 0);
  block[4] = key_len;
  block[6] = max_keys;
  block[12] = 1;
  return block;
}

struct IndexFile {
  const char* name;
  std::uint8_t key_len;
  std::uint8_t max_keys;
};
// The last number follows from the key length as 492 / (key_len + 4), rounded down: 492 / 29 gives
// 16, 492 / 15 gives 32, 492 / 9 gives 54 and 492 / 6 gives 82.
constexpr IndexFile kIndexes[] = {{"LOGBOOK.x01", 25, 16},
                                  {"LOGBOOK.x02", 11, 32},
                                  {"LOGBOOK.x03", 5, 54},
                                  {"LOGBOOK.x04", 2, 82}};

// Runs the program in dir without arguments. Tests pass LOGBOOK_FAULTS through env to make one
// host operation fail: the operation's name, then which call of it, counted from 1.
ProgramResult run_builder(const TempDir& dir,
                          std::vector<std::pair<std::string, std::string>> env = {}) {
  ProgramRun run;
  run.path = LOGBOOK_MKLOGBOOK_PATH;
  run.dir = dir.path();
  run.env = std::move(env);
  return run_program(run);
}

// Compares whole contents, so a file of the right start but the wrong length fails too. It does
// not notice additional files; folder_names serves for that.
void expect_fresh_database(const TempDir& dir) {
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), kNewDataFile);
  for (const IndexFile& index : kIndexes) {
    EXPECT_EQ(read_file(dir.file(index.name)), new_index(index.key_len, index.max_keys))
        << index.name;
  }
}

// Directory iteration has no defined order, so the names are sorted before they are compared.
// Subfolders are listed as well, which only_backup relies on.
std::vector<std::string> folder_names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Builder, EmptyFolderGetsTheFiveFilesAndBothDeletionsFail) {
  TempDir dir;
  const ProgramResult r = run_builder(dir);
  // Having nothing to delete is reported on standard output but does not count as a failure of the
  // run.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCreated + kNothingDeleted);
  EXPECT_EQ(r.err, "");
  expect_fresh_database(dir);
  EXPECT_EQ(folder_names(dir),
            (std::vector<std::string>{"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03",
                                      "LOGBOOK.x04"}));
}

TEST(Builder, DerivedFilesAreDeleted) {
  TempDir dir;
  write_file(dir.file("ZONE.DB"), {1, 2, 3});
  // An empty file must be deleted just like one with contents.
  write_file(dir.file("COUNTRY.DB"), {});
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCreated + kBothDeleted);
  EXPECT_FALSE(file_exists(dir.file("ZONE.DB")));
  EXPECT_FALSE(file_exists(dir.file("COUNTRY.DB")));
}

TEST(Builder, OnlyTheDeletionThatFailsIsReportedAsFailed) {
  TempDir dir;
  write_file(dir.file("ZONE.DB"), {1});
  write_file(dir.file("COUNTRY.DB"), {2});
  // Removals 1 to 5 clear the way for the five new files; the 6th is ZONE.DB.
  const ProgramResult r = run_builder(dir, {{"LOGBOOK_FAULTS", "remove:6"}});
  // The refused removal neither changes the exit status nor stops the run: COUNTRY.DB, which comes
  // after it, is still deleted.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            kCreated + "\nFailed to delete file ZONE.DB\nFile COUNTRY.DB deletion successful");
  EXPECT_TRUE(file_exists(dir.file("ZONE.DB")));
  EXPECT_FALSE(file_exists(dir.file("COUNTRY.DB")));
}

TEST(Builder, ExistingFilesOfAnySizeAreReplaced) {
  TempDir dir;
  // The old sizes lie on both sides of the new ones: 98010 bytes against 10 here, then 20480, 0, 7
  // and 513 against 512. Bytes left over from a longer file would show in the comparison of whole
  // contents.
  write_file(dir.file("LOGBOOK.dat"), Bytes(98 * 1000 + 10, 0x41));
  write_file(dir.file("LOGBOOK.x01"), Bytes(512 * 40, 0xFF));
  write_file(dir.file("LOGBOOK.x02"), {});
  write_file(dir.file("LOGBOOK.x03"), Bytes(7, 3));
  write_file(dir.file("LOGBOOK.x04"), Bytes(513, 1));
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCreated + kNothingDeleted);
  expect_fresh_database(dir);
}

TEST(Builder, OtherSchemaFilesAreNeitherCreatedNorTouched) {
  TempDir dir;
  const Bytes prefix_data = {9, 9, 9};
  write_file(dir.file("PREFIX.dat"), prefix_data);
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir.file("PREFIX.dat")), prefix_data);
  for (const char* name : {"PREFIX.x01", "PFX_TRAN.dat", "PFX_TRAN.x01", "PFX_TRAN.x02",
                           "OFFSET.dat", "OFFSET.x01", "OFFSET.x02"}) {
    EXPECT_FALSE(file_exists(dir.file(name))) << name;
  }
}

TEST(Builder, ArgumentsAndInputAreIgnored) {
  TempDir dir;
  ProgramRun run;
  run.path = LOGBOOK_MKLOGBOOK_PATH;
  run.dir = dir.path();
  run.args = {"-x", "PREFIX", "--force"};
  // Answers to a yes/no question and the escape sequence of the cursor-up key; the output expected
  // is the same as for a run with no input.
  run.input = "y\nn\n\x1b[A";
  const ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCreated + kNothingDeleted);
  EXPECT_EQ(r.err, "");
  expect_fresh_database(dir);
}

TEST(Builder, HelpPrintsTheUsageAndChangesNothing) {
  // The third case puts -h between other arguments, so help has to be found at any position, not
  // only the first.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"-x", "-h", "PREFIX"}}) {
    TempDir dir;
    // A log of three records and a ZONE.DB: an ordinary run would back up and replace the one and
    // delete the other, so work done in spite of the help option shows in the names or the bytes.
    write_file(dir.file("LOGBOOK.dat"), Bytes(98 * 3 + 10, 0x41));
    write_file(dir.file("ZONE.DB"), {1});
    const auto before = folder_names(dir);
    ProgramRun run;
    run.path = LOGBOOK_MKLOGBOOK_PATH;
    run.dir = dir.path();
    run.args = args;
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.exit_status, 0) << args[0];
    EXPECT_TRUE(r.out.starts_with("Usage: mklogbook\n")) << r.out;
    EXPECT_NE(r.out.find("backup-YYYYMMDD-HHMMSS/"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(folder_names(dir), before);
    EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), Bytes(98 * 3 + 10, 0x41));
  }
}

// The five files of a log that holds records, each with bytes of its own.
std::vector<std::pair<std::string, Bytes>> filled_log(const TempDir& dir) {
  std::vector<std::pair<std::string, Bytes>> files = {{"LOGBOOK.dat", Bytes(98 * 4 + 10, 0x41)}};
  for (const IndexFile& index : kIndexes) {
    // Filling each index with its own key length (25, 11, 5 or 2) makes the contents differ from
    // file to file, so a backup that mixed up two files would be caught.
    files.emplace_back(index.name, Bytes(512 * 3, static_cast<std::uint8_t>(index.key_len)));
  }
  for (const auto& [name, bytes] : files) write_file(dir.file(name), bytes);
  return files;
}

// Returns the name of the backup folder, or an empty string when there is none. A second one is
// reported with EXPECT_EQ, because the ASSERT macros can only be used in functions returning void.
std::string only_backup(const TempDir& dir) {
  std::string backup;
  for (const std::string& name : folder_names(dir)) {
    if (name.starts_with("backup-")) {
      EXPECT_EQ(backup, "") << "a second backup folder: " << name;
      backup = name;
    }
  }
  return backup;
}

TEST(Builder, FilledLogIsCopiedByteForByteBeforeItIsReplaced) {
  TempDir dir;
  const auto files = filled_log(dir);
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCreated + kNothingDeleted);
  expect_fresh_database(dir);
  const std::string backup = only_backup(dir);
  // The digits depend on the clock, so only the length is compared: 7 + 8 + 1 + 6 = 22 characters.
  // ASSERT ends the test here, before the paths below are built from a wrong name.
  ASSERT_EQ(backup.size(), std::string("backup-20261225-120000").size()) << backup;
  EXPECT_EQ(r.err,
            "mklogbook: LOGBOOK held records; its files as they were are in " + backup + "/\n");
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(read_file(dir.file(backup + "/" + name)), bytes) << name;
  }
}

TEST(Builder, LogWithoutRecordsOrIndexesGetsNoBackup) {
  for (const bool with_indexes : {false, true}) {
    TempDir dir;
    // A data file that is only its header holds no record, so there is nothing to keep, and index
    // files beside it do not change that.
    write_file(dir.file("LOGBOOK.dat"), kNewDataFile);
    if (with_indexes) {
      for (const IndexFile& index : kIndexes) write_file(dir.file(index.name), Bytes(512, 7));
    }
    const ProgramResult r = run_builder(dir);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(only_backup(dir), "");
  }
}

TEST(Builder, OnlyTheFilesThereAreBackedUp) {
  TempDir dir;
  // One record after the header, 108 bytes: the smallest whole log that calls for a backup. Three
  // of its indexes are absent, which must not make the copying fail.
  write_file(dir.file("LOGBOOK.dat"), Bytes(98 + 10, 0x42));
  write_file(dir.file("LOGBOOK.x03"), Bytes(512, 3));
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 0);
  const std::string backup = only_backup(dir);
  ASSERT_NE(backup, "");
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(backup))) {
    kept.push_back(entry.path().filename().string());
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"LOGBOOK.dat", "LOGBOOK.x03"}));
}

// A backup that cannot be made leaves the old files as they were, with nothing on
// standard output.
TEST(Builder, FailedBackupReplacesNothing) {
  struct Case {
    const char* faults;
    const char* err_start;
  };
  // The faults strike at the first creation, at the first write and, with the third write cut
  // short, after part of the copying is done. Messages about a failed write go on with the
  // folder's name, which varies with the clock, so only the start and the end of the text are
  // compared.
  for (const Case& c : {Case{"create:1", "mklogbook: cannot copy LOGBOOK into a backup folder: "},
                        Case{"write:1", "mklogbook: cannot copy LOGBOOK into backup-"},
                        Case{"write:3:short", "mklogbook: cannot copy LOGBOOK into backup-"}}) {
    TempDir dir;
    const auto files = filled_log(dir);
    const ProgramResult r = run_builder(dir, {{"LOGBOOK_FAULTS", c.faults}});
    EXPECT_EQ(r.exit_status, 1) << c.faults;
    EXPECT_EQ(r.out, "") << c.faults;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << c.faults << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with("Input/output error; nothing was replaced\n")) << r.err;
    for (const auto& [name, bytes] : files) EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
  }
}

// A creation that fails names the file and the host's reason on standard error and
// ends the run with status 1; standard output then holds only what was true.
struct CreationFault {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* label;
  const char* faults;
  const char* file;
  const char* reason;
  // True when the fault strikes after LOGBOOK.dat is complete; standard output then holds its
  // creation message, and otherwise nothing.
  bool data_file_created;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CreationFault; without it a failing case would be shown as raw bytes.
void PrintTo(const CreationFault& c, std::ostream* os) {
  *os << c.faults;
}

class BuilderCreationFault : public ::testing::TestWithParam<CreationFault> {};

TEST_P(BuilderCreationFault, NamesTheFileAndExitsOne) {
  const CreationFault& c = GetParam();
  TempDir dir;
  // The folder starts empty, so no backup uses up creations or writes, and the counts follow the
  // order of the five files: 1 is LOGBOOK.dat, 2 is LOGBOOK.x01 and 5 is LOGBOOK.x04.
  const ProgramResult r = run_builder(dir, {{"LOGBOOK_FAULTS", c.faults}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, std::string("mklogbook: cannot create ") + c.file + ": " + c.reason + "\n");
  // No deletion message follows in either case: the run ends at the failed file, before it turns
  // to ZONE.DB and COUNTRY.DB.
  EXPECT_EQ(r.out, c.data_file_created ? kCreated : "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BuilderCreationFault,
    ::testing::Values(
        CreationFault{"DataFileCreate", "create:1", "LOGBOOK.dat", "Input/output error", false},
        CreationFault{"DataFileShortWrite", "write:1:short", "LOGBOOK.dat", "Input/output error",
                      false},
        CreationFault{"SecondIndexCreate", "create:3", "LOGBOOK.x02", "Input/output error", true},
        CreationFault{"FirstIndexWrite", "write:2", "LOGBOOK.x01", "Input/output error", true},
        CreationFault{"LastIndexClose", "close:5", "LOGBOOK.x04", "Input/output error", true}),
    [](const ::testing::TestParamInfo<CreationFault>& p) { return p.param.label; });

TEST(Builder, FolderInTheWayOfAnIndexIsAFailure) {
  TempDir dir;
  // Unlike an old file of that name, a folder is not cleared away, even when empty. The data file
  // comes before the indexes, so its message is already out.
  std::filesystem::create_directory(dir.file("LOGBOOK.x03"));
  const ProgramResult r = run_builder(dir);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, kCreated);
  EXPECT_EQ(r.err, "mklogbook: cannot create LOGBOOK.x03: Is a directory\n");
}

TEST(Builder, ReadOnlyFolderIsAFailure) {
  // The program's copy gets a folder of its own, because the folder it runs in is about to lose
  // its write permission.
  TempDir bin;
  const std::string program = unprivileged_copy(bin.path(), LOGBOOK_MKLOGBOOK_PATH);
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  ProgramRun run;
  run.path = program;
  run.dir = dir.path();
  // Permission bits do not hold back a privileged user, so without this the creation would succeed
  // when the tests run as root.
  run.unprivileged = true;
  const ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "mklogbook: cannot create LOGBOOK.dat: Permission denied\n");
}

TEST(Builder, NoMemoryForAnIndexBlockIsTheFatalReport) {
  TempDir dir;
  write_file(dir.file("LOGBOOK.x01"), {5, 5});
  const ProgramResult r = run_builder(dir, {{"LOGBOOK_FAULTS", "alloc:1"}});
  EXPECT_EQ(r.exit_status, 1);
  // Unlike a failed creation, this report goes to standard output: a bell, the cursor to row 25,
  // column 1, the text, then the cursor back to row 1, column 1. The data file was finished before
  // the first allocation, so kCreated precedes it.
  EXPECT_EQ(r.out, kCreated + "\a\033[25;01HNot enough memory\033[01;01H");
  EXPECT_EQ(read_file(dir.file("LOGBOOK.x01")), (Bytes{5, 5}));  // block refused first
}

}  // namespace
}  // namespace logbook::testing
