// `logbook export` on a real log: a header, then every contact in calendar order with
// only the fields that hold a value, the days --from and --to keep, no file written
// over, and no file at all, whole or part, from an export that fails.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adif_reader.h"
#include "support/run_program.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Adds three contacts out of calendar order, 2026, then 1999, then 2001, so an export that
// followed the order of entry would fail the tests. The years also lie on both sides of 2000,
// where comparing the last two digits would put 99 after 01 and 26.
void build_export_log(const std::string& dir) {
  build_log(dir);
  // The elements spell out their type because a range-for over a braced list needs one type it can
  // deduce for them all.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{
            "add",     "DL1ABC", "--date",    "2026-12-22", "--time", "09:15", "--band", "20m",
            "--mode",  "SSB",    "--submode", "USB",        "--sent", "59",    "--rcvd", "57",
            "--power", "100",    "--comment", "tnx QSO",    "--end",  "09:20", "--qsl",  "Y"},
        std::vector<std::string>{"add", "G4XYZ", "--date", "1999-12-31", "--time", "23:59:30",
                                 "--band", "70cm", "--mode", "FT4"},
        std::vector<std::string>{"add", "JA1XYZ", "--date", "2001-01-01", "--time", "00:00"}}) {
    const ProgramResult r = run_logbook(dir, args);
    // ASSERT returns from the function it stands in, which must therefore be void. It ends this
    // helper only; the calling test goes on.
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
}

TEST(Export, AHeaderAndEveryContactInCalendarOrderWithTheFieldsThatHoldAValue) {
  TempDir dir;
  build_export_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"export"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The count goes to standard error, so standard output holds nothing but the ADIF text and can
  // be piped on.
  EXPECT_EQ(r.err, "logbook: exported 3 contacts\n");
  const std::vector<std::string> lines = lines_of(r.out);
  // Two header lines and three contacts. It is an ASSERT because the lines are indexed below.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(lines[0].starts_with("Exported by logbook ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("<ADIF_VER:5>3.1.8 <PROGRAMID:7>LOGBOOK <PROGRAMVERSION:"))
      << lines[1];
  // The contact was added with the mode FT4 alone and comes out as MODE MFSK with SUBMODE FT4. The
  // number in each tag is the length of its value, as in 5 for G4XYZ.
  EXPECT_EQ(lines[2],
            "<QSO_DATE:8>19991231 <TIME_ON:6>235930 <CALL:5>G4XYZ <BAND:4>70cm <MODE:4>MFSK "
            "<SUBMODE:3>FT4 <EOR>");
  // Only the call, day and time were given, so no empty tags may appear for the rest.
  EXPECT_EQ(lines[3], "<QSO_DATE:8>20010101 <TIME_ON:6>000000 <CALL:6>JA1XYZ <EOR>");
  // The end time has four digits, since the log keeps it to the minute, while TIME_ON has six.
  EXPECT_EQ(lines[4],
            "<QSO_DATE:8>20261222 <TIME_ON:6>091500 <TIME_OFF:4>0920 <CALL:6>DL1ABC "
            "<RST_SENT:2>59 <RST_RCVD:2>57 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <TX_PWR:3>100 "
            "<COMMENT:7>tnx QSO <QSL_RCVD:1>Y <EOR>");
  // Reads the text back with the program's own reader, which would report a wrong length as a
  // problem.
  const AdifFile read = adif_read(r.out);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.records.size(), 3u);
}

TEST(Export, FromAndToKeepTheDaysBetweenAcrossTheCentury) {
  TempDir dir;
  build_export_log(dir.path());
  // Runs an export with the given options and joins the calls it finds, each followed by a space,
  // so one string checks both which contacts were kept and their order.
  const auto calls = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string found;
    for (const AdifRecord& record : adif_read(r.out).records) {
      found += std::string(adif_find(record.fields, "CALL")->value) + " ";
    }
    return found;
  };
  // From 2000 on, 2001 and 2026 stay and 1999 drops out.
  EXPECT_EQ(calls({"--from", "2000-01-01"}), "JA1XYZ DL1ABC ");
  EXPECT_EQ(calls({"--to", "2000-12-31"}), "G4XYZ ");
  // Both limits are days that hold a contact, so this shows that each limit is itself included.
  EXPECT_EQ(calls({"--from", "1999-12-31", "--to", "2001-01-01"}), "G4XYZ JA1XYZ ");
  // A range without contacts is no failure: the lambda still expects status 0.
  EXPECT_EQ(calls({"--from", "2026-12-23"}), "");
  // A thirteenth month is a usage error, hence 2 and not 1.
  EXPECT_EQ(run_logbook(dir.path(), {"export", "--from", "1999-13-01"}).exit_status, 2);
}

