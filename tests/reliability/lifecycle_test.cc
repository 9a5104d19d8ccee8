// The life cycle of open files across the ways a process ends: a normal end closes what
// was left open, a fatal report closes every file that did not change, a file already
// open is refused before anything is touched, and every refused open says which case
// it is. Each runs in a child process, since these are about how a process ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "reliability/child_process.h"
#include "support/records_db.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChildEnd;
using testing::kLogbook;
using testing::kPrefix;

// open_database reads such a list up to the -1 that ends it. The order matters to the tests:
// LOGBOOK comes before PREFIX, so LOGBOOK is already open when something goes wrong with PREFIX.
const FileNo kLogbookOnly[] = {kLogbook, -1};
const FileNo kLogbookAndPrefix[] = {kLogbook, kPrefix, -1};
const char* const kLogbookIndexes[] = {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"};

class Lifecycle : public ::testing::Test {
 protected:
  // A fatal assertion inside a helper returns from that helper alone, so SetUp asks for one
  // itself. If it finds one, the test body does not run on a half-made folder.
  void SetUp() override {
    testing::create_files(prefix(), {kLogbook, kPrefix});
    ASSERT_FALSE(HasFatalFailure());
  }

  std::string prefix() const { return dir_.path() + "/"; }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Reads the 16-bit in_use mark at offset 16 of each named file, in the order of the names: 0
  // when closed, 1 while open. It goes to the disk and not through the engine, so it shows what a
  // child really left behind.
  std::vector<int> marks(const std::vector<std::string>& names) const {
    std::vector<int> found;
    for (const std::string& name : names) found.push_back(testing::file_i16(file(name), 16));
    return found;
  }
  std::vector<int> logbook_marks() const {
    return marks({kLogbookIndexes[0], kLogbookIndexes[1], kLogbookIndexes[2], kLogbookIndexes[3]});
  }
  int prefix_mark() const { return testing::file_i16(file("PREFIX.x01"), 16); }

  // record_limit of LOGBOOK.dat as it is on disk.
  int logbook_limit() const {
    // The four bytes from offset 4 are put together lowest first: 06 00 00 00 gives 6. A file too
    // short to hold them gives -1.
    const std::vector<std::uint8_t> b = testing::read_file(file("LOGBOOK.dat"));
    return b.size() < 8 ? -1 : b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24;
  }

  // Opens LOGBOOK and counts its records by key 1; -1 when it cannot be opened.
  int count_contacts() const {
    // Counting in a child keeps the test process from opening the database itself. The count comes
    // back as the exit status, which holds 0 to 255, so this suits small logs.
    const ChildEnd end = testing::run_child([&] {
      if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 100;
      std::vector<char> r = testing::contact("", "", "");
      int n = 0;
      for (int rc = record_first(kLogbook, 1, r.data()); rc == 0;
           rc = record_next(kLogbook, 1, r.data())) {
        ++n;
      }
      // Returning from the child's function does not close the files. Without this call the marks
      // would stay set and the next open would be refused.
      close_database();
      return n;
    });
    return end.exit_status;
  }

  testing::TempDir dir_;
};

const std::vector<int> kClear = {0, 0, 0, 0};
const std::vector<int> kMarked = {1, 1, 1, 1};

// Times start at 10 so that the seconds keep two digits: n = 5 gives 10:00:10 to 10:00:14. Each
// call starts over at 10:00:10, so a later call in the same test passes contacts with the same
// values again.
int add_contacts(int n) {
  for (int i = 0; i < n; ++i) {
    const std::string time = "10:00:" + std::to_string(10 + i);
    if (record_add(kLogbook, testing::contact("261222", time, "DL1ABC").data()) != 0) return -1;
  }
  return 0;
}

TEST_F(Lifecycle, ReturningFromMainWithFilesOpenClosesThemAsCloseDatabaseWould) {
  // Each step in a child returns a number of its own, so a failing exit status tells which step
  // went wrong.
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookAndPrefix) != 0) return 3;
    if (add_contacts(5) != 0) return 4;
    std::exit(0);  // as a program that returns from main without close_database()
  });
  ASSERT_EQ(end.exit_status, 0) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kClear);
  EXPECT_EQ(prefix_mark(), 0);
  // An empty file has a limit of 1 and each add raises it by one, so five contacts make 6. The
  // value on disk stays at 1 until the files are closed.
  EXPECT_EQ(logbook_limit(), 6) << "the data header reached the disk";
  EXPECT_EQ(count_contacts(), 5);
}

