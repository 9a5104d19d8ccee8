// Opening and closing sets of schema files, and finding a file by name.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/index.h"
#include "platform/host.h"
#include "records/database.h"
#include "storage/datafile.h"
#include "support/engine_settings.h"
#include "support/fatal_output.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChangeDir;
using testing::create_files;
using testing::file_i16;
using testing::kLogbook;
using testing::kPfxTrans;
using testing::kPrefix;
using testing::TempDir;

// Offset in an index file's header of the 16-bit in_use mark. It is 1 on disk while a writer has
// the index open and goes back to 0 at a proper close.
constexpr int kInUse = 16;
// Lists of files end with -1, because 0 is a real file number, that of LOGBOOK.
const FileNo kLogbookOnly[] = {kLogbook, -1};

// Several tests end with files still open, so TearDown closes them while the temporary folder
// still exists. dir_ must be declared before cd_, which is built from its path.
class Database : public ::testing::Test {
 protected:
  void TearDown() override { close_database(); }
  testing::EngineDefaults defaults_;
  TempDir dir_;
  ChangeDir cd_{dir_.path()};
};

TEST_F(Database, OpeningLogbookOpensItsDataFileAndFourIndexes) {
  create_files("", {kLogbook});
  ASSERT_EQ(open_database("", kLogbookOnly), 0);
  EXPECT_TRUE(file_is_open(kLogbook));
  EXPECT_NE(record_buffer[kLogbook], nullptr);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GE(tree_for_key(kLogbook, static_cast<KeyNo>(k)), 0);
    // The mark is read from the file itself, so it has to be written at open, not held in memory
    // until close. Keys count from 1, and key k lives in the file ending in .x0k.
    EXPECT_EQ(file_i16("LOGBOOK.x0" + std::to_string(k), kInUse), 1);
  }
  close_database();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(file_i16("LOGBOOK.x0" + std::to_string(k), kInUse), 0);
  EXPECT_FALSE(file_is_open(kLogbook));
}

TEST_F(Database, ThePrefixStandsInFrontOfEveryNameAsItIs) {
  // Nothing is put between prefix and name, so "DATA" gives DATALOGBOOK.dat. A backslash is an
  // ordinary character in a file name on this host, so the first case also makes files in the
  // current folder.
  const struct {
    const char* prefix;
    FileNo file;
    const char* data_name;
    const char* last_index;
  } cases[] = {
      {"C:\\LOG\\", kPfxTrans, "C:\\LOG\\PFX_TRAN.dat", "C:\\LOG\\PFX_TRAN.x02"},
      {"DATA", kLogbook, "DATALOGBOOK.dat", "DATALOGBOOK.x04"},
  };
  for (const auto& c : cases) {
    create_files(c.prefix, {c.file});
    const FileNo list[] = {c.file, -1};
    ASSERT_EQ(open_database(c.prefix, list), 0);
    EXPECT_STREQ(database_path.data(), c.prefix);
    EXPECT_EQ(file_i16(c.last_index, kInUse), 1) << c.last_index;
    close_database();
    EXPECT_EQ(file_i16(c.last_index, kInUse), 0);
    // The data file's header holds the record length as a 16-bit number at offset 8. It must agree
    // with the schema's record_size.
    EXPECT_EQ(file_i16(c.data_name, 8), record_size(c.file)) << c.data_name;
  }
}

// Another program may change the data file until this one holds the indexes' locks:
// the header it goes by is the one read after every index header, each of which is
// read under its lock.
TEST_F(Database, TheDataHeaderUsedIsReadAfterEveryIndexIsLocked) {
  create_files("", {kLogbook});
  std::vector<Transfer> transfers;
  host_record_transfers(&transfers);
  ASSERT_EQ(open_database("", kLogbookOnly), 0);
  // Recording stops here because the vector is local. Otherwise the transfers made when TearDown
  // closes the files would be added to a vector that no longer exists.
  host_record_transfers(nullptr);
  ASSERT_FALSE(transfers.empty());
  const Handle data = transfers.front().handle;  // the data header is read first
  std::size_t last_index_header = 0;
  std::size_t last_data_header = 0;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    const Transfer& t = transfers[i];
    // A read at offset 0 is a header read. Keeping the last position for the data file and for the
    // other handles gives the order. With header reads alone, data, four indexes, data again, the
    // last ones are at 4 and 5.
    if (t.kind != HostCall::Read || t.offset != 0) continue;
    (t.handle == data ? last_data_header : last_index_header) = i;
  }
  EXPECT_GT(last_index_header, 0u);
  EXPECT_GT(last_data_header, last_index_header);
}

TEST_F(Database, AnEmptyListOpensNothingButSetsThePath) {
  const FileNo none[] = {-1};
  // The folder does not exist, and that does not matter: with no file in the list, the prefix is
  // stored without being checked. A data_slot of -1 marks a file that is not open.
  ASSERT_EQ(open_database("somewhere/", none), 0);
  EXPECT_TRUE(tables_ready);
  EXPECT_STREQ(database_path.data(), "somewhere/");
  for (FileNo f = 0; f < kMaxFiles; ++f)
    EXPECT_EQ(open_files[static_cast<std::size_t>(f)].data_slot, -1);
}

