// database_repair: every record the data file holds survives, every index ends sound,
// a sound index is kept byte for byte, a repeated key 1 value is set aside where it
// can be read, and nothing changes in a sound folder or one a program holds open.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "fixtures.h"
#include "index/index.h"
#include "recovery/rejects.h"
#include "recovery/replace.h"

namespace logbook::testing {
namespace {

// Lays down small logs, harms them by killed runs or by bytes written straight into the files,
// repairs them, and compares files and report with what was there before. The usual path is
// make_log, then the damage, then repair(), which checks the return code and hands back the report
// for closer tests. Snapshots from schema_bytes, data_bytes and live_records show the files as
// they stand on disk, so those meant as the yardstick have to be taken before the repair. Tests
// that run several cases empty the folder first, so that no case sees the files of another.
class DatabaseRepair : public RecoveryTest {
 protected:
  // Repairs with default options. The expected code is 0 for a folder that ends sound; tests pass
  // 1 where the repair is refused or the log is missing. A wrong code is noted without stopping,
  // so the caller still gets the report.
  RepairReport repair(int expected = 0) {
    RepairReport report;
    EXPECT_EQ(database_repair(folder().c_str(), {}, report), expected)
        << problems_text(report.after) << " actions: " << actions_text(report);
    return report;
  }
  static std::string actions_text(const RepairReport& report) {
    std::string text;
    for (const std::string& a : report.actions) text += a + " | ";
    return text;
  }
  // Every live record of LOGBOOK.dat by RecNo, as stored.
  std::map<RecNo, std::vector<std::uint8_t>> live_records() const {
    std::map<RecNo, std::vector<std::uint8_t>> out;
    const std::vector<std::uint8_t> bytes = data_bytes();
    const std::size_t size = 98;
    // Record r starts at kDataHeaderSize + (r - 1) * 98, so record 3 lies 196 bytes past the
    // header. The condition leaves out a partial record at the end of the file.
    for (std::size_t at = kDataHeaderSize, r = 1; at + size <= bytes.size(); at += size, ++r) {
      // Two 0xFF bytes at the start mark a freed record. It is skipped, but r still counts it, so
      // the map keys stay true record numbers.
      if (bytes[at] == 0xFF && bytes[at + 1] == 0xFF) continue;
      out[static_cast<RecNo>(r)] = {bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + size)};
    }
    return out;
  }
  bool has_backup() const {
    for (const auto& e : std::filesystem::directory_iterator(folder())) {
      if (e.path().filename().string().rfind("backup-", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(DatabaseRepair, ASoundFolderGetsNoBackupAndNoChange) {
  make_log(120);
  const auto before = schema_bytes();
  const RepairReport report = repair();
  EXPECT_EQ(report.backup, "");
  EXPECT_FALSE(has_backup());
  // The whole bytes are compared, so even a rewritten header field or a changed in_use mark would
  // show.
  EXPECT_EQ(schema_bytes(), before);
  EXPECT_EQ(report.indexes_kept, 4);
  EXPECT_EQ(report.records, 120);
  EXPECT_TRUE(report.after.sound());
}

TEST_F(DatabaseRepair, AfterAKilledRunEveryRecordIsKeptAndTheLogOpensAgain) {
  make_log(400);
  killed_run([] {
    add_contacts(400, 300);
    Record r = numbered_contact(0);
    // The steps of 7 touch 100 of the 700 contacts: the 50 even ones are deleted, the 50 odd ones
    // written back with the bytes just read. That leaves the 650 live and 50 freed records
    // expected below.
    for (int i = 0; i < 700; i += 7) {
      const std::string key = key_of(numbered_contact(i).data(), kLogbook, 1);
      ASSERT_EQ(record_find(kLogbook, 1, key.c_str(), r.data()), 0);
      ASSERT_EQ(i % 2 == 0 ? record_delete(kLogbook) : record_update(kLogbook, r.data()), 0);
    }
  });
  // Read after the killed run and before the repair: the 650 records are already in the data file,
  // whatever state the indexes were left in.
  const auto records = live_records();
  ASSERT_EQ(records.size(), 650u);
  const RepairReport report = repair();
  EXPECT_NE(report.backup, "");
  EXPECT_EQ(report.records, 650);
  EXPECT_EQ(report.freed, 50);
  EXPECT_GT(report.recovered, 0);
  EXPECT_EQ(report.indexes_rebuilt, 4);
  EXPECT_EQ(live_records(), records);
  EXPECT_TRUE(report.after.sound()) << problems_text(report.after);
  for (const char* name : {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x04"}) {
    EXPECT_TRUE(file_exists(file(report.backup + "/" + name))) << name;
  }
  // Adding one contact and finding an old one by key shows that the rebuilt indexes serve both
  // writing and lookup, beyond passing the check.
  with_log([] {
    Record r = numbered_contact(0);
    EXPECT_EQ(record_add(kLogbook, numbered_contact(7001).data()), 0);
    EXPECT_EQ(
        record_find(kLogbook, 1, key_of(numbered_contact(3).data(), kLogbook, 1).c_str(), r.data()),
        0);
  });
  EXPECT_TRUE(check().sound());
}

TEST_F(DatabaseRepair, EachActionSaysWhatWasDoneInWordsWithCountsGrouped) {
  make_log(1190);
  // This copy holds 1190 entries. Put back after ten more contacts are added, it is an index that
  // is sound in itself but disagrees with the data file.
  const std::vector<std::uint8_t> behind = read_file(file("LOGBOOK.x02"));
  with_log([] { add_contacts(1190, 10); });
  write_file(file("LOGBOOK.x02"), behind);  // sound, but 10 entries short
  std::filesystem::remove(file("LOGBOOK.x03"));
  std::vector<std::uint8_t> marked = read_file(file("LOGBOOK.x04"));
  put_i16(marked.data() + kIdxInUse, 1);
  write_file(file("LOGBOOK.x04"), marked);
  const RepairReport report = repair();
  ASSERT_EQ(report.actions.size(), 5u) << actions_text(report);
  // The backup takes only files that exist and are about to change: LOGBOOK.x01 and the data file
  // stay as they are, and LOGBOOK.x03 is not there to copy.
  EXPECT_EQ(report.actions[0], "LOGBOOK.x02 and LOGBOOK.x04 copied as they were into " +
                                   report.backup + "/ (named for the time in UTC)");
  EXPECT_EQ(std::vector<std::string>(report.actions.begin() + 1, report.actions.begin() + 5),
            (std::vector<std::string>{
                "LOGBOOK.x01 kept as it is: it is sound and agrees with LOGBOOK.dat",
                "LOGBOOK.x02 rebuilt from LOGBOOK.dat (1,200 entries)",
                "LOGBOOK.x03 made from LOGBOOK.dat (1,200 entries), as it was missing",
                "LOGBOOK.x04 kept, only marked closed: a program that ended had left it marked "
                "open"}));
  EXPECT_TRUE(report.after.sound()) << problems_text(report.after);
}

TEST_F(DatabaseRepair, RepairKeepsASoundIndexAndClearsItsStaleInUse) {
  make_log(300);
  // A run killed without changing anything still leaves the in_use mark set in each index, which
  // is the only damage wanted here.
  killed_run([] {});
  const auto before = schema_bytes();
  const RepairReport report = repair();
  EXPECT_EQ(report.indexes_kept, 4);
  EXPECT_EQ(report.indexes_rebuilt, 0);
  const auto after = schema_bytes();
  EXPECT_EQ(after[0], before[0]);  // the data file is untouched
  // Entry 0 is the data file, the rest are indexes. Each must equal its old bytes with in_use
  // turned from 1 to 0, so an index rebuilt with the same entries but other bytes would fail.
  for (std::size_t x = 1; x < after.size(); ++x) {
    std::vector<std::uint8_t> expected = before[x].second;
    ASSERT_EQ(get_i16(expected.data() + kIdxInUse), 1);
    put_i16(expected.data() + kIdxInUse, 0);
    EXPECT_EQ(after[x].second, expected) << after[x].first;
    EXPECT_TRUE(file_exists(file(report.backup + "/" + after[x].first)));
  }
  // The data file needed no change, so it has no copy in the backup.
  EXPECT_FALSE(file_exists(file(report.backup + "/LOGBOOK.dat")));
}

TEST_F(DatabaseRepair, ARepeatedKeyOneValueIsSetAsideIntoTheRejectsFile) {
  struct Case {
    const char* name;
    bool lose_key1_index;
    RecNo kept;
    RecNo set_aside;
  };
  // Record 2 takes the bytes of record 9; the key 1 index names record 9 for them.
  for (const Case& c : {Case{"key 1 index names the record", false, 9, 2},
                        Case{"no key 1 index: the lower RecNo", true, 2, 9}}) {
    std::filesystem::remove_all(folder());
    std::filesystem::create_directory(folder());
    make_log(10);
    // Contacts count from 0 and records from 1, so record 9 holds contact 8. That is why the
    // rejects line below shows TIME=00:00:08 and DL8AB whichever of the two records is set aside.
    const std::vector<std::uint8_t> twin = stored_record(9);
    put_record(2, twin);
    if (c.lose_key1_index) std::filesystem::remove(file("LOGBOOK.x01"));
    const RepairReport report = repair();
    EXPECT_EQ(report.set_aside, 1) << c.name;
    EXPECT_EQ(stored_record(c.kept), twin) << c.name;
    // The slot of the record set aside is freed in place, so the other records keep their numbers.
    EXPECT_EQ(stored_record(c.set_aside)[0], 0xFF) << c.name;
    const std::vector<std::uint8_t> rejects = read_file(file(kRejectsFile));
    EXPECT_EQ(std::string(rejects.begin(), rejects.end()),
              "LOGBOOK record " + std::to_string(c.set_aside) +
                  ": DT=260000 TIME=00:00:08 CALLSIGN=DL8AB TIME1=\"\" MRST=\"\" HRST=\"\" "
                  "BAND=\"\" MODE=\"\" POWER=\"\" COMMENT=\"contact 8\" PF1=\"\" ZON3=8 "
                  "CFM=\"\"\n")
        << c.name;
    EXPECT_TRUE(report.after.sound()) << c.name << ": " << problems_text(report.after);
  }
}

// A program's rule that takes no record whose COMMENT starts "bad".
std::string no_bad_comments(FileNo file, const char* record) {
  char comment[32];
  // An empty string means the record is taken; other text is the reason it is not. A COMMENT that
  // cannot be read counts as no fault.
  if (field_get(file, record, element_named("COMMENT"), comment, sizeof comment) != 0) return "";
  return std::string(comment).starts_with("bad") ? "bad comment" : "";
}

TEST_F(DatabaseRepair, ARecordTheProgramsRuleFaultsIsReportedThenSetAsideOnce) {
  make_log(10);
  // Record 2 takes record 9's key 1 value and a bad comment; record 5 only the comment.
  for (const auto& [rec, from] : {std::pair{2, 9}, std::pair{5, 5}}) {
    // Record 2 ends up with two troubles, a repeated key and a bad comment, while record 5 keeps
    // its own key and has only the comment against it.
    std::vector<std::uint8_t> bytes = stored_record(from);
    set_field(reinterpret_cast<char*>(bytes.data()), kLogbook, element_named("COMMENT"), "bad");
    put_record(rec, bytes);
  }
  const std::string fault_2 =
      "LOGBOOK.dat: record 2 cannot be taken as it stands (bad comment); `logbook repair` sets it "
      "aside";
  CheckReport plain;
  EXPECT_EQ(database_check(folder().c_str(), plain), 1);
  EXPECT_EQ(std::find(plain.problems.begin(), plain.problems.end(), fault_2), plain.problems.end())
      << "without a rule the engine takes any bytes";
  CheckReport judged;
  EXPECT_EQ(database_check(folder().c_str(), judged, {}, no_bad_comments), 1);
  EXPECT_NE(std::find(judged.problems.begin(), judged.problems.end(), fault_2),
            judged.problems.end())
      << problems_text(judged);
  // The rule adds one problem for record 2 and one for record 5, and takes away none of those
  // found without it.
  EXPECT_EQ(judged.problems.size(), plain.problems.size() + 2) << problems_text(judged);

  RepairOptions options;
  options.rule = no_bad_comments;
  RepairReport report;
  EXPECT_EQ(database_repair(folder().c_str(), options, report), 0) << problems_text(report.after);
  // Records 2 and 5 go, leaving 8 of 10. Were record 2 also counted as a twin, this would be 3 and
  // the rejects file would have a third line.
  EXPECT_EQ(report.set_aside, 2) << "record 2 goes as a fault, not a second time as a twin";
  EXPECT_EQ(report.records, 8);
  EXPECT_NE(std::find(report.actions.begin(), report.actions.end(),
                      "LOGBOOK.dat: record 5 moved to repair-rejects.txt, as the "
                      "program cannot take it as it stands (bad comment)"),
            report.actions.end());
  const std::vector<std::uint8_t> rejects = read_file(file(kRejectsFile));
  const std::string text(rejects.begin(), rejects.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_TRUE(text.starts_with("LOGBOOK record 2: DT=260000 TIME=00:00:08 CALLSIGN=DL8AB "))
      << text;
  EXPECT_NE(text.find("LOGBOOK record 5: DT=260000 TIME=00:00:04 CALLSIGN=DL4AB "),
            std::string::npos)
      << text;
  EXPECT_NE(stored_record(9)[0], 0xFF) << "record 9 keeps its key 1 value";
  EXPECT_TRUE(report.after.sound()) << problems_text(report.after);
}

TEST_F(DatabaseRepair, TheDataHeaderAndFreedChainAreRecoveredFromTheFile) {
  struct Case {
    const char* name;
    std::function<void(DatabaseRepair&)> damage;
    RecNo free_head;
    std::vector<RecNo> chain;  // from free_head
    RecNo record_limit;
  };
  const std::vector<Case> cases = {
      {"links in the file kept, stale head replaced",
       [](DatabaseRepair& t) {
         // Contacts 2, 5 and 7 are records 3, 6 and 8. Each deletion puts its record at the head
         // of the chain, so the links read 8, 6, 3, the last one freed first.
         t.killed_run([] {
           for (int i : {2, 5, 7}) {
             Record r = numbered_contact(0);
             const std::string key = key_of(numbered_contact(i).data(), kLogbook, 1);
             ASSERT_EQ(record_find(kLogbook, 1, key.c_str(), r.data()), 0);
             ASSERT_EQ(record_delete(kLogbook), 0);
           }
         });
       },
       8,
       {8, 6, 3},
       11},
      {"broken links chained in ascending order",
       [](DatabaseRepair& t) {
         // The same 98 bytes, with 6 as the next record, go into records 4 and 6. Following them
         // from 4 never reaches the closing 0, so the links cannot be kept.
         std::vector<std::uint8_t> freed(98, 0);
         put_i32(freed.data(), kFreedMark);
         put_i32(freed.data() + kFreedNext, 6);
         t.put_record(4, freed);
         t.put_record(6, freed);  // 6 -> 6: a loop
         t.set_data_header(4, 11);
       },
       4,
       {4, 6},
       11},
      {"partial record cut off, half mark freed",
       [](DatabaseRepair& t) {
         // Record 4 gets only the first two bytes of the four-byte freed mark and keeps the rest
         // of its contact. The 50 bytes added at the end are less than one record of 98.
         std::vector<std::uint8_t> bytes = t.data_bytes();
         bytes[kDataHeaderSize + 98 * 3] = 0xFF;
         bytes[kDataHeaderSize + 98 * 3 + 1] = 0xFF;
         bytes.resize(bytes.size() + 50, 'z');
         write_file(t.file("LOGBOOK.dat"), bytes);
       },
       4,
       {4},
       11},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder());
    std::filesystem::create_directory(folder());
    make_log(10);
    c.damage(*this);
    const RepairReport report = repair();
    const std::vector<std::uint8_t> bytes = data_bytes();
    // Ten slots remain in each case: freed records keep their place, and only the partial tail is
    // cut. The record limit of 11 is one past the last slot.
    EXPECT_EQ(bytes.size(), kDataHeaderSize + 98u * 10) << c.name;
    EXPECT_EQ(get_i32(bytes.data() + kDataRecordLimit), c.record_limit) << c.name;
    std::vector<RecNo> chain;
    // The walk ends at link 0. The bound of 20 makes a loop left in the file fail the comparison
    // instead of hanging the test.
    for (RecNo r = get_i32(bytes.data() + kDataFreeHead); r != 0 && chain.size() < 20;
         r = get_i32(stored_record(r).data() + kFreedNext)) {
      chain.push_back(r);
    }
    EXPECT_EQ(chain, c.chain) << c.name;
    EXPECT_TRUE(report.after.sound()) << c.name << ": " << problems_text(report.after);
  }
}

TEST_F(DatabaseRepair, IsRefusedWhileAProgramHoldsTheLog) {
  make_log(30);
  // The killed run gives the repair something to mend; on a sound log, unchanged files would not
  // prove that it was refused.
  killed_run([] { add_contacts(30, 2); });
  const auto before = schema_bytes();
  // A program holds its lock on every index from opening to closing.
  const Handle h = host_open(file("LOGBOOK.x03").c_str());
  // A lock on this one index is enough to have the whole log refused.
  ASSERT_EQ(host_lock(h), 0);
  const RepairReport report = repair(1);
  host_close(h);
  EXPECT_TRUE(report.refused);
  EXPECT_EQ(report.actions,
            std::vector<std::string>{"LOGBOOK: open in another program; close the log there, "
                                     "then repair again (nothing was changed)"});
  EXPECT_EQ(schema_bytes(), before);
  EXPECT_FALSE(has_backup());
}

TEST_F(DatabaseRepair, LeftoverFilesOfAnEndedRepairAreRemoved) {
  make_log(5);
  // Three bytes under the working name stand for a repair that was cut short. The log beside them
  // is sound, so the removal is the first action reported.
  write_file(file("LOGBOOK.x02.repair"), {1, 2, 3});
  const RepairReport report = repair();
  EXPECT_FALSE(file_exists(file("LOGBOOK.x02.repair")));
  EXPECT_EQ(report.actions.front(),
            "removed LOGBOOK.x02.repair, left by a repair that did not finish");
}

TEST_F(DatabaseRepair, AMissingLogIsNotMadeUpAndTheBackupsHoldingOneAreNamed) {
  create_files(prefix(), {kPrefix});
  const std::string none =
      "does not exist, and `logbook repair` cannot make it from the other files; put back a "
      "copy of it if you have one (no backup-*/ folder here holds one), or `mklogbook` makes an "
      "empty log";
  // The code is 1 because the log is still missing afterwards, although the other files are sound.
  RepairReport report = repair(1);
  EXPECT_EQ(report.actions,
            std::vector<std::string>{"nothing else to repair: every other file is sound"});
  EXPECT_EQ(report.after.problems, std::vector<std::string>{"LOGBOOK.dat: " + none});
  EXPECT_EQ(report.after.missing_log, none);

  for (const char* backup : {"backup-20261224-101010", "backup-20261225-090000",
                             "backup-20261225-090000-2", "backup-of-nothing"}) {
    std::filesystem::create_directory(file(backup));
  }
  // Of the four folders only these two get a LOGBOOK.dat, so only they may be named; a name
  // starting with backup- is not enough. The later folder is filled first, yet the message must
  // list it last.
  write_file(file("backup-20261225-090000-2/LOGBOOK.dat"), {0, 0, 0, 0, 1, 0, 0, 0, 98, 0});
  write_file(file("backup-20261224-101010/LOGBOOK.dat"), {0, 0, 0, 0, 1, 0, 0, 0, 98, 0});
  report = repair(1);
  EXPECT_EQ(report.after.missing_log,
            "does not exist, and `logbook repair` cannot make it from the other files; copy it "
            "back from backup-20261224-101010/ or backup-20261225-090000-2/, which hold one (the "
            "newest last), then run `logbook repair`; or `mklogbook` makes an empty log");
  CheckReport checked;
  EXPECT_EQ(database_check(folder().c_str(), checked), 1);
  EXPECT_EQ(checked.problems, report.after.problems) << "check tells the same story";
  // Neither the repair nor the check may leave an empty log behind, which could pass for the lost
  // one.
  EXPECT_FALSE(file_exists(file("LOGBOOK.dat")));
}

TEST_F(DatabaseRepair, AFolderOfAnyPathLengthIsCheckedAndRepaired) {
  make_log(40);
  killed_run([] { add_contacts(40, 10); });
  // A folder name of 120 characters makes each path built below it long, including those inside
  // the backup folder.
  const std::string deep = file(std::string(120, 'd'));
  std::filesystem::create_directory(deep);
  for (const auto& [name, bytes] : schema_bytes()) write_file(deep + "/" + name, bytes);
  CheckReport before;
  EXPECT_EQ(database_check(deep.c_str(), before), 1);
  RepairReport report;
  EXPECT_EQ(database_repair(deep.c_str(), {}, report), 0) << problems_text(report.after);
  EXPECT_EQ(report.records, 50);
  EXPECT_TRUE(file_exists(deep + "/" + report.backup + "/LOGBOOK.dat"));
}

TEST_F(DatabaseRepair, ASecondBackupInTheSameSecondGetsASuffix) {
  std::string first;
  std::string second;
  ASSERT_EQ(make_backup_folder(folder(), first), 0);
  ASSERT_EQ(make_backup_folder(folder(), second), 0);
  // The first name has the plain form, 22 characters with no suffix.
  EXPECT_EQ(first.size(), std::string("backup-20261222-091500").size());
  // Unless the clock passed into the next second in between.
  EXPECT_TRUE(second == first + "-2" || second.rfind(first, 0) != 0) << first << " " << second;
  EXPECT_TRUE(std::filesystem::is_directory(file(second)));
}

}  // namespace
}  // namespace logbook::testing
