// Only regular files hold a log: a FIFO, a device or a folder standing under the name
// of one of its files is refused at once by every command, named with what it is, and
// left as it was.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

namespace fs = std::filesystem;

// The label tells the cases apart in failure messages, while kind is matched against the program's
// output; the two device cases share one kind. The lambdas capture nothing, which lets them
// convert to the plain function pointer put.
struct Intruder {
  const char* label;
  void (*put)(const std::string& path);
  const char* kind;  // as the messages name it
};

// A FIFO without a writer blocks whoever opens it for reading, /dev/zero never ends and /dev/null
// ends at once, so a command that simply read the file would hang or be misled. Both devices stand
// behind symbolic links, yet the expected kind is that of the target.
const Intruder kIntruders[] = {
    {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, "a FIFO"},
    {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
     "a character device"},
    {"/dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
     "a character device"},
    {"folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
};

// A whole database (the log and the prefix tables) whose file name is replaced.
void build_with_intruder(const TempDir& dir, const std::string& name, const Intruder& intruder) {
  build_contacts_log(dir.path());
  const ProgramResult init = run_logbook(dir.path(), {"init"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  // The old file has to go first, since mkfifo and create_symlink both fail on a name that is
  // taken.
  fs::remove(dir.file(name));
  intruder.put(dir.file(name));
}

// The names in the folder, to show that nothing was made or removed.
std::vector<std::string> entries(const TempDir& dir) {
  // Only names are gathered, because reading the contents would hang on the FIFO and never end on
  // /dev/zero. They are sorted since directory_iterator promises no order.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes through run_program to set the time limit. Callers test timed_out on its own, so that a
// command that hung is told apart from one that failed.
ProgramResult run_briefly(const TempDir& dir, const std::string& command) {
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir.path();
  run.args = {command};
  run.timeout_seconds = 30;  // a command that waits on the file fails instead of hanging
  return run_program(run);
}

TEST(RegularFiles, EveryCommandRefusesAFileThatIsNotRegularAtOnceAndNamesIt) {
  for (const char* name : {"LOGBOOK.dat", "LOGBOOK.x01", "PREFIX.dat"}) {
    for (const Intruder& intruder : kIntruders) {
      // A fresh folder for each of the twelve pairs of file and intruder, so that no case sees
      // what another left.
      TempDir dir;
      build_with_intruder(dir, name, intruder);
      // Taken with the intruder already in place and compared after check, repair and init have
      // run, so a backup or a replacement file made by one of them would show as a new name.
      const std::vector<std::string> before = entries(dir);
      // For a FIFO in place of the log this gives "LOGBOOK.dat is a FIFO, not a regular file",
      // which repair and init print within their refusal. The report of check puts a colon after
      // the name instead.
      const std::string what = std::string(name) + " is " + intruder.kind + ", not a regular file";
      const std::string where = std::string(name) + " " + intruder.label;

      const ProgramResult check = run_briefly(dir, "check");
      EXPECT_FALSE(check.timed_out) << where;
      EXPECT_EQ(check.exit_status, 1) << where;
      // This must stop the test when it fails: back() is called on the lines of this output below,
      // and on an empty vector that is undefined.
      ASSERT_FALSE(check.out.empty()) << where << ": " << check.err;
      EXPECT_NE(check.out.find(std::string(name) + ": " + intruder.kind + ", not a regular file"),
                std::string::npos)
          << where << "\n"
          << check.out;
      // Only an index gets this second, indented line in the report, so the data files skip the
      // test for it.
      if (std::string(name).ends_with(".x01")) {
        EXPECT_NE(check.out.find("\n  LOGBOOK.x01: not a regular file; not checked\n"),
                  std::string::npos)
            << check.out;
      }
      EXPECT_EQ(lines_of(check.out).back(),
                "A file of LOGBOOK is not a regular file; move it out of the folder, then run "
                "`logbook check` again.")
          << where;

      // Unlike check, which reports on standard output, these two print nothing there and give
      // their refusal on standard error.
      for (const char* command : {"repair", "init"}) {
        const ProgramResult r = run_briefly(dir, command);
        EXPECT_FALSE(r.timed_out) << where << " " << command;
        EXPECT_EQ(r.exit_status, 1) << where << " " << command;
        EXPECT_EQ(r.out, "") << where << " " << command;
        EXPECT_EQ(r.err, "logbook: " + what + "; move it out of the folder, then run `logbook " +
                             command + "` again (nothing was changed)\n")
            << where;
      }
      EXPECT_EQ(entries(dir), before) << where << ": no backup, no file beside another";

      const ProgramResult list = run_briefly(dir, "list");
      EXPECT_FALSE(list.timed_out) << where;
      // rfind with position 0 can match only at the start, so this asks whether the name begins
      // with LOGBOOK. PREFIX.dat goes to the other branch, where list has to succeed.
      if (std::string(name).rfind("LOGBOOK", 0) == 0) {
        EXPECT_EQ(list.exit_status, 1) << where;
        EXPECT_NE(list.err.find(std::string(name) + ": "), std::string::npos) << list.err;
        EXPECT_NE(list.err.find(std::string("(") + intruder.kind + ", not a regular file; "),
                  std::string::npos)
            << where << "\n"
            << list.err;
      } else {
        EXPECT_EQ(list.exit_status, 0) << where << ": list needs no prefix table\n" << list.err;
      }
    }
  }
}

TEST(RegularFiles, RepairRefusesWhatItWouldWriteIntoWhenItIsNotRegular) {
  TempDir dir;
  build_contacts_log(dir.path());
  damage_log(dir.path());
  // The log itself is made of regular files here; only the name repair uses for rejected records
  // is taken. Opening a FIFO for writing blocks until someone reads it, hence the test for a
  // timeout.
  ASSERT_EQ(mkfifo(dir.file("repair-rejects.txt").c_str(), 0666), 0);
  const ProgramResult r = run_briefly(dir, "repair");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "logbook: repair-rejects.txt is a FIFO, not a regular file; move it out of the "
            "folder, then run `logbook repair` again (nothing was changed)\n");
  fs::remove(dir.file("repair-rejects.txt"));
  // With the FIFO gone the same folder is repaired, which shows that it was the only obstacle and
  // that the refusal did no harm.
  const ProgramResult again = run_briefly(dir, "repair");
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
}

TEST(RegularFiles, ALinkToARegularFileIsTheFileItself) {
  TempDir dir;
  build_contacts_log(dir.path());
  fs::rename(dir.file("LOGBOOK.x02"), dir.file("kept-x02"));
  // The relative target is looked up from the folder of the link, so it finds the renamed index
  // beside it. This is the counterpart of the linked devices above: what counts is the file a link
  // leads to, not the link.
  fs::create_symlink("kept-x02", dir.file("LOGBOOK.x02"));
  const ProgramResult check = run_briefly(dir, "check");
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_EQ(run_briefly(dir, "list").exit_status, 0);
}

}  // namespace
}  // namespace logbook::testing
