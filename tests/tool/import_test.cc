// `logbook import FILE` on a real log: what is stored and how, what is rejected or
// changed and where it goes (files beside the input, never written over), duplicates
// on a second import, and an export that imports back field for field.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / name).string();
}

TEST(Import, StoresWhatItCanRejectsTheRestAndSaysWhereEachWent) {
  TempDir dir;
  build_log(dir.path());
  const std::string input = dir.file("june.adi");
  std::filesystem::copy_file(fixture("import_cases.adi"), input);
  const ProgramResult r = run_logbook(dir.path(), {"import", input});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Read: 5 records from " + input +
                       "\n"
                       "Stored: 3 (2 of them with a change: COMMENT 1, TX_PWR 2)\n"
                       "Duplicates: 0\n"
                       "Rejected: 2 (CALL missing 1, QSO_DATE unusable 1)\n"
                       "Left aside: 1 fields the log does not hold; 0 problems in the file\n"
                       "Rejected records: " +
                       dir.file("june.rejected.adi") +
                       "\nChanged records: " + dir.file("june.changed.adi") + "\n");
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--format", "csv"}).out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "1999-12-31,23:59:00,DL5ABC,,,599,,,,,,Y,\n"
            "2024-03-15,14:25:00,DL2XYZ,20m,LSB,,,,,,05,,a comment that is much longer\n"
            "2024-03-16,10:15:00,DL3ABC,20m,FT8,,,50,,DL,,,\n");
  const std::vector<std::uint8_t> rejected = read_file(dir.file("june.rejected.adi"));
  const std::string rejected_text(rejected.begin(), rejected.end());
  EXPECT_NE(rejected_text.find("Rejected: CALL is missing\n<QSO_DATE:8>20240316"),
            std::string::npos)
      << rejected_text;
  EXPECT_NE(rejected_text.find("outside 1930 to 2029"), std::string::npos) << rejected_text;
  const std::vector<std::uint8_t> changed = read_file(dir.file("june.changed.adi"));
  const std::string changed_text(changed.begin(), changed.end());
  EXPECT_NE(changed_text.find("Changed: TX_PWR: power 100% EFLW is not a number of watts; left "
                              "out\n"),
            std::string::npos)
      << changed_text;
  EXPECT_NE(changed_text.find("Changed: TX_PWR: power 50W stored as 50\n"), std::string::npos);
}

TEST(Import, ASecondImportAddsNothingAndWritesNoFileOverAnEarlierOne) {
  TempDir dir;
  build_log(dir.path());
  const std::string input = dir.file("june.adi");
  std::filesystem::copy_file(fixture("import_cases.adi"), input);
  ASSERT_EQ(run_logbook(dir.path(), {"import", input}).exit_status, 0);
  const std::vector<std::uint8_t> first = read_file(dir.file("june.rejected.adi"));
  const auto log_before = read_file(dir.file("LOGBOOK.dat"));
  const ProgramResult again = run_logbook(dir.path(), {"import", input});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(again.out.find("Stored: 0\nDuplicates: 3 (DL2XYZ 2024-03-15 14:25:00, "),
            std::string::npos)
      << again.out;
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), log_before);
  EXPECT_EQ(read_file(dir.file("june.rejected.adi")), first);
  EXPECT_TRUE(file_exists(dir.file("june.rejected-2.adi")));
  EXPECT_FALSE(file_exists(dir.file("june.changed-2.adi"))) << "nothing was changed";
}

TEST(Import, AnExportImportsBackIntoAnEmptyLogFieldForField) {
  TempDir dir;
  build_log(dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{
            "add",       "DL1ABC",  "--date", "2026-12-22", "--time",
            "09:15:30",  "--band",  "2190m",  "--mode",     "MFSK",
            "--submode", "FT4",     "--sent", "-10",        "--rcvd",
            "+05",       "--power", "1500",   "--comment",  "exactly thirty characters here",
            "--end",     "09:20",   "--qsl",  "R"},
        std::vector<std::string>{"add", "W1AW/4", "--date", "1930-01-01", "--time", "00:00",
                                 "--band", "submm", "--mode", "CW"}}) {
    ASSERT_EQ(run_logbook(dir.path(), args).exit_status, 0);
  }
  ASSERT_EQ(run_logbook(dir.path(), {"export", "all.adi"}).exit_status, 0);
  TempDir other;
  build_log(other.path());
  const ProgramResult r = run_logbook(other.path(), {"import", dir.file("all.adi")});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Stored: 2\n"), std::string::npos) << r.out;
  // The same records, byte for byte; the import stores them in calendar order.
  const auto records = [](const std::vector<std::uint8_t>& data) {
    std::vector<std::string> all;
    for (std::size_t at = 10; at + 98 <= data.size(); at += 98) {
      all.emplace_back(data.begin() + static_cast<long>(at),
                       data.begin() + static_cast<long>(at + 98));
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  EXPECT_EQ(records(read_file(other.file("LOGBOOK.dat"))),
            records(read_file(dir.file("LOGBOOK.dat"))));
}

TEST(Import, AFileThatCannotBeReadIsAFailure) {
  TempDir dir;
  build_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"import", dir.file("missing.adi")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "logbook: cannot read " + dir.file("missing.adi") + ": No such file or directory\n");
}

}  // namespace
}  // namespace logbook::testing