TEST_F(Lifecycle, AForkedChildThatExitsClosesNothingOfItsParents) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 3;
    if (add_contacts(3) != 0) return 4;
    // std::exit runs the exit handlers that the grandchild inherited through fork, along with its
    // copy of the open files. It must neither write those files back nor clear their marks, since
    // they still belong to the parent.
    const ChildEnd grandchild = testing::run_child([]() -> int { std::exit(0); });
    if (grandchild.exit_status != 0) return 5;
    // Three contacts were added, yet the limit on disk must still read 1. A 4 or a cleared mark
    // would mean that the grandchild had closed the files.
    if (logbook_marks() != kMarked || logbook_limit() != 1) return 6;
    if (record_add(kLogbook, testing::contact("261223", "11:00:00", "G4XYZ").data()) != 0) {
      return 7;
    }
    close_database();
    return 0;
  });
  ASSERT_EQ(end.exit_status, 0) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kClear);
  // Three contacts from before the grandchild and one from after it.
  EXPECT_EQ(count_contacts(), 4);
}

TEST_F(Lifecycle, OpeningAFileThatIsOpenAlreadyIsRefusedWithEbusyBeforeAnythingIsOpened) {
  const ChildEnd end = testing::run_child([&] {
    // Neither entry is open yet; the list clashes with itself. The mark of PREFIX must stay 0,
    // which shows that the first entry was not opened before the second was looked at.
    const FileNo twice[] = {kPrefix, kPrefix, -1};
    // Cleared before each refused open, so that EBUSY can only come from that call.
    errno = 0;
    if (open_database(prefix().c_str(), twice) != -1 || errno != EBUSY) return 3;
    if (prefix_mark() != 0) return 4;
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 5;
    if (add_contacts(2) != 0) return 6;
    errno = 0;
    if (open_database(prefix().c_str(), kLogbookOnly) != -1 || errno != EBUSY) return 7;
    errno = 0;
    // The file that is already open comes second here. PREFIX alone could be opened, so its mark
    // staying 0 shows that the whole list is compared with the open files before the first one is
    // touched.
    const FileNo prefix_then_logbook[] = {kPrefix, kLogbook, -1};
    if (open_database(prefix().c_str(), prefix_then_logbook) != -1 || errno != EBUSY) return 8;
    if (prefix_mark() != 0) return 9;
    close_database();
    return 0;
  });
  ASSERT_EQ(end.exit_status, 0) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kClear);
  EXPECT_EQ(prefix_mark(), 0);
  EXPECT_EQ(count_contacts(), 2);
}

TEST_F(Lifecycle, AMissingFileOfTheListLeavesTheFilesOpenedBeforeItClosedCleanly) {
  ASSERT_EQ(unlink(file("PREFIX.dat").c_str()), 0);
  const ChildEnd end = testing::run_child([&] {
    // The fatal report ends the process inside this call. The 0 below is reached only if the call
    // comes back, and then the check for status 1 fails.
    static_cast<void>(open_database(prefix().c_str(), kLogbookAndPrefix));
    return 0;
  });
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_NE(end.out.find(prefix() + "PREFIX.dat: does not exist; `logbook init` makes the missing "
                                    "files\n"),
            std::string::npos)
      << end.out;
  EXPECT_TRUE(testing::shows_on_status_line(end.out, "Disk i/o error")) << end.out;
  // LOGBOOK had been opened by the same call before PREFIX.dat was found missing. Nothing in it
  // had changed, so the report could close it and clear its marks.
  EXPECT_EQ(logbook_marks(), kClear);
  EXPECT_EQ(count_contacts(), 0) << "LOGBOOK opens again";
}