TEST_F(Database, ClosingTwiceIsHarmlessAndFilesOpenAgainAfterClose) {
  create_files("", {kLogbook});
  ASSERT_EQ(open_database("", kLogbookOnly), 0);
  close_database();
  close_database();
  EXPECT_FALSE(tables_ready);
  ASSERT_EQ(open_database("", kLogbookOnly), 0);
  EXPECT_TRUE(file_is_open(kLogbook));
}

TEST_F(Database, AFileNumberOutsideTheSchemaIsRefused) {
  create_files("", {kLogbook});
  // The list is worked through in order, so LOGBOOK is already open when 7 is refused. The call
  // does not undo this. A caller that gets -1 here still has to call close_database.
  const FileNo list[] = {kLogbook, 7, -1};
  EXPECT_EQ(open_database("", list), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(file_is_open(kLogbook)) << "files before the bad entry are open";
}

TEST_F(Database, AMissingIndexPrintsItsNameThenIndexCorrupted) {
  create_files("", {kLogbook});
  // With the third index gone, the fatal report names that file, not the first index or the data
  // file. The expected text is a regular expression, hence the escaped bracket in the cursor
  // sequence.
  ASSERT_EQ(unlink("LOGBOOK.x03"), 0);
  EXPECT_FATAL(static_cast<void>(open_database("", kLogbookOnly)),
               "\nLOGBOOK.x03\a\033\\[25;01HIndex corrupted");
}

TEST_F(Database, AnIndexLeftOpenByAKilledRunRefusesTheNextOpen) {
  create_files("", {kLogbook});
  // The opening is done in a child so that the process can end with the files open. _exit skips
  // the exit handlers, which would have closed them and set in_use back to 0.
  const pid_t child = fork();
  if (child == 0) {
    static_cast<void>(open_database("", kLogbookOnly));
    _exit(0);  // ends without closing, as a fatal error or a kill would
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child's locks went with it, but the mark stays on disk. It is this mark, not a lock, that
  // makes the next open fatal.
  EXPECT_EQ(file_i16("LOGBOOK.x01", kInUse), 1);
  EXPECT_FATAL(static_cast<void>(open_database("", kLogbookOnly)),
               "\nLOGBOOK.x01\a\033\\[25;01HIndex corrupted");
}

TEST_F(Database, ADataFileThatCannotBeUsedIsFatalBeforeAnyIndexOpens) {
  const struct {
    const char* what;
    void (*spoil)();
  } cases[] = {
      {"missing", [] { ASSERT_EQ(unlink("LOGBOOK.dat"), 0); }},
      {"wrong record length",
       [] {
         // Bytes 8 and 9 hold the record length, low byte first. 50, 0 reads as 50, while a
         // LOGBOOK record has 98 bytes.
         testing::write_file("LOGBOOK.dat", {0, 0, 0, 0, 1, 0, 0, 0, 50, 0});
       }},
  };
  for (const auto& c : cases) {
    create_files("", {kLogbook});
    c.spoil();
    EXPECT_FATAL(static_cast<void>(open_database("", kLogbookOnly)),
                 "\nLOGBOOK.dat\a\033\\[25;01HDisk i/o error")
        << c.what;
    // All four marks must still be 0. If an index were marked before the data file was checked,
    // the fatal exit would leave it at 1, and a later open would be refused even with the data
    // file restored.
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(file_i16("LOGBOOK.x0" + std::to_string(k), kInUse), 0) << c.what;
    }
  }
}

// The bytes of every file of LOGBOOK.
std::vector<std::vector<std::uint8_t>> log_bytes() {
  // The whole contents are taken in a fixed order, so comparing two results shows a change of even
  // one header byte.
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const char* name :
       {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    bytes.push_back(testing::read_file(name));
  }
  return bytes;
}

// A child process that holds LOGBOOK opened by open (open_database or
// open_database_readonly) until it is destroyed; it then ends normally, its files
// closed by the exit handler.
class ChildHolder {
 public:
  // Two pipes keep the processes in step. The child reports on ready once its open has returned,
  // and the constructor waits for that byte, so the locks are already held, or refused, when the
  // test goes on. The child then waits on go.
  explicit ChildHolder(int (*open)(const char*, const FileNo*)) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child has to drop its own copy of the write end. While it kept one, its read on go
      // would never see the end of the pipe, and the destructor would wait for ever.
      close(go[1]);
      const char opened = open("", kLogbookOnly) == 0 ? 'y' : 'n';
      static_cast<void>(write(ready[1], &opened, 1));
      char byte = 0;
      static_cast<void>(read(go[0], &byte, 1));
      // std::exit runs the exit handlers, unlike the _exit used for a killed run, so a writing
      // child clears its in_use marks.
      std::exit(0);
    }
    // With the parent's copy closed, a child that dies before reporting makes the read return 0
    // and not block. opened_ then stays false.
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char opened = 'n';
    opened_ = read(ready[0], &opened, 1) == 1 && opened == 'y';
    close(ready[0]);
  }
  ~ChildHolder() {
    // Closing the pipe is what lets the child go, so it has to come before the wait. After waitpid
    // the child's files are closed and its locks released, and the test can rely on that.
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  ChildHolder(const ChildHolder&) = delete;
  ChildHolder& operator=(const ChildHolder&) = delete;
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool opened_ = false;
};

