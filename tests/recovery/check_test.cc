// database_check: silent on every folder the engine leaves, one line per problem of a
// damaged one, and never a byte changed, a lock taken or a program kept out.
#include <cerrno>
#include <filesystem>

#include "fixtures.h"
#include "index/index.h"
#include "storage/create.h"
#include "support/run_program.h"

namespace logbook::testing {
namespace {

// Runs database_check over folders in known states and compares its return code and report: 0 for
// a sound folder, 1 when there are problem lines, -1 when the folder cannot be read. The logs come
// from the fixture, are damaged by rewriting bytes of the closed files or by a child process that
// ends without closing, and are then checked from disk. Further tests cover a log held open, the
// progress callback, the shortening of long problem lists, and reads made to fail one at a time.
class DatabaseCheck : public RecoveryTest {};

TEST_F(DatabaseCheck, FoldersTheEngineLeavesAreSound) {
  ProgramRun mklogbook;
  mklogbook.path = LOGBOOK_MKLOGBOOK_PATH;
  mklogbook.dir = folder();
  const ProgramResult made = run_program(mklogbook);
  ASSERT_EQ(made.exit_status, 0) << made.err;
  CheckReport fresh = check();
  EXPECT_TRUE(fresh.sound()) << problems_text(fresh);
  ASSERT_EQ(fresh.files.size(), 1u);
  EXPECT_EQ(fresh.files[0].slots, 0);

  // Three more files, left empty, so that the report has to cover four, with LOGBOOK first.
  create_files(prefix(), {kPrefix, kPfxTrans, kOffset});
  with_log([] {
    add_contacts(0, 300);
    Record r = numbered_contact(0);
    // Takes every third contact, 100 in all: the 50 even ones are deleted and the 50 odd ones
    // updated. That leaves 250 live records and 50 freed ones in 300 slots, the numbers expected
    // below.
    for (int i = 0; i < 300; i += 3) {
      ASSERT_EQ(record_find(kLogbook, 1, key_of(numbered_contact(i).data(), kLogbook, 1).c_str(),
                            r.data()),
                0);
      if (i % 2 == 0) {
        ASSERT_EQ(record_delete(kLogbook), 0);
      } else {
        // The call sign is part of key 1 and is key 2 itself, so this update has to move entries
        // in both indexes.
        set_field(r.data(), kLogbook, 4, "VK" + std::to_string(i));
        ASSERT_EQ(record_update(kLogbook, r.data()), 0);
      }
    }
  });
  CheckReport used;
  EXPECT_EQ(database_check(folder().c_str(), used), 0) << problems_text(used);
  ASSERT_EQ(used.files.size(), 4u);
  const FileSummary& log = used.files[0];
  EXPECT_EQ(log.records, 250);
  EXPECT_EQ(log.freed, 50);
  EXPECT_EQ(log.slots, 300);
  for (const IndexSummary& x : log.indexes) {
    EXPECT_TRUE(x.sound && x.present && x.in_use == InUse::Clear) << x.name;
    // A record has an entry in each index even when its key value is blank or repeated, as with
    // key 3 here, so all the counts equal the live records.
    EXPECT_EQ(x.entries, 250) << x.name;
    EXPECT_GE(x.height, 2) << x.name;
    EXPECT_GE(x.nodes, 250 / 82) << x.name;
  }
  for (std::size_t f = 1; f < 4; ++f) EXPECT_EQ(used.files[f].slots, 0);
}

// One way to spoil a sound log of 10 records. The lines have to match whole, but the report may
// hold others too, since one damage often shows in several files.
struct Damage {
  const char* name;
  std::function<void(RecoveryTest&)> apply;
  std::vector<std::string> lines;  // each among the problems
};

// A freed record starts with the mark and then names the next freed record, 0 ending the chain. It
// has the full record length because put_record works out the offset from the size it is given.
std::vector<std::uint8_t> freed_record(RecNo next) {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(record_size(kLogbook)), 0);
  put_i32(r.data(), kFreedMark);
  put_i32(r.data() + kFreedNext, next);
  return r;
}

std::vector<std::uint8_t> as_bytes(const Record& r) {
  return {r.begin(), r.end()};
}

TEST_F(DatabaseCheck, EachProblemIsOneLineNamingItsFileAndValues) {
  // Contact i is stored as record i + 1, so this is the key 1 value of contact 4, record 5: date
  // 260000, time 00:00:04, call sign DL4AB.
  const std::string key4 = "'26000000:00:04DL4AB'";
  // The log starts with records 1 to 10 and record_limit 11, one past the last. In the first case
  // the killed run adds 3 records but leaves the header as it was at opening, hence 13 slots
  // against a limit of 11.
  const std::vector<Damage> cases = {
      {"killed after adds",
       [](RecoveryTest& t) { t.killed_run([] { RecoveryTest::add_contacts(10, 3); }); },
       {"LOGBOOK.dat: record_limit 11 but the file holds 13 record slots (3 past record_limit: "
        "records added by a run that did not close)",
        "LOGBOOK.x01: left open by a program that ended without closing it; run `logbook "
        "repair`"}},
      {"partial record",
       [](RecoveryTest& t) {
         std::vector<std::uint8_t> b = t.data_bytes();
         // 40 bytes are less than a 98-byte record, so they cannot count as an eleventh slot.
         b.resize(b.size() + 40, 'x');
         write_file(t.file("LOGBOOK.dat"), b);
       },
       {"LOGBOOK.dat: 40 bytes after record 10 are a partial record"}},
      {"cut short",
       [](RecoveryTest& t) {
         std::vector<std::uint8_t> b = t.data_bytes();
         // Takes off exactly record 10, while the header and the indexes still speak of it.
         b.resize(b.size() - 98);
         write_file(t.file("LOGBOOK.dat"), b);
       },
       {"LOGBOOK.dat: record_limit 11 but the file holds only 9 record slots (it has been cut "
        "short)",
        "LOGBOOK.x01: entry '26000000:00:09DL9AB' names record 10, outside the data file's 9 "
        "record slots"}},
      {"header of another length",
       [](RecoveryTest& t) {
         write_file(t.file("LOGBOOK.dat"), {0, 0, 0, 0, 1});
       },
       {"LOGBOOK.dat: 5 bytes, shorter than its 10-byte header"}},
      {"foreign rec_size",
       [](RecoveryTest& t) {
         std::vector<std::uint8_t> b = t.data_bytes();
         put_i16(b.data() + kDataRecSize, 90);
         write_file(t.file("LOGBOOK.dat"), b);
       },
       {"LOGBOOK.dat: rec_size 90, but LOGBOOK records are 98 bytes"}},
      {"freed chain with a cycle",
       [](RecoveryTest& t) {
         // The chain runs from free_head to 2, to 5 and back to 2. Both records were live, so
         // their index entries now name freed ones and are reported as well.
         t.put_record(2, freed_record(5));
         t.put_record(5, freed_record(2));
         t.set_data_header(2, 11);
       },
       {"LOGBOOK.dat: the freed chain comes back to record 2 (from freed record 5): it has a "
        "cycle",
        "LOGBOOK.x01: entry '26000000:00:01DL1AB' names record 2, which is not a live record"}},
      {"freed chain leaving the file",
       [](RecoveryTest& t) {
         // Record 3 is properly marked, so the chain is followed through it and fails only at its
         // link to 40.
         t.put_record(3, freed_record(40));
         t.set_data_header(3, 11);
       },
       {"LOGBOOK.dat: the freed chain names record 40 (from freed record 3), outside the "
        "file's 10 record slots"}},
      {"freed chain into a live record",
       [](RecoveryTest& t) { t.set_data_header(6, 11); },
       {"LOGBOOK.dat: the freed chain reaches record 6 (from free_head), which is not marked "
        "freed (FF FF FF FF)"}},
      {"mark off the chain and a half mark",
       [](RecoveryTest& t) {
         // free_head stays 0, so nothing leads to this marked record.
         t.put_record(7, freed_record(0));
         std::vector<std::uint8_t> half = t.stored_record(8);
         // Only two of the four mark bytes are set, which makes the record neither live nor freed.
         half[0] = 0xFF;
         half[1] = 0xFF;
         t.put_record(8, half);
       },
       {"LOGBOOK.dat: record 7 is marked freed but is not on the freed chain",
        "LOGBOOK.dat: record 8 starts FF FF but is not marked freed (FF FF FF FF): neither a "
        "live record nor a freed one"}},
      {"record without entries",
       [](RecoveryTest& t) {
         t.put_record(11, as_bytes(numbered_contact(11)));
         // The limit has to cover the new record, or the report would also call it a slot past
         // record_limit.
         t.set_data_header(0, 12);
       },
       {"LOGBOOK.x01: record 11 has no entry", "LOGBOOK.x04: record 11 has no entry"}},
      {"changed key value",
       [](RecoveryTest& t) {
         // Contact 4 is record 5. Only the data file is rewritten, so the index keeps the old call
         // sign.
         Record r = numbered_contact(4);
         set_field(r.data(), kLogbook, 4, "XX9XX");
         t.put_record(5, as_bytes(r));
       },
       {"LOGBOOK.x02: record 5 has an entry 'DL4AB', but its key value is 'XX9XX'"}},
      {"key 1 value twice",
       [](RecoveryTest& t) {
         // Two copies of record 5 give three records with one key 1 value, and the single line has
         // to name all three.
         t.put_record(11, t.stored_record(5));
         t.put_record(12, t.stored_record(5));
         t.set_data_header(0, 13);
       },
       {"LOGBOOK.x01: key value " + key4 + " of records 5, 11 and 12 is not unique"}},
      {"missing index",
       [](RecoveryTest& t) { std::filesystem::remove(t.file("LOGBOOK.x03")); },
       {"LOGBOOK.x03: does not exist; `logbook repair` makes it"}},
      {"impossible index header",
       [](RecoveryTest& t) {
         std::vector<std::uint8_t> b = read_file(t.file("LOGBOOK.x02"));
         // Only max_keys is changed. The other values in the expected line are those of a sound
         // tree whose 10 entries sit in one node.
         put_i16(b.data() + kIdxMaxKeys, 40);
         write_file(t.file("LOGBOOK.x02"), b);
       },
       {"LOGBOOK.x02: header cannot be: key_len 11, max_keys 40, root 1, free_nodes 0, "
        "next_node 2, first_leaf 1, last_leaf 1"}},
      {"index of another key length",
       [](RecoveryTest& t) { ASSERT_EQ(index_create(t.file("LOGBOOK.x04").c_str(), 3), 0); },
       {"LOGBOOK.x04: key_len 3, but key 4 is 2 bytes long"}},
      {"damaged tree",
       [](RecoveryTest& t) {
         std::vector<std::uint8_t> b = read_file(t.file("LOGBOOK.x04"));
         // Node 1 is root and only leaf of this small tree, so first_leaf has to be 1.
         put_i32(b.data() + kIdxFirstLeaf, 0);
         write_file(t.file("LOGBOOK.x04"), b);
       },
       {"LOGBOOK.x04: first_leaf 0, expected 1"}},
      {"log missing",
       [](RecoveryTest& t) { std::filesystem::remove(t.file("LOGBOOK.dat")); },
       {"LOGBOOK.dat: does not exist, and `logbook repair` cannot make it from the other files; "
        "put back a copy of it if you have one (no backup-*/ folder here holds one), or "
        "`mklogbook` makes an empty log"}},
  };
  for (const Damage& d : cases) {
    // Each case starts from an empty folder, so no damage carries over to the next.
    std::filesystem::remove_all(folder());
    std::filesystem::create_directory(folder());
    make_log(10);
    d.apply(*this);
    CheckReport report;
    EXPECT_EQ(database_check(folder().c_str(), report), 1) << d.name;
    for (const std::string& line : d.lines) {
      EXPECT_NE(std::find(report.problems.begin(), report.problems.end(), line),
                report.problems.end())
          << d.name << ": no line\n  " << line << "\namong\n  " << problems_text(report);
    }
  }
}

TEST_F(DatabaseCheck, ManyProblemsOfOneKindEndInACount) {
  // Makes empty indexes. The 100 records are then appended as bytes, past the engine, so none of
  // them has an entry.
  make_log(0);
  std::vector<std::uint8_t> bytes = data_bytes();
  for (int i = 0; i < 100; ++i) {
    const Record r = numbered_contact(i);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  // One past the 100 records. With the old limit the data file would add a line of its own and
  // shift the positions tested below.
  put_i32(bytes.data() + kDataRecordLimit, 101);
  write_file(file("LOGBOOK.dat"), bytes);
  const CheckReport report = check();
  const auto x01 =
      std::count_if(report.problems.begin(), report.problems.end(),
                    [](const std::string& p) { return p.rfind("LOGBOOK.x01", 0) == 0; });
  // 20 records are named one by one, and a last line counts the other 100 - 20 = 80.
  EXPECT_EQ(x01, 21);
  EXPECT_EQ(report.problems[19], "LOGBOOK.x01: record 20 has no entry");
  EXPECT_EQ(report.problems[20], "LOGBOOK.x01: ... and 80 more records without an entry");
}

TEST_F(DatabaseCheck, ALogHeldOpenByARunningProgramIsReportedAndNotRead) {
  make_log(20);
  const FileNo files[] = {kLogbook, -1};
  // The test itself holds the log open, and the check has to report it as in use elsewhere.
  ASSERT_EQ(open_database(prefix().c_str(), files), 0);
  const CheckReport report = check();
  EXPECT_TRUE(report.open_elsewhere);
  EXPECT_EQ(report.problems,
            std::vector<std::string>{"LOGBOOK: open in another program; its files on disk are "
                                     "not up to date until it closes the log"});
  ASSERT_EQ(report.files.size(), 1u);
  // The log has 20 records; 0 shows that the data file was not read.
  EXPECT_EQ(report.files[0].records, 0);
  for (const IndexSummary& x : report.files[0].indexes) {
    EXPECT_EQ(x.in_use, InUse::HeldElsewhere) << x.name;
  }
  close_database();
  EXPECT_TRUE(check().sound());
}

TEST_F(DatabaseCheck, ChangesNoByteTakesNoLockAndTellsItsProgress) {
  make_log(9000);
  // The five adds without a close leave index marks and a record_limit that a repair would change,
  // so the byte comparison below has something to catch.
  killed_run([] { add_contacts(9000, 5); });
  const auto before = schema_bytes();
  std::vector<std::string> phases;
  long calls = 0;
  CheckReport report;
  const int rc =
      database_check(folder().c_str(), report, [&](const char* phase, long done, long total) {
        ++calls;
        // A name is added only when the phase changes, so a phase that came back later would
        // appear twice and fail the comparison.
        if (phases.empty() || phases.back() != phase) phases.emplace_back(phase);
        EXPECT_LE(done, total);
        // A program may open the log while the check runs: nothing of it is locked.
        const Handle h = host_open(file("LOGBOOK.x01").c_str());
        EXPECT_EQ(host_lock(h), 0) << phase;
        host_close(h);
      });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(schema_bytes(), before);
  EXPECT_EQ(phases, (std::vector<std::string>{"reading LOGBOOK.dat", "checking LOGBOOK.x01",
                                              "checking LOGBOOK.x02", "checking LOGBOOK.x03",
                                              "checking LOGBOOK.x04"}));
  // 9005 / 8192 is 1 in whole numbers, so the limit is 5 * 4 = 20 calls over the five phases:
  // progress is told per block of work, not per record.
  EXPECT_LT(calls, 5 * (9005 / 8192 + 3));
}

TEST_F(DatabaseCheck, AFolderThatCannotBeReadIsAnError) {
  CheckReport report;
  // A folder that cannot be opened gives -1, kept apart from the 1 of a folder with problems.
  EXPECT_EQ(database_check(file("nowhere").c_str(), report), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DatabaseCheck, FailedReadsBecomeProblemLinesNeverACrash) {
  make_log(300);
  // Drops the reads made while filling the log, so that the count below is that of one check
  // alone.
  host_reset_counters();
  CheckReport report;
  ASSERT_EQ(database_check(folder().c_str(), report), 0);
  const long reads = host_calls(HostCall::Read);
  // Fails each read of the sound run in turn, one per round, so every place where the check reads
  // is hit.
  for (long n = 1; n <= reads; ++n) {
    host_fail_nth(HostCall::Read, n);
    const int rc = database_check(folder().c_str(), report);
    host_clear_faults();
    // Either the checker read the block again on its own, or the failure is a line.
    EXPECT_EQ(rc, report.problems.empty() ? 0 : 1) << "read " << n;
  }
}

}  // namespace
}  // namespace logbook::testing