TEST_F(Lifecycle, AFatalReportKeepsEveryMarkOfAChangedFileAndClosesTheUnchangedOnes) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookAndPrefix) != 0) return 3;
    if (add_contacts(4) != 0) return 4;
    // Armed after four adds have succeeded, so the failure meets a changed LOGBOOK beside a PREFIX
    // that is open but untouched. The two must then end differently.
    host_fail_nth(HostCall::Write, 1);
    static_cast<void>(add_contacts(1));
    return 5;
  });
  EXPECT_EQ(end.exit_status, 1) << testing::describe(end);
  EXPECT_TRUE(testing::shows_on_status_line(end.out, "Disk i/o error")) << end.out;
  EXPECT_EQ(logbook_marks(), kMarked) << "a stale header is never opened again without a repair";
  EXPECT_EQ(prefix_mark(), 0);
}

TEST_F(Lifecycle, AFatalReportInAFileThatOnlyWasReadLeavesEveryFileClosedCleanly) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 3;
    if (add_contacts(3) != 0) return 4;
    // Closing and opening again makes LOGBOOK unchanged since its opening. Without this the three
    // adds would count as changes and the fatal report would keep the marks.
    close_database();
    if (open_database(prefix().c_str(), kLogbookAndPrefix) != 0) return 5;
    // Armed after the open, so that the failure falls on the read made by record_first and not on
    // one made while opening.
    host_fail_nth(HostCall::Read, 1);
    std::vector<char> r = testing::contact("", "", "");
    static_cast<void>(record_first(kLogbook, 2, r.data()));
    return 6;
  });
  EXPECT_EQ(end.exit_status, 1) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kClear);
  EXPECT_EQ(prefix_mark(), 0);
  EXPECT_EQ(count_contacts(), 3);
}

// A report handler that writes what it receives, and nothing else reaches the output.
void write_report(const EngineReport& report) {
  // Writes one report as [code|message|file|advice]. A report about no file has a null pointer
  // there, which must not reach %s, so a dash takes its place.
  std::fprintf(stderr, "[%d|%s|%s|%s]", static_cast<int>(report.code), report.message,
               report.file == nullptr ? "-" : report.file, file_state_advice(report.state));
  std::fflush(stderr);
}

TEST_F(Lifecycle, AReportHandlerReceivesEveryReportAndNothingGoesToTheOutput) {
  {
    // x02 left marked by a program that ended without closing it.
    std::vector<std::uint8_t> x02 = testing::read_file(file("LOGBOOK.x02"));
    // This is the low byte of the mark that marks() reads. x01 keeps its 0, so it is opened before
    // x02 is refused and has to be closed again.
    x02[16] = 1;
    testing::write_file(file("LOGBOOK.x02"), x02);
  }
  const ChildEnd end = testing::run_child([&] {
    set_report_handler(write_report);
    // report_error takes the code to report from errno.
    errno = NOT_FOUND;
    report_error();  // not fatal: the handler returns here
    static_cast<void>(open_database(prefix().c_str(), kLogbookOnly));
    return 0;
  });
  EXPECT_EQ(end.exit_status, 1);
  // The whole output is compared, so any line of the engine's own beside the two reports would
  // fail this. The exit status of 1 shows that the process ends after a fatal report even when the
  // handler returns.
  EXPECT_EQ(end.out, "[1|Record not found|-|][7|Index corrupted|" + prefix() +
                         "LOGBOOK.x02|left open by a program that ended without closing it; run "
                         "`logbook repair`]");
  // x02 is left out because the test set its mark itself.
  EXPECT_EQ(marks({"LOGBOOK.x01", "LOGBOOK.x03", "LOGBOOK.x04"}), (std::vector<int>{0, 0, 0}));
}

// Starts a normal exit while a fatal report is still under way, so the closing that belongs to a
// normal exit is reached with a changed file in a failed state.
void exit_from_handler(const EngineReport&) {
  std::exit(0);
}

TEST_F(Lifecycle, AnExitCalledDuringAFatalReportClosesNothingOfAChangedFile) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 3;
    if (add_contacts(2) != 0) return 4;
    set_report_handler(exit_from_handler);
    host_fail_nth(HostCall::Write, 1);
    static_cast<void>(add_contacts(1));
    return 5;
  });
  // The 0 is the handler's own exit status; a fatal report that ran to its end would give 1.
  EXPECT_EQ(end.exit_status, 0) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kMarked);
  // A close at exit, as in the first test, would have raised the limit above 1 and cleared the
  // marks. The old header and the set marks show that it was held back.
  EXPECT_EQ(logbook_limit(), 1);
}

