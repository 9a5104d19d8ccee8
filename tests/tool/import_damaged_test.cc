// `logbook import` of files that are damaged or hostile, or that come through a pipe: a
// wrong length costs no contact and makes the import fail with where it is, a value made
// to look like a record never becomes one through a side file, and side files of an
// input that is no file in a folder go to the log's folder.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// The temporary stream closes at the end of the statement, so the file is complete before a
// program reads it. Binary mode keeps the bytes as given, which the lengths in the tags depend on.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// count records, each its own call, a minute apart; record `damaged` (from 1) holds
// <COMMENT:LEN>hello with the length given.
std::string records(int count, int damaged, const std::string& len) {
  std::string adif = "made for a test\n<EOH>\n";
  for (int i = 1; i <= count; ++i) {
    // The clock wraps after a day: records 1 and 1441 both get 0001. They remain different
    // contacts because each has its own call.
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d", i / 60 % 24, i % 60);
    const std::string call = "K" + std::to_string(i);
    adif += "<CALL:" + std::to_string(call.size()) + ">" + call +
            "<QSO_DATE:8>20240101<TIME_ON:4>" + time;
    // Counting starts at 1, so passing 0 for damaged gives a file without a fault.
    if (i == damaged) adif += "<COMMENT:" + len + ">hello";
    adif += "<EOR>\n";
  }
  return adif;
}

// One length runs past the end of the file, the other ends inside it. The fault is in record 32 of
// 50, and the import must store all 50 yet still exit with 1.
TEST(ImportDamaged, AWrongLengthCostsNoContactAndFailsTheImportWithWhereItIs) {
  // The huge length swallows the 18 records after number 32. With 600, 11 bytes go to hello, <EOR>
  // and the newline; the other 589 cover 11 whole records of 52 bytes and a part of the next,
  // which is read on as usual.
  const struct {
    const char* len;
    const char* refound;
  } cases[] = {
      {"999999999", "; 18 records re-found in what the length took in"},
      {"600", "; 11 records re-found in what the length took in"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    build_log(dir.path());
    write_text(dir.file("june.adi"), records(50, 32, c.len));
    const ProgramResult r = run_logbook(dir.path(), {"import", "june.adi"});
    EXPECT_EQ(r.exit_status, 1) << c.len;
    EXPECT_NE(r.out.find("Read: 50 records from june.adi\nStored: 50\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Records may be missing: 1 of the problems may have cost records; see "
                         "the problems file\n"),
              std::string::npos)
        << r.out;
    const std::string problems = text_of(dir.file("june.problems.txt"));
    EXPECT_NE(problems.find("line 34, byte "), std::string::npos) << problems;
    EXPECT_NE(problems.find("<COMMENT:" + std::string(c.len) + ">; the value taken up to <EOR>, " +
                            "read on from there" + c.refound + "\n"),
              std::string::npos)
        << problems;
    // 50 contacts and the line of column names.
    EXPECT_EQ(lines_of(run_logbook(dir.path(), {"list", "--format", "csv"}).out).size(), 51u);
  }
}

// The same complete record is hidden in two values: as a CALL, which gets its record rejected, and
// as a TX_PWR, which is left out of a contact that is stored. So both kinds of side file come to
// hold it.
TEST(ImportDamaged, AValueMadeToReadAsARecordNeverBecomesOneThroughASideFile) {
  const std::string hostile = "<CALL:5>ZZ9ZZ<QSO_DATE:8>20200101<TIME_ON:4>1200<EOR>";
  // The exact length makes the whole text, with its <EOR>, one value; a shorter one would let the
  // inner tags be read as fields.
  const std::string len = std::to_string(hostile.size());
  TempDir dir;
  build_log(dir.path());
  write_text(dir.file("june.adi"),
             "<CALL:" + len + ">" + hostile + "<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\n" +
                 "<CALL:5>K1ABC<QSO_DATE:8>20240101<TIME_ON:4>1300<TX_PWR:" + len + ">" + hostile +
                 "<EOR>\n");
  const ProgramResult first = run_logbook(dir.path(), {"import", "june.adi"});
  EXPECT_NE(first.out.find("Stored: 1 (1 of them with a change: TX_PWR 1)\n"), std::string::npos)
      << first.out;
  // Every line between records is free of '<'.
  for (const char* side : {"june.rejected.adi", "june.changed.adi"}) {
    const std::string text = text_of(dir.file(side));
    // The lines that give reasons quote values. A '<' in one of them could start a tag when the
    // side file is read as ADIF.
    for (const std::string& line : lines_of(text)) {
      if (line.rfind("Rejected: ", 0) == 0 || line.rfind("Changed: ", 0) == 0) {
        EXPECT_EQ(line.find('<'), std::string::npos) << line;
      }
    }
    // Feeds the side file back in, the step where a hidden record could turn into a contact. The
    // log is looked at only after both files have been imported.
    ASSERT_EQ(run_logbook(dir.path(), {"import", side}).exit_status, 1) << side;
  }
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--format", "csv"}).out.find("ZZ9ZZ"),
            std::string::npos);
  // The column names and K1ABC: importing the changed record again has not added a second copy.
  EXPECT_EQ(lines_of(run_logbook(dir.path(), {"list", "--format", "csv"}).out).size(), 2u);
}

