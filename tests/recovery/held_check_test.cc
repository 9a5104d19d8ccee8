// database_check_held: the process that holds the log open (or a forked child sharing
// its files) checks it once it has written it back, and gets the report a check of the
// same files after a clean close gives; its own locks and in_use marks are no problem,
// while damage on disk and the marks and locks of other programs still are.
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "reliability/child_process.h"
#include "storage/codec.h"

namespace logbook::testing {
namespace {

// Everything a report says, one field after another, to compare two reports whole.
std::string report_text(const CheckReport& r) {
  std::string text = problems_text(r);
  text += r.open_elsewhere ? "open elsewhere | " : "";
  text += r.read_elsewhere ? "read elsewhere | " : "";
  for (const FileSummary& f : r.files) {
    text += f.name + " " + std::to_string(f.records) + "/" + std::to_string(f.freed) + "/" +
            std::to_string(f.slots) + "\n";
    for (const IndexSummary& x : f.indexes) {
      text += "  " + x.name + (x.present ? " present" : "") + (x.sound ? " sound" : "") +
              " in_use " + std::to_string(static_cast<int>(x.in_use)) + " " +
              std::to_string(x.entries) + "/" + std::to_string(x.height) + "/" +
              std::to_string(x.nodes) + "\n";
    }
  }
  return text;
}

class HeldCheck : public RecoveryTest {
 protected:
  // The LOGBOOK files with contacts 0 .. 299 and empty prefix tables.
  void SetUp() override {
    create_files(prefix(), {kPrefix, kPfxTrans, kOffset});
    make_log(300);
  }
  // Opens LOGBOOK to write and the prefix tables to read, as the logging screen holds a
  // log, then adds contacts 300 .. 699 and deletes every seventh of them: changed
  // nodes held in memory, none of them on disk yet.
  void hold_and_change() {
    const FileNo log[] = {kLogbook, -1};
    const FileNo tables[] = {kPrefix, kPfxTrans, kOffset, -1};
    ASSERT_EQ(open_database(prefix().c_str(), log), 0);
    ASSERT_EQ(open_database_readonly(prefix().c_str(), tables), 0);
    add_contacts(300, 400);
    Record r = numbered_contact(0);
    for (int i = 300; i < 700; i += 7) {
      const std::string key = key_of(numbered_contact(i).data(), kLogbook, 1);
      ASSERT_EQ(record_find(kLogbook, 1, key.c_str(), r.data()), 0) << i;
      ASSERT_EQ(record_delete(kLogbook), 0) << i;
    }
  }
  // The held check, through a path other than the one the files were opened by.
  CheckReport held_check() {
    CheckReport report;
    EXPECT_GE(database_check_held((folder() + "/.").c_str(), report), 0);
    return report;
  }
};

TEST_F(HeldCheck, AfterAWriteBackTheHolderGetsTheReportOfACheckAfterAClose) {
  hold_and_change();
  EXPECT_TRUE(check().open_elsewhere) << "to any other check the log is held";
  ASSERT_EQ(flush_database(), 0);
  Record r = numbered_contact(0);
  ASSERT_EQ(
      record_find(kLogbook, 1, key_of(numbered_contact(10).data(), kLogbook, 1).c_str(), r.data()),
      0);

  const CheckReport held = held_check();
  EXPECT_TRUE(held.sound()) << report_text(held);
  ASSERT_EQ(held.files.size(), 4u);
  EXPECT_EQ(held.files[0].records, 700 - 58);
  for (const IndexSummary& x : held.files[0].indexes) EXPECT_EQ(x.in_use, InUse::Clear) << x.name;

  ASSERT_EQ(record_next(kLogbook, 1, r.data()), 0) << "the cursor stays where it was";
  EXPECT_EQ(key_of(r.data(), kLogbook, 1), key_of(numbered_contact(11).data(), kLogbook, 1));
  close_database();
  EXPECT_EQ(report_text(check()), report_text(held));
}

TEST_F(HeldCheck, AForkedChildChecksTheFilesItSharesWithItsParent) {
  hold_and_change();
  ASSERT_EQ(flush_database(), 0);
  const ChildEnd child = run_child([this] {
    add_contacts(700, 50);
    if (flush_database() != 0) return 2;
    CheckReport report;
    const int rc = database_check_held(folder().c_str(), report);
    std::fputs(report_text(report).c_str(), stdout);
    return rc;
  });
  ASSERT_EQ(child.exit_status, 0) << child.out;
  reread_database();
  close_database();
  EXPECT_EQ(report_text(check()), child.out);
}

// A file damaged on disk while the log is held, and the problem lines the held check
// gives for it (each line starts so).
struct HeldDamage {
  const char* name;
  std::function<void(HeldCheck&)> apply;
  std::vector<std::string> starts;
};

TEST_F(HeldCheck, DamageOnDiskAndMarksOfOtherProgramsAreStillReported) {
  const std::vector<HeldDamage> cases = {
      {"a node of a held index",
       [](HeldCheck& t) {
         std::vector<std::uint8_t> x02 = read_file(t.file("LOGBOOK.x02"));
         const std::int32_t root = get_i32(x02.data() + kIdxRoot);
         put_i16(x02.data() + root * kBlockSize + 14, 0x7FFF);  // its key count
         write_file(t.file("LOGBOOK.x02"), x02);
       },
       {"LOGBOOK.x02: "}},
      {"an index of a file the process does not have open",
       [](HeldCheck& t) {
         std::vector<std::uint8_t> x01 = read_file(t.file("OFFSET.x01"));
         put_i16(x01.data() + kIdxInUse, 1);
         write_file(t.file("OFFSET.x01"), x01);
       },
       {std::string("OFFSET.x01: ") + file_state_advice(FileState::LeftOpen)}},
  };
  for (const HeldDamage& c : cases) {
    SCOPED_TRACE(c.name);
    close_database();
    make_log(0);  // the same log again, its files rewritten
    create_files(prefix(), {kPrefix, kPfxTrans, kOffset});
    const FileNo log[] = {kLogbook, -1};
    ASSERT_EQ(open_database(prefix().c_str(), log), 0);
    add_contacts(300, 100);
    ASSERT_EQ(flush_database(), 0);
    c.apply(*this);
    const CheckReport held = held_check();
    EXPECT_FALSE(held.sound());
    for (const std::string& start : c.starts) {
      bool found = false;
      for (const std::string& line : held.problems) found = found || line.rfind(start, 0) == 0;
      EXPECT_TRUE(found) << start << " in " << problems_text(held);
    }
    for (const std::string& line : held.problems) {
      EXPECT_EQ(line.find("LOGBOOK.x0"), line.find("LOGBOOK.x02")) << "only the damage: " << line;
    }
  }
}

TEST_F(HeldCheck, AFileAnotherProgramHoldsIsStillHeldElsewhere) {
  const Child other = start_child([this] {
    const FileNo tables[] = {kPrefix, kPfxTrans, kOffset, -1};
    if (open_database(prefix().c_str(), tables) != 0) return 2;
    pause();
    return 0;
  });
  // The other program has the tables once their indexes are locked.
  for (int i = 0; i < 500 && !indexes_held(folder(), kOffset, LockHeld::Exclusive); ++i) {
    usleep(10000);
  }
  const FileNo log[] = {kLogbook, -1};
  ASSERT_EQ(open_database(prefix().c_str(), log), 0);
  const CheckReport held = held_check();
  kill(other.pid, SIGKILL);
  finish_child(other);
  EXPECT_TRUE(held.open_elsewhere);
  EXPECT_EQ(held.problems, std::vector<std::string>(
                               {"PREFIX: open in another program; its files on disk are not up to "
                                "date until it closes the log",
                                "PFX_TRANS: open in another program; its files on disk are not up "
                                "to date until it closes the log",
                                "OFFSET: open in another program; its files on disk are not up to "
                                "date until it closes the log"}));
  EXPECT_EQ(held.files[0].indexes[0].in_use, InUse::Clear) << "the process's own log is checked";
}

}  // namespace
}  // namespace logbook::testing