// A type of its own, so that the catch clauses below take nothing but what the handler threw.
struct HandlerThrew {};

void throw_from_handler(const EngineReport&) {
  throw HandlerThrew{};
}

TEST_F(Lifecycle, AReportHandlerThatThrowsEndsTheProcessAfterAFatalReport) {
  const ChildEnd end = testing::run_child([&] {
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 3;
    if (add_contacts(2) != 0) return 4;
    set_report_handler(throw_from_handler);
    errno = NOT_FOUND;
    try {
      report_error();  // not fatal: what the handler throws reaches the caller
      return 5;
    } catch (const HandlerThrew&) {
    }
    // The same handler now throws out of a fatal report. Status 6 would mean that the exception
    // reached the caller and 7 that the add returned; the expected 1 means that the process ended
    // first.
    host_fail_nth(HostCall::Write, 1);
    try {
      static_cast<void>(add_contacts(1));
    } catch (const HandlerThrew&) {
      return 6;  // the engine must not be used after a fatal report
    }
    return 7;
  });
  EXPECT_EQ(end.exit_status, 1) << testing::describe(end);
  EXPECT_EQ(logbook_marks(), kMarked) << "a changed file keeps its marks for repair";
}

// One way to spoil a fresh log and what the refused open must then print. The damage is a plain
// function pointer, so it gets all it needs from the folder passed to it.
struct RefusedOpen {
  const char* what;
  void (*damage)(const testing::TempDir& dir);
  const char* line;     // the line on standard error, after the file's path
  const char* file;     // the file named
  const char* message;  // on the status line
};

void mark_x01(const testing::TempDir& dir) {
  std::vector<std::uint8_t> b = testing::read_file(dir.file("LOGBOOK.x01"));
  b[16] = 1;
  testing::write_file(dir.file("LOGBOOK.x01"), b);
}
void damage_x01(const testing::TempDir& dir) {
  std::vector<std::uint8_t> b = testing::read_file(dir.file("LOGBOOK.x01"));
  b[6] = 99;  // max_keys that does not fit key_len
  testing::write_file(dir.file("LOGBOOK.x01"), b);
}
void remove_x03(const testing::TempDir& dir) {
  unlink(dir.file("LOGBOOK.x03").c_str());
}
void remove_logbook_data(const testing::TempDir& dir) {
  unlink(dir.file("LOGBOOK.dat").c_str());
}
// Changes nothing on disk: it arms a failure in the calling process, so it works only when called
// in the process that then opens the log.
void refuse_locks(const testing::TempDir&) {
  host_fail_nth(HostCall::Lock, 1);
}
// The old file has to go first, since mkfifo fails on a name that exists. The folder case below
// does the same for mkdir.
void fifo_for_x02(const testing::TempDir& dir) {
  unlink(dir.file("LOGBOOK.x02").c_str());
  mkfifo(dir.file("LOGBOOK.x02").c_str(), 0666);
}
void folder_for_logbook_data(const testing::TempDir& dir) {
  unlink(dir.file("LOGBOOK.dat").c_str());
  mkdir(dir.file("LOGBOOK.dat").c_str(), 0777);
}