TEST(Export, AFileIsWrittenNewAndNeverOver) {
  TempDir dir;
  build_export_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"export", "june.adi"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Kept so that the file can be compared byte for byte after the second export is refused.
  const std::vector<std::uint8_t> written = read_file(dir.file("june.adi"));
  EXPECT_EQ(adif_read(std::string(written.begin(), written.end())).records.size(), 3u);
  const ProgramResult again = run_logbook(dir.path(), {"export", "june.adi"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_TRUE(again.err.starts_with("logbook: cannot write june.adi: File exists")) << again.err;
  EXPECT_EQ(read_file(dir.file("june.adi")), written);
}

// The names in a folder other than the log's own files.
std::vector<std::string> other_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder_bytes(dir)) {
    if (!name.starts_with("LOGBOOK.")) names.push_back(name);
  }
  return names;
}

// Each case breaks the export in a different way in the same folder, which must then be as clean
// as before; a file left by one case would fail the next ones too.
TEST(Export, AFailedExportLeavesNoFileAndARetryWritesIt) {
  struct Case {
    const char* what;
    const char* shell;  // run by sh in the log's folder; $LOGBOOK is the program
    const char* err;    // the start of the failing run's standard error
  };
  // exec puts the program in the shell's place, so the status and standard error are its own. The
  // signal case has to run it in the background: it polls the open files until one is listed as
  // deleted or with part in its name, so the signal comes once the output is open, and wait then
  // passes on the program's status.
  const Case cases[] = {
      {"no log", "mkdir -p empty && cd empty && exec \"$LOGBOOK\" export ../out.adi",
       "logbook: no log here; `logbook init` makes one"},
      {"a read failing half way", "LOGBOOK_FAULTS=read:40 exec \"$LOGBOOK\" export out.adi",
       "logbook: LOGBOOK.x01: Disk i/o error"},
      {"the file-size limit", "ulimit -f 64 && exec \"$LOGBOOK\" export out.adi",
       "logbook: cannot write out.adi: File too large"},
      {"SIGTERM half way",
       "\"$LOGBOOK\" export out.adi & pid=$!\n"
       "until ls -l /proc/$pid/fd 2>/dev/null | grep -q 'deleted\\|part'; do :; done\n"
       "kill -TERM $pid; wait $pid",
       "logbook: stopped by a signal after "},
  };
  TempDir dir;
  // The log is large so that the read fault, the size limit and the signal strike while the export
  // is still under way.
  build_large_log(dir.path(), 20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    run.path = "/bin/sh";
    run.dir = dir.path();
    run.args = {"-c", c.shell};
    run.env = {{"LOGBOOK", LOGBOOK_TOOL_PATH}};
    const ProgramResult failed = run_program(run);
    EXPECT_EQ(failed.exit_status, 1) << failed.err;
    EXPECT_TRUE(failed.err.starts_with(c.err)) << failed.err;
    // The first case makes this folder. Removing it is harmless in the others, as remove returns
    // false for a path that does not exist.
    std::filesystem::remove(dir.file("empty"));
    EXPECT_EQ(other_files(dir.path()), std::vector<std::string>{});
    // The failed export must also leave the log itself sound and closed.
    const ProgramResult check = run_logbook(dir.path(), {"check"});
    EXPECT_EQ(check.exit_status, 0) << check.out;
  }
  // Run after all the failures, on the same name, to show that nothing they left stands in the
  // way.
  const ProgramResult retry = run_logbook(dir.path(), {"export", "out.adi"});
  EXPECT_EQ(retry.exit_status, 0) << retry.err;
  EXPECT_EQ(other_files(dir.path()), std::vector<std::string>{"out.adi"});
}

TEST(Export, ABusyLogOrAFolderThatCannotBeWrittenLeavesNoFile) {
  TempDir dir;
  build_export_log(dir.path());
  {
    // Holds the log while the export runs with no waiting time; the block ends the hold before the
    // second half needs the log.
    const LogHolder holder(dir.path());
    ASSERT_TRUE(holder.opened());
    const ProgramResult busy = run_logbook(dir.path(), {"export", "--wait", "0", "out.adi"});
    EXPECT_EQ(busy.exit_status, 1);
    EXPECT_FALSE(file_exists(dir.file("out.adi"))) << busy.err;
  }
  TempDir bin;
  // Root is not stopped by permission bits, so the refusal can only be seen when the program runs
  // as an ordinary user, from a copy that user can reach.
  const std::string program = unprivileged_copy(bin.path(), LOGBOOK_TOOL_PATH);
  TempDir out;
  ASSERT_EQ(chmod(out.path().c_str(), 0555), 0);
  // The other user must be able to open the log. Otherwise the export would fail there, and not at
  // the folder it writes to.
  for (const char* name :
       {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ProgramRun run;
  run.path = program;
  run.dir = dir.path();
  run.args = {"export", out.file("out.adi")};
  run.unprivileged = true;
  const ProgramResult refused = run_program(run);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "logbook: cannot write " + out.file("out.adi") + ": Permission denied\n");
  EXPECT_EQ(other_files(out.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace logbook::testing
