// `logbook repair` on real folders: what it prints, the backup it makes, check's
// verdict on the result, and its refusal while another program has the log open.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// The same line is expected from the damaged and the sound log, since the damage costs an index
// and no record.
const std::string kContactsRecords =
    "Records: 3 kept, 0 recovered past the old header, 1 freed, 0 set aside in "
    "repair-rejects.txt";

TEST(Repair, DamagedDatabaseIsMendedAndEndsWithCheckVerdict) {
  TempDir dir;
  build_contacts_log(dir.path());
  damage_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");

  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  const std::vector<std::string> lines = lines_of(r.out);
  const std::vector<std::string> verdict = lines_of(check.out);
  // Three lines, Backup, Records and Indexes, come before the verdict. The test has to stop here
  // if there are fewer, or the subtraction below would step in front of the first line.
  ASSERT_GE(lines.size(), verdict.size() + 3) << r.out;
  // Counted from the end, because the number of action lines at the start is left open. With six
  // lines of output and a verdict of one, counts points to index 2: the backup is there, the
  // records at 3, the indexes at 4 and the verdict at 5.
  const auto counts = lines.end() - static_cast<long>(verdict.size()) - 3;
  EXPECT_TRUE(counts[0].starts_with("Backup: backup-")) << r.out;
  EXPECT_EQ(counts[1], kContactsRecords);
  EXPECT_EQ(counts[2], "Indexes: 3 kept, 1 rebuilt");
  EXPECT_EQ(std::vector<std::string>(counts + 3, lines.end()), verdict) << r.out;
  EXPECT_NE(lines.begin(), counts) << "no action named:\n" << r.out;

  // What follows "Backup: " is the name of a folder inside the database folder. It holds the
  // moment of the run, so it is read from the output instead of being compared.
  const std::string backup = counts[0].substr(std::string("Backup: ").size());
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(backup))) << backup;
}

TEST(Repair, RecordsWhoseKeysTheLogCannotHoldAreReportedThenSetAsideWhole) {
  TempDir dir;
  build_large_log(dir.path(), 200);
  std::vector<std::uint8_t> bytes = read_file(dir.file("LOGBOOK.dat"));
  // Records are numbered from 1 and take 98 bytes each after the first 10 bytes of the file, so
  // record 99 starts at 10 + 98 * 98 = 9614 and record 150 at 10 + 98 * 149 = 14612.
  const std::size_t record_99 = 10 + 98 * 98;
  const std::size_t record_150 = 10 + 98 * 149;
  // DT is at the very start of the record. Its 261222 loses the first three digits and keeps 222,
  // which is why the rejects file shows three escaped bytes followed by 222.
  std::copy_n("\xFF\xFE\x01", 3, bytes.begin() + record_99);  // into DT
  // CALLSIGN takes 11 bytes from offset 16 of the record, here bytes 14628 to 14638 of the file.
  std::fill_n(bytes.begin() + record_150 + 16, 11, ' ');      // CALLSIGN blanked
  write_file(dir.file("LOGBOOK.dat"), bytes);

  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 1);
  const std::vector<std::string> found = lines_of(check.out);
  for (const char* line :
       {"LOGBOOK.dat: record 99 cannot be taken as it stands (its DT is not a date of 1930 to "
        "2029); `logbook repair` sets it aside",
        "LOGBOOK.dat: record 150 cannot be taken as it stands (its call sign is empty); `logbook "
        "repair` sets it aside"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line << "\n"
                                                                        << check.out;
  }

  const ProgramResult r = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // 200 records less the two damaged ones leave 198. A record set aside also has its place freed,
  // so the same two are counted under both headings.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Records: 198 kept, 0 recovered past the old header, 2 freed, 2 set aside "
                      "in repair-rejects.txt"),
            lines.end())
      << r.out;
  const std::vector<std::uint8_t> rejects = read_file(dir.file("repair-rejects.txt"));
  const std::vector<std::string> rejected = lines_of(std::string(rejects.begin(), rejects.end()));
  ASSERT_EQ(rejected.size(), 2u);
  // The fields that are still readable identify the record: the test log gives record n a time of
  // n - 1 seconds past midnight, so record 99 has 00:01:38 and record 150 has 00:02:29.
  EXPECT_TRUE(
      rejected[0].starts_with("LOGBOOK record 99: DT=\"\\xFF\\xFE\\x01222\" TIME=00:01:38 "
                              "CALLSIGN=K98 "))
      << rejected[0];
  EXPECT_TRUE(rejected[1].starts_with("LOGBOOK record 150: DT=261222 TIME=00:02:29 CALLSIGN=\"\" "))
      << rejected[1];

  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
  const ProgramResult stats = run_logbook(dir.path(), {"stats"});
  EXPECT_TRUE(stats.out.starts_with("Contacts: 198,")) << stats.out;
}

TEST(Repair, SoundDatabaseNeedsNoBackup) {
  TempDir dir;
  build_contacts_log(dir.path());
  const auto before = folder_bytes(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Backup: none needed"), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), kContactsRecords), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Indexes: 4 kept, 0 rebuilt"), lines.end())
      << r.out;
  EXPECT_EQ(lines.back(), "LOGBOOK is sound.");
  // Equal bytes before and after mean that a repair with nothing to mend leaves the files as they
  // were, beyond merely saying so.
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

TEST(Repair, LogOpenInAnotherProgramIsRefusedAndLeftAsItIs) {
  TempDir dir;
  build_contacts_log(dir.path());
  const LogHolder holder(dir.path());
  ASSERT_TRUE(holder.opened());
  // Read only once the holder has the log open, so that a change made by opening it would not be
  // blamed on repair.
  const auto before = folder_bytes(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"repair", "--wait", "0"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "logbook: LOGBOOK is open in another program; nothing was changed\n");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

}  // namespace
}  // namespace logbook::testing