TEST_F(Lifecycle, ARefusedOpenSaysWhichCaseItIsBeforeTheReport) {
  // The message follows the kind of file: trouble with LOGBOOK.dat is a disk error, trouble with
  // an index is index corruption.
  const RefusedOpen cases[] = {
      {"left open", mark_x01,
       ": left open by a program that ended without closing it; run `logbook repair`\n",
       "LOGBOOK.x01", "Index corrupted"},
      {"damaged", damage_x01, ": damaged; run `logbook check`, then `logbook repair`\n",
       "LOGBOOK.x01", "Index corrupted"},
      {"index missing", remove_x03,
       ": does not exist; `logbook repair` makes it from the data file\n", "LOGBOOK.x03",
       "Index corrupted"},
      {"log missing", remove_logbook_data, ": does not exist; `mklogbook` makes an empty log\n",
       "LOGBOOK.dat", "Disk i/o error"},
      {"locks refused", refuse_locks,
       ": the file system refuses file locks; keep the log on a local disk\n", "LOGBOOK.x01",
       "Index corrupted"},
      {"index a FIFO", fifo_for_x02,
       ": a FIFO, not a regular file; move it out of the log's folder and put the log's own "
       "file there\n",
       "LOGBOOK.x02", "Index corrupted"},
      {"log a folder", folder_for_logbook_data,
       ": a folder, not a regular file; move it out of the log's folder and put the log's own "
       "file there\n",
       "LOGBOOK.dat", "Disk i/o error"},
  };
  for (const RefusedOpen& c : cases) {
    // A new folder for each case, so that the damage of one does not reach the next.
    testing::TempDir dir;
    testing::create_files(dir.path() + "/", {kLogbook});
    const std::string path = dir.path() + "/" + c.file;
    const ChildEnd end = testing::run_child([&] {
      // Runs in the child because refuse_locks acts on the process and not on the folder. The
      // armed failure also ends with the child.
      c.damage(dir);
      static_cast<void>(open_database((dir.path() + "/").c_str(), kLogbookOnly));
      return 0;
    });
    EXPECT_EQ(end.exit_status, 1) << c.what;
    // The line already ends in a newline, so the second one leaves an empty line before the
    // report, which starts with the path again.
    const std::string expected = path + c.line + "\n" + path;
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the expected text.
    EXPECT_EQ(end.out.rfind(expected, 0), 0u) << c.what << ": " << end.out;
    EXPECT_TRUE(testing::shows_on_status_line(end.out, c.message)) << c.what << ": " << end.out;
  }
}

TEST_F(Lifecycle, AnIndexHeldByARunningProgramIsNamedAsSuchAndMklogbookLeavesTheLogAlone) {
  // Two pipes keep the processes in step: the holder says on the first that the log is open, and
  // waits on the second until the test has finished looking.
  testing::Pipe opened;
  testing::Pipe finish;
  const testing::Child holder = testing::start_child([&] {
    // Each side closes the ends it does not use. A read reports the end of a pipe only when no
    // write end is left, so a spare copy would leave one side waiting forever if the other died.
    opened.close_read();
    finish.close_write();
    if (open_database(prefix().c_str(), kLogbookOnly) != 0) return 3;
    if (add_contacts(3) != 0) return 4;
    opened.put('o');
    if (finish.get() < 0) return 5;
    if (record_add(kLogbook, testing::contact("261224", "12:00:00", "VK2ABC").data()) != 0) {
      return 6;
    }
    close_database();
    return 0;
  });
  opened.close_write();
  finish.close_read();
  ASSERT_EQ(opened.get(), 'o');

  const ChildEnd second = testing::run_child([&] {
    static_cast<void>(open_database(prefix().c_str(), kLogbookOnly));
    return 0;
  });
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.out.rfind(prefix() + "LOGBOOK.x01: open in another program; close the log there "
                                        "first\n",
                             0),
            0u)
      << second.out;

  // The holder is waiting on its pipe and writes nothing, so any difference found later comes from
  // mklogbook.
  std::vector<std::vector<std::uint8_t>> before;
  for (const char* name :
       {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    before.push_back(testing::read_file(file(name)));
  }
  testing::ProgramRun run;
  run.path = LOGBOOK_MKLOGBOOK_PATH;
  run.dir = dir_.path();
  const testing::ProgramResult builder = testing::run_program(run);
  EXPECT_EQ(builder.exit_status, 1);
  EXPECT_EQ(builder.out, "");
  EXPECT_EQ(builder.err, "mklogbook: LOGBOOK is open in another program; nothing was changed\n");
  // Bytes are matched by position, so this list must keep the order of the one that filled before.
  std::size_t i = 0;
  for (const char* name :
       {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    EXPECT_EQ(testing::read_file(file(name)), before[i++]) << name;
  }

  // Must follow the comparison: once released, the holder adds a contact and closes, which changes
  // the files.
  finish.put('f');
  const ChildEnd end = testing::finish_child(holder);
  ASSERT_EQ(end.exit_status, 0) << testing::describe(end);
  // Three contacts from before the refused programs ran and one added after them.
  EXPECT_EQ(count_contacts(), 4) << "every contact of the program that held the log is there";
}

}  // namespace
}  // namespace logbook