// A pipe cannot be read twice and has no folder of its own to write beside. The input is 3000 good
// records and one with an empty CALL, so that there is a rejected file to place.
TEST(ImportDamaged, AnInputThroughAPipeIsReadWholeWithItsSideFilesInTheLogsFolder) {
  TempDir dir;
  build_log(dir.path());
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir.path();
  run.args = {"import", "/dev/stdin"};
  run.input = records(3000, 0, "") + "<CALL:0><QSO_DATE:8>20240101<EOR>\n";
  const ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Read: 3001 records from /dev/stdin\nStored: 3000\n"), std::string::npos)
      << r.out;
  // The side file takes its name from the last part of the input's path, so /dev/stdin gives
  // stdin.rejected.adi.
  EXPECT_NE(r.out.find("Side files in the log's folder " + dir.path() +
                       ", as they cannot go beside /dev/stdin (not a regular file)\n"
                       "Rejected records: " +
                       dir.file("stdin.rejected.adi") + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(text_of(dir.file("stdin.rejected.adi")).find("Rejected: CALL is missing\n"),
            std::string::npos);

  // A regular file under /dev (as /dev/stdin is when it is a file) keeps nothing there.
  if (!std::filesystem::is_directory("/dev/shm")) return;
  // The process number keeps test runs at the same time from sharing a file.
  const std::string shm = "/dev/shm/logbook-import-test-" + std::to_string(getpid()) + ".adi";
  write_text(shm, "<CALL:0><QSO_DATE:8>20240101<EOR>\n");
  const ProgramResult in_dev = run_logbook(dir.path(), {"import", shm});
  // Removed before the checks, so that the file does not stay behind in a shared folder whatever
  // they find.
  std::filesystem::remove(shm);
  EXPECT_EQ(in_dev.exit_status, 0) << in_dev.err;
  EXPECT_NE(in_dev.out.find(", as they cannot go beside " + shm + " (a system folder)\n"),
            std::string::npos)
      << in_dev.out;
  EXPECT_TRUE(
      file_exists(dir.file("logbook-import-test-" + std::to_string(getpid()) + ".rejected.adi")));
}

// The input alternates between good and rejected records, so the rejected file is being written
// when the signal comes. Its content must then agree with the count in the summary.
TEST(ImportDamaged, ASignalLeavesEverySideFileWholeWithTheRecordsTheSummaryCounts) {
  constexpr int kRecords = 20000;
  TempDir dir;
  build_log(dir.path());
  std::string adif;
  for (int i = 0; i < kRecords; ++i) {
    char time[16];
    // One second per record: the last, 19999, gets 053319, so the times stay within the day and do
    // not repeat.
    std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600, i / 60 % 60, i % 60);
    // Every other record has no call and is rejected.
    const std::string call = i % 2 == 0 ? "K" + std::to_string(i) : "";
    adif += "<CALL:" + std::to_string(call.size()) + ">" + call +
            "<QSO_DATE:8>20240101<TIME_ON:6>" + time + "<EOR>\n";
  }
  write_text(dir.file("big.adi"), adif);
  const ProgramResult stopped = import_stopped_by(dir.path(), "big.adi", SIGINT);
  EXPECT_EQ(stopped.exit_status, 1) << stopped.err;
  int rejected = 0;
  const std::size_t at = stopped.out.find("\nRejected: ");
  ASSERT_NE(at, std::string::npos) << stopped.out;
  // The count is read from the summary because where the signal strikes differs from run to run.
  ASSERT_EQ(std::sscanf(stopped.out.c_str() + at, "\nRejected: %d", &rejected), 1);
  EXPECT_GT(rejected, 0);
  const std::string text = text_of(dir.file("big.rejected.adi"));
  int reasons = 0;
  // Adds 1 for each line that starts with the reason, as the comparison is a bool.
  for (const std::string& line : lines_of(text)) reasons += line.rfind("Rejected: ", 0) == 0;
  EXPECT_EQ(reasons, rejected);
  // The last record must be complete, not cut off where the signal came.
  EXPECT_EQ(text.substr(text.size() - 6), "<EOR>\n");
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

}  // namespace
}  // namespace logbook::testing