TEST_F(Database, AReadOnlyOpenReadsBesideReadersKeepsWritersOutAndRefusesEveryWrite) {
  create_files("", {kLogbook});
  ASSERT_EQ(open_database("", kLogbookOnly), 0);
  const std::vector<char> stored = testing::contact("260301", "12:00:00", "DL1ABC");
  ASSERT_EQ(record_add(kLogbook, stored.data()), 0);
  close_database();
  const auto before = log_bytes();
  // With this set, a log held by another process gives -1 with EBUSY, which the test can check. It
  // is set before the children are forked, so they inherit it.
  set_open_answers_busy(true);
  {
    const ChildHolder reader(open_database_readonly);
    ASSERT_TRUE(reader.opened());
    ASSERT_EQ(open_database_readonly("", kLogbookOnly), 0) << "readers open beside each other";
    EXPECT_EQ(file_i16("LOGBOOK.x01", kInUse), 0) << "a reader sets no in_use";
    char* buffer = record_buffer[kLogbook];
    // Reading a record first gives update and delete a current record to work on. Their EROFS then
    // comes from the read-only open and not from having no record.
    ASSERT_EQ(record_first(kLogbook, 1, buffer), 0);
    EXPECT_EQ(record_add(kLogbook, testing::contact("260302", "12:00:00", "DL2ABC").data()), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(record_update(kLogbook, buffer), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(record_delete(kLogbook), -1);
    EXPECT_EQ(errno, EROFS);
    const std::string key = testing::key_of(stored.data(), kLogbook, 1);
    EXPECT_EQ(record_find(kLogbook, 1, key.c_str(), buffer), 0) << "the record is still there";
    // This process gives up its own shared lock first. What makes the open below busy is therefore
    // the child alone.
    close_database();
    EXPECT_EQ(open_database("", kLogbookOnly), -1) << "a reader keeps a writer out";
    EXPECT_EQ(errno, EBUSY);
  }
  // The block above has ended, so the child has already gone through its exit handler. A header
  // written there would show in this comparison too.
  EXPECT_EQ(log_bytes(), before) << "nothing was written, not even a header at close or exit";
  {
    const ChildHolder writer(open_database);
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(open_database_readonly("", kLogbookOnly), -1) << "a writer keeps readers out";
    EXPECT_EQ(errno, EBUSY);
  }
}

TEST_F(Database, AReadOnlyOpenRefusesALogLeftOpen) {
  create_files("", {kLogbook});
  const pid_t child = fork();
  if (child == 0) {
    static_cast<void>(open_database("", kLogbookOnly));
    _exit(0);  // ends without closing, as a kill would
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Even with busy answers on, this open is fatal. No process holds a lock any more, so the mark
  // left at 1 means a log that was not closed, not one in use.
  set_open_answers_busy(true);
  EXPECT_FATAL(static_cast<void>(open_database_readonly("", kLogbookOnly)),
               "\nLOGBOOK.x01\a\033\\[25;01HIndex corrupted");
}

TEST_F(Database, APrefixTooLongForANameIsRefusedNotCut) {
  // 52 characters and the 11 of "LOGBOOK.dat" make a name of 63. No files are created, since the
  // name is refused before one could be opened. The report must end in the whole "LOGBOOK.dat",
  // with nothing cut off.
  const std::string prefix(52, 'p');
  EXPECT_FATAL(static_cast<void>(open_database(prefix.c_str(), kLogbookOnly)),
               "\np+LOGBOOK.dat\a\033\\[25;01HDisk i/o error");
}

TEST(FileNumber, NamesMatchWithoutRegardToCase) {
  const struct {
    const char* name;
    FileNo expected;
  } cases[] = {{"LOGBOOK", 0},   {"logbook", 0},   {"Prefix", 1},
               {"pfx_trans", 2}, {"Pfx_Trans", 2}, {"OFFSET", 3}};
  for (const auto& c : cases) EXPECT_EQ(file_number(c.name), c.expected) << c.name;
}

TEST(FileNumber, AnUnknownNameIsReportedOnStandardError) {
  ::testing::internal::CaptureStderr();
  // "pfx_tran" is how the file is called on disk, but the schema's name is PFX_TRANS. Only the
  // full schema name matches, and the report shows the name in capitals.
  EXPECT_EQ(file_number("pfx_tran"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nNo such file as PFX_TRAN");
  // Forty characters are far more than any schema name has. The report must still show all of
  // them, neither cut nor written past a fixed buffer.
  const std::string long_name(40, 'q');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(file_number(long_name.c_str()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nNo such file as " + std::string(40, 'Q'));
}

}  // namespace
}  // namespace logbook
