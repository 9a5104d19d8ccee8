// `logbook export` on a real log: a header, then every contact in calendar order with
// only the fields that hold a value, the days --from and --to keep, and no file
// written over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adif_reader.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

void build_export_log(const std::string& dir) {
  build_log(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{
            "add",     "DL1ABC", "--date",    "2026-12-22", "--time", "09:15", "--band", "20m",
            "--mode",  "SSB",    "--submode", "USB",        "--sent", "59",    "--rcvd", "57",
            "--power", "100",    "--comment", "tnx QSO",    "--end",  "09:20", "--qsl",  "Y"},
        std::vector<std::string>{"add", "G4XYZ", "--date", "1999-12-31", "--time", "23:59:30",
                                 "--band", "70cm", "--mode", "FT4"},
        std::vector<std::string>{"add", "JA1XYZ", "--date", "2001-01-01", "--time", "00:00"}}) {
    const ProgramResult r = run_logbook(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
}

TEST(Export, AHeaderAndEveryContactInCalendarOrderWithTheFieldsThatHoldAValue) {
  TempDir dir;
  build_export_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"export"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "logbook: exported 3 contacts\n");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(lines[0].starts_with("Exported by logbook ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("<ADIF_VER:5>3.1.8 <PROGRAMID:7>LOGBOOK <PROGRAMVERSION:"))
      << lines[1];
  EXPECT_EQ(lines[2],
            "<QSO_DATE:8>19991231 <TIME_ON:6>235930 <CALL:5>G4XYZ <BAND:4>70cm <MODE:4>MFSK "
            "<SUBMODE:3>FT4 <EOR>");
  EXPECT_EQ(lines[3], "<QSO_DATE:8>20010101 <TIME_ON:6>000000 <CALL:6>JA1XYZ <EOR>");
  EXPECT_EQ(lines[4],
            "<QSO_DATE:8>20261222 <TIME_ON:6>091500 <TIME_OFF:4>0920 <CALL:6>DL1ABC "
            "<RST_SENT:2>59 <RST_RCVD:2>57 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <TX_PWR:3>100 "
            "<COMMENT:7>tnx QSO <QSL_RCVD:1>Y <EOR>");
  const AdifFile read = adif_read(r.out);
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.records.size(), 3u);
}

TEST(Export, FromAndToKeepTheDaysBetweenAcrossTheCentury) {
  TempDir dir;
  build_export_log(dir.path());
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
  EXPECT_EQ(calls({"--from", "2000-01-01"}), "JA1XYZ DL1ABC ");
  EXPECT_EQ(calls({"--to", "2000-12-31"}), "G4XYZ ");
  EXPECT_EQ(calls({"--from", "1999-12-31", "--to", "2001-01-01"}), "G4XYZ JA1XYZ ");
  EXPECT_EQ(calls({"--from", "2026-12-23"}), "");
  EXPECT_EQ(run_logbook(dir.path(), {"export", "--from", "1999-13-01"}).exit_status, 2);
}

TEST(Export, AFileIsWrittenNewAndNeverOver) {
  TempDir dir;
  build_export_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"export", "june.adi"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::uint8_t> written = read_file(dir.file("june.adi"));
  EXPECT_EQ(adif_read(std::string(written.begin(), written.end())).records.size(), 3u);
  const ProgramResult again = run_logbook(dir.path(), {"export", "june.adi"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_TRUE(again.err.starts_with("logbook: cannot write june.adi: File exists")) << again.err;
  EXPECT_EQ(read_file(dir.file("june.adi")), written);
}

}  // namespace
}  // namespace logbook::testing
