// Record operations over a small real database: storing, keyed reads and browsing,
// updates, deletes, scans, the unique primary key and the reference check.
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "index/index.h"
#include "platform/host.h"
#include "records/database.h"
#include "records/operations.h"
#include "storage/codec.h"
#include "storage/datafile.h"
#include "support/engine_settings.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::contact;
using testing::get_field;
using testing::key_of;
using testing::kLogbook;
using testing::kPfxTrans;
using testing::kPrefix;
using testing::set_field;
using Record = std::vector<char>;

// kPfx links two files: a PFX value in a PFX_TRANS record must name a PREFIX record, unless it is
// blank.
constexpr ElementId kCallsign = 4;
constexpr ElementId kComment = 10;
constexpr ElementId kWpx = 11;
constexpr ElementId kPfx = 12;

// Gives each test its own folder with three empty files, of which LOGBOOK and PFX_TRANS are open.
// PREFIX exists but stays closed, so that a test can watch the reference check open it.
class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::create_files("", {kLogbook, kPrefix, kPfxTrans});
    const FileNo files[] = {kLogbook, kPfxTrans, -1};
    ASSERT_EQ(open_database("", files), 0);
  }
  void TearDown() override {
    // The indexes are checked while the files are still open, after each test, so a test that
    // plants a wrong index entry has to take it out again. PREFIX is checked only if something
    // opened it.
    for (FileNo f : {kLogbook, kPrefix, kPfxTrans}) {
      if (!file_is_open(f)) continue;
      for (int k = 1; k <= key_count(f); ++k) {
        EXPECT_TRUE(index_check(tree_for_key(f, static_cast<KeyNo>(k))).empty())
            << file_table[f] << " key " << k;
      }
    }
    close_database();
  }

  // The buffer is filled with zero bytes, not blanks. A test that builds a new record in it calls
  // record_clear first.
  Record buffer(FileNo f = kLogbook) { return Record(static_cast<std::size_t>(record_size(f))); }
  // The call signs met walking key k from first to last.
  std::vector<std::string> walk(KeyNo k) {
    std::vector<std::string> calls;
    Record r = buffer();
    for (int rc = record_first(kLogbook, k, r.data()); rc == 0;
         rc = record_next(kLogbook, k, r.data())) {
      calls.push_back(get_field(r.data(), kLogbook, kCallsign).substr(0, 6));
    }
    return calls;
  }
  // Refers to the header the engine holds in memory, so it shows changes before anything is
  // closed. It may be used only while LOGBOOK is open, as the slot number comes from the open
  // file.
  const DataFileHeader& logbook_header() {
    return data_files[static_cast<std::size_t>(open_files[kLogbook].data_slot)].header;
  }
  // Takes the value of key k from r and reads the record found into out, which may be the same
  // buffer. On success that record is the current one.
  int find(const Record& r, KeyNo k, Record& out) {
    const std::string key = key_of(r.data(), kLogbook, k);
    return record_find(kLogbook, k, key.c_str(), out.data());
  }

  testing::EngineDefaults defaults_;
  testing::TempDir dir_;
  testing::ChangeDir cd_{dir_.path()};
};

// Date and call sign both rise from kA to kC, so keys 1 and 2 give the same order and an expected
// walk is easy to tell.
const Record kA = contact("260101", "10:00:00", "AA1AAA", "first");
const Record kB = contact("260102", "10:00:00", "BB1BBB", "second");
const Record kC = contact("260103", "10:00:00", "CC1CCC", "third");

TEST_F(Operations, ADuplicatePrimaryKeyIsRefusedAndItsSlotFreed) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  // Only the comment and the last value differ from kA. Date, time and call sign, which make up
  // the primary key, are the same.
  Record same = contact("260101", "10:00:00", "AA1AAA", "other comment", "14");
  EXPECT_EQ(record_add(kLogbook, same.data()), -1);
  EXPECT_EQ(errno, DUPLICATE);
  // record_limit is one more than the highest slot in use: 2 after the first add, 3 once the
  // refused record has taken slot 2. The refusal does not lower it again; slot 2 goes to the head
  // of the freed chain.
  EXPECT_EQ(logbook_header().record_limit, 3) << "the refused record took a slot";
  EXPECT_EQ(logbook_header().free_head, 2) << "and gave it back to the freed chain";
  EXPECT_EQ(walk(2), std::vector<std::string>{"AA1AAA"});
  // kB goes into slot 2 from the chain, so the limit stays at 3.
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  EXPECT_EQ(logbook_header().record_limit, 3) << "the freed slot is used again";
}

TEST_F(Operations, AFileWithoutARecNoLeftRefusesTheAddAndEntersNothing) {
  // The header is changed on disk while the database is closed, so that the next open reads the
  // new limit.
  close_database();
  // The largest value of a signed 32-bit number: one more record would need a limit that does not
  // fit.
  const RecNo last = 0x7FFFFFFF;
  std::vector<std::uint8_t> header = testing::read_file("LOGBOOK.dat");
  put_i32(header.data() + kDataRecordLimit, last);
  testing::write_file("LOGBOOK.dat", header);
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);

  errno = 0;
  EXPECT_EQ(record_add(kLogbook, kA.data()), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(logbook_header().record_limit, last);
  Record r = buffer();
  // A refusal for lack of a record number must come without an entry in any of the four indexes,
  // or a walk would meet a record that was never stored.
  for (KeyNo k = 1; k <= 4; ++k) EXPECT_EQ(record_first(kLogbook, k, r.data()), -1) << k;
}

TEST_F(Operations, RepeatedCallSignsAreAcceptedAndFoundInIndexOrder) {
  const Record first = contact("260101", "10:00:00", "DL1ABC", "older");
  const Record second = contact("260201", "11:00:00", "DL1ABC", "newer");
  ASSERT_EQ(record_add(kLogbook, first.data()), 0);
  ASSERT_EQ(record_add(kLogbook, second.data()), 0);
  Record r = buffer();
  // A find by a repeated value lands on the first of the equal entries, and record_next then goes
  // through the others.
  ASSERT_EQ(find(first, 2, r), 0);
  // An entry joins its equals in front of them, so the one stored last comes first.
  EXPECT_EQ(get_field(r.data(), kLogbook, kComment).substr(0, 5), "newer");
  ASSERT_EQ(record_next(kLogbook, 2, r.data()), 0);
  EXPECT_EQ(get_field(r.data(), kLogbook, kComment).substr(0, 5), "older");
}

TEST_F(Operations, PrefixReferencesAreCheckedAndPrefixOpensOnDemand) {
  // The cleared record has a blank PFX, so the first add has no reference to check and PREFIX
  // stays closed.
  Record t = buffer(kPfxTrans);
  record_clear(kPfxTrans, t.data());
  set_field(t.data(), kPfxTrans, kWpx, "DL1");
  ASSERT_EQ(record_add(kPfxTrans, t.data()), 0) << "a blank PFX refers to nothing";
  EXPECT_FALSE(file_is_open(kPrefix));

  set_field(t.data(), kPfxTrans, kWpx, "DL2");
  set_field(t.data(), kPfxTrans, kPfx, "DL");
  // PREFIX is still empty, so "DL" names no record there. The reference is checked before a slot
  // is taken: the limit stays at 2, unlike after a refused duplicate, which leaves a freed slot
  // behind.
  EXPECT_EQ(record_add(kPfxTrans, t.data()), -1);
  EXPECT_EQ(errno, NOT_FOUND);
  EXPECT_TRUE(file_is_open(kPrefix)) << "the check opened PREFIX";
  EXPECT_EQ(
      data_files[static_cast<std::size_t>(open_files[kPfxTrans].data_slot)].header.record_limit, 2)
      << "nothing was stored";

  Record p = buffer(kPrefix);
  record_clear(kPrefix, p.data());
  set_field(p.data(), kPrefix, kPfx, "DL");
  // Once PREFIX holds "DL", the very record refused above is accepted unchanged.
  ASSERT_EQ(record_add(kPrefix, p.data()), 0);
  EXPECT_EQ(record_add(kPfxTrans, t.data()), 0);
  close_database();
  // Read from the disk after the close. PREFIX was not in the list given to open_database, yet
  // close_database has to close it too.
  EXPECT_EQ(testing::file_i16("PREFIX.x01", 16), 0) << "closed with the others";
}

TEST_F(Operations, UpdatesThatKeepThePrimaryKeySucceed) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  Record r = buffer();
  ASSERT_EQ(find(kA, 1, r), 0);
  set_field(r.data(), kLogbook, kComment, "changed");
  EXPECT_EQ(record_update(kLogbook, r.data()), 0);
  // The first update leaves the record current, so the second needs no new find.
  set_field(r.data(), kLogbook, kCallsign, "ZZ9ZZZ");
  EXPECT_EQ(record_update(kLogbook, r.data()), 0) << "a key other than the primary changes";
  Record back = buffer();
  // The record is reached by its new call sign, and the walk below shows a single entry: the one
  // for the old call sign is gone.
  ASSERT_EQ(find(r, 2, back), 0);
  EXPECT_EQ(back, r);
  EXPECT_EQ(walk(2), std::vector<std::string>{"ZZ9ZZZ"});
}

TEST_F(Operations, ARefusedUpdateLeavesTheRecordReachableByItsOldValues) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  Record r = buffer();
  // Makes kB current, so the update below tries to turn kB into a record with the primary key of
  // kA.
  ASSERT_EQ(find(kB, 1, r), 0);
  Record clash = kA;
  set_field(clash.data(), kLogbook, kComment, "clash");
  EXPECT_EQ(record_update(kLogbook, clash.data()), -1);
  EXPECT_EQ(errno, DUPLICATE);
  // All four keys are tried, because a refused update must not leave some indexes with the new
  // values and others with the old ones.
  for (KeyNo k = 1; k <= 4; ++k) {
    Record back = buffer();
    ASSERT_EQ(find(kB, k, back), 0) << "key " << k;
  }
  Record back = buffer();
  ASSERT_EQ(find(kB, 1, back), 0);
  EXPECT_EQ(back, kB) << "the stored record was not rewritten";
  EXPECT_EQ(walk(2), (std::vector<std::string>{"AA1AAA", "BB1BBB"}));
}

TEST_F(Operations, NoCurrentRecordMeansNoUpdateOrDelete) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  // The add above stores a record but makes none current, so there is nothing for an update to
  // rewrite.
  EXPECT_EQ(record_update(kLogbook, kA.data()), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(record_delete(kLogbook), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  Record r = buffer();
  ASSERT_EQ(find(kA, 1, r), 0);
  // The delete works on the record just found and leaves no current record, which is why the next
  // delete and update are refused.
  EXPECT_EQ(record_delete(kLogbook), 0);
  EXPECT_EQ(record_delete(kLogbook), -1) << "a second delete in a row";
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(record_update(kLogbook, kA.data()), -1);
  EXPECT_EQ(errno, NO_CURRENT);
}

TEST_F(Operations, AScanPastTheEndLeavesNothingToUpdateOrDelete) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  Record r = buffer();
  // With no current record yet, the scan starts at record 1, the only one here.
  ASSERT_EQ(record_scan_next(kLogbook, r.data()), 0);
  EXPECT_EQ(record_scan_next(kLogbook, r.data()), -1);
  EXPECT_EQ(errno, AT_END);
  // After the scan has ended, the current number is 2, one past the last record. An update that
  // took it as it stands would write kB there and lengthen the file.
  EXPECT_EQ(record_update(kLogbook, kB.data()), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(record_delete(kLogbook), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(logbook_header().record_limit, 2) << "nothing was written past the records";
}

TEST_F(Operations, AFreedCurrentRecordIsNoCurrentRecord) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  Record r = buffer();
  ASSERT_EQ(find(kA, 1, r), 0);
  // Kept before the delete, which clears the current record.
  const RecNo freed = open_files[kLogbook].current_record;
  ASSERT_EQ(record_delete(kLogbook), 0);
  open_files[kLogbook].current_record = freed;  // as a stale number from before the delete would be
  // Update and delete must look at the slot itself, not just at the number. An update would put
  // data in a slot the freed chain still hands out, and a delete would free it twice.
  EXPECT_EQ(record_update(kLogbook, kC.data()), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(record_delete(kLogbook), -1);
  EXPECT_EQ(errno, NO_CURRENT);
  EXPECT_EQ(logbook_header().free_head, freed) << "the freed chain is as it was";
  EXPECT_EQ(walk(1), std::vector<std::string>{"BB1BBB"});
}

TEST_F(Operations, AnAddDoesNotChangeTheCurrentRecordButRecordCurrentDoes) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  Record r = buffer();
  ASSERT_EQ(find(kA, 1, r), 0);
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  Record changed = kA;
  set_field(changed.data(), kLogbook, kComment, "rewritten");
  // kB was added in between, but the current record is still kA from the find, so the update
  // rewrites kA and not the newest record.
  ASSERT_EQ(record_update(kLogbook, changed.data()), 0) << "rewrites A, current before the add";
  ASSERT_EQ(find(kA, 1, r), 0);
  EXPECT_EQ(r, changed);

  ASSERT_EQ(record_add(kLogbook, kC.data()), 0);
  // An add moves the cursor of each key to its new entry without making the record current.
  // record_current reads the record under the cursor and makes it current, so the update below
  // meets kC.
  ASSERT_EQ(record_current(kLogbook, 3, r.data()), 0) << "every cursor is on the new entry";
  EXPECT_EQ(r, kC);
  Record c2 = kC;
  set_field(c2.data(), kLogbook, kComment, "c2");
  ASSERT_EQ(record_update(kLogbook, c2.data()), 0);
  ASSERT_EQ(find(kC, 1, r), 0);
  EXPECT_EQ(r, c2);
}

TEST_F(Operations, BrowsingAnEmptyFile) {
  Record r = buffer();
  // The five operations share one signature, so one loop can run them. The code tells which end
  // was met: first and next report the end, last and prev the beginning, and current finds no
  // entry.
  const struct {
    int (*op)(FileNo, KeyNo, char*);
    int code;
  } cases[] = {{record_first, AT_END},
               {record_last, AT_BEGINNING},
               {record_next, AT_END},
               {record_prev, AT_BEGINNING},
               {record_current, NOT_FOUND}};
  for (const auto& c : cases) {
    for (KeyNo k = 1; k <= 4; ++k) {
      // Cleared before each call, so a code left by the one before cannot pass for the right one.
      errno = 0;
      EXPECT_EQ(c.op(kLogbook, k, r.data()), -1);
      EXPECT_EQ(errno, c.code);
    }
  }
}

TEST_F(Operations, BrowsingStopsAtBothEndsWithTheCursorRules) {
  // Added out of order, so that the order read back must come from the index and not from the
  // slots.
  for (const Record* x : {&kB, &kA, &kC}) ASSERT_EQ(record_add(kLogbook, x->data()), 0);
  // The adds leave each cursor on the entry they made last. Opening again gives cursors without a
  // position, which the next two reads need.
  close_database();
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  Record r = buffer();
  ASSERT_EQ(record_next(kLogbook, 1, r.data()), 0) << "next without a position is first";
  EXPECT_EQ(r, kA);
  // Each key has its own cursor: key 1 already stands on kA, but key 2 still has no position, so
  // prev starts from the last entry.
  ASSERT_EQ(record_prev(kLogbook, 2, r.data()), 0) << "prev without a position is last";
  EXPECT_EQ(r, kC);

  ASSERT_EQ(record_last(kLogbook, 1, r.data()), 0);
  // The two ends differ. Going past the last key leaves the cursor on it, so current still gives
  // kC and prev then gives kB.
  EXPECT_EQ(record_next(kLogbook, 1, r.data()), -1);
  EXPECT_EQ(errno, AT_END);
  ASSERT_EQ(record_current(kLogbook, 1, r.data()), 0);
  EXPECT_EQ(r, kC) << "the cursor stays on the last key";
  ASSERT_EQ(record_prev(kLogbook, 1, r.data()), 0);
  EXPECT_EQ(r, kB);

  ASSERT_EQ(record_first(kLogbook, 1, r.data()), 0);
  // Going before the first key moves the cursor off it, so current finds nothing, and the
  // following next returns to kA instead of passing over it.
  EXPECT_EQ(record_prev(kLogbook, 1, r.data()), -1);
  EXPECT_EQ(errno, AT_BEGINNING);
  EXPECT_EQ(record_current(kLogbook, 1, r.data()), -1) << "before the first key";
  EXPECT_EQ(errno, NOT_FOUND);
  ASSERT_EQ(record_next(kLogbook, 1, r.data()), 0);
  EXPECT_EQ(r, kA);
}

TEST_F(Operations, AFailedFindLeavesTheCursorOnTheNextGreaterKey) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  ASSERT_EQ(record_add(kLogbook, kC.data()), 0);
  Record r = buffer();
  const Record before = r;
  // kB lies between the two stored keys, so the search stops at kC. A caller can use this to start
  // browsing from a value that is not stored.
  EXPECT_EQ(find(kB, 1, r), -1);
  EXPECT_EQ(errno, NOT_FOUND);
  EXPECT_EQ(r, before) << "the buffer is untouched";
  ASSERT_EQ(record_current(kLogbook, 1, r.data()), 0);
  EXPECT_EQ(r, kC);
}

TEST_F(Operations, RecordExistsReadsNothingAndKeepsTheCurrentRecord) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  Record r = buffer();
  ASSERT_EQ(find(kA, 1, r), 0);
  const RecNo current = open_files[kLogbook].current_record;
  const std::string key = key_of(kB.data(), kLogbook, 2);
  // Asks by key 2 while the record was found by key 1. The buffer and the current record stay as
  // they were, but the cursor of key 2 moves to kB, as the read by record_current shows.
  EXPECT_EQ(record_exists(kLogbook, 2, key.c_str()), 0);
  EXPECT_EQ(r, kA);
  EXPECT_EQ(open_files[kLogbook].current_record, current);
  ASSERT_EQ(record_current(kLogbook, 2, r.data()), 0);
  EXPECT_EQ(r, kB);
  // Eleven characters, the full width of the call sign key, with a value no record has.
  EXPECT_EQ(record_exists(kLogbook, 2, std::string(11, 'Q').c_str()), -1);
  EXPECT_EQ(errno, NOT_FOUND);
}

// A slot that starts FF FF without the whole freed mark holds no live record either:
// neither a scan nor an update reads one there.
TEST_F(Operations, ASlotStartingFfFfIsNoLiveRecord) {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(record_add(kLogbook, contact("26010" + std::to_string(i), "00:00:00", "N").data()),
              0);
  }
  Record damaged = buffer();
  damaged[0] = damaged[1] = '\xFF';
  // Written straight into slot 2, past the indexes, which therefore keep their entries for the old
  // record and still pass the check in TearDown.
  ASSERT_EQ(datafile_write(open_files[kLogbook].data_slot, 2, damaged.data()), 0);
  Record r = buffer();
  std::vector<RecNo> seen;
  while (record_scan_next(kLogbook, r.data()) == 0)
    seen.push_back(open_files[kLogbook].current_record);
  EXPECT_EQ(seen, (std::vector<RecNo>{1, 3}));
  // Set by hand, as no scan makes this slot current. The refused delete also leaves the index
  // entries alone.
  open_files[kLogbook].current_record = 2;
  EXPECT_EQ(record_delete(kLogbook), -1);
  EXPECT_EQ(errno, NO_CURRENT);
}

TEST_F(Operations, AScanPassesOverFreedRecordsAndStaysAtTheEnd) {
  std::vector<Record> five;
  for (int i = 1; i <= 5; ++i) {
    five.push_back(contact("26010" + std::to_string(i), "00:00:00", "N" + std::to_string(i)));
    ASSERT_EQ(record_add(kLogbook, five.back().data()), 0);
  }
  Record r = buffer();
  // Two slots that do not adjoin are freed, so the scan has to pass over a gap twice. The last
  // delete leaves no current record, and so the scan below begins at record 1.
  for (int gone : {2, 4}) {
    ASSERT_EQ(find(five[static_cast<std::size_t>(gone - 1)], 1, r), 0);
    ASSERT_EQ(record_delete(kLogbook), 0);
  }
  std::vector<RecNo> seen;
  while (record_scan_next(kLogbook, r.data()) == 0) {
    // A successful step sets errno to 0, so a caller can tell the end from an error by errno once
    // the loop stops.
    EXPECT_EQ(errno, 0);
    seen.push_back(open_files[kLogbook].current_record);
  }
  EXPECT_EQ(seen, (std::vector<RecNo>{1, 3, 5}));
  EXPECT_EQ(errno, AT_END);
  // Five slots were used, so 6 is the first number past them. Each further call still moves the
  // number on by one but reports the end again; only a reset brings the scan back to the start.
  EXPECT_EQ(open_files[kLogbook].current_record, 6);
  EXPECT_EQ(record_scan_next(kLogbook, r.data()), -1);
  EXPECT_EQ(errno, AT_END);
  EXPECT_EQ(open_files[kLogbook].current_record, 7);
  ASSERT_EQ(record_scan_reset(kLogbook), 0);
  ASSERT_EQ(record_scan_next(kLogbook, r.data()), 0);
  EXPECT_EQ(r, five[0]) << "a reset scan starts again at record 1";
}

// A scan over more records than one read of the data file brings in, with the scanned
// record updated or deleted and records added (into freed slots behind the scan, or
// past the end) between its steps: each step gives the record that reading slot after
// slot from the one after the current record finds, and makes it current.
TEST_F(Operations, AScanStepGivesWhatTheDataFileHoldsAsItIsChanged) {
  int made = 0;
  const auto next_contact = [&made] {
    ++made;
    // Counts up through the date and the call sign, so no add is refused as a duplicate: the first
    // contact has the date "260001" and the call sign "K1".
    return contact("26" + std::to_string(100000 + made).substr(2), "10:00:00",
                   "K" + std::to_string(made));
  };
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(record_add(kLogbook, next_contact().data()), 0);
  const DataSlot data = open_files[kLogbook].data_slot;
  Record r = buffer();
  Record want = buffer();
  for (int step = 1;; ++step) {
    // Works out the answer before the scan step: from the slot after the current record, each slot
    // is read by itself until a live one turns up. If there is none, expected ends at the record
    // limit, which is also where the scan must stop.
    RecNo expected = open_files[kLogbook].current_record + 1;
    bool found = false;
    while (!found && expected < datafile_record_limit(data)) {
      ASSERT_EQ(datafile_read(data, expected, want.data()), 0);
      found = slot_state(want.data()) == SlotState::Live;
      if (!found) ++expected;
    }
    ASSERT_EQ(record_scan_next(kLogbook, r.data()) == 0, found) << "step " << step;
    ASSERT_EQ(open_files[kLogbook].current_record, expected) << "step " << step;
    if (!found) break;
    ASSERT_EQ(r, want) << "step " << step;
    // Updating the scanned record keeps it current, so the scan goes on behind it. The next steps
    // must not give contents read before the change.
    if (step % 5 == 0) {
      set_field(r.data(), kLogbook, kComment, "step " + std::to_string(step));
      ASSERT_EQ(record_update(kLogbook, r.data()), 0);
    }
    // No slot is free at this point, so the record goes past the end and the scan must still reach
    // it. One add for four steps lets the scan catch up in the end.
    if (step % 4 == 0) {
      ASSERT_EQ(record_add(kLogbook, next_contact().data()), 0);
    }
    if (step == 1000 || step == 2500) {
      ASSERT_EQ(record_delete(kLogbook), 0);  // the scan starts again from record 1
      // The first add takes the slot just freed, the second goes to the end.
      ASSERT_EQ(record_add(kLogbook, next_contact().data()), 0);
      ASSERT_EQ(record_add(kLogbook, next_contact().data()), 0);
    }
  }
  EXPECT_EQ(errno, AT_END);
  // The 3000 first records and those added on the way, with two restarts, bring the limit to 4836,
  // so the scan has gone well beyond the records it began with.
  EXPECT_GT(logbook_header().record_limit, 4000);
}

TEST_F(Operations, AnIndexNamingARecordPastTheDataIsRefused) {
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  const std::string key = key_of(kB.data(), kLogbook, 2);
  // Plants an entry for record 99 under the call sign of kB, while the file holds only record 1.
  ASSERT_EQ(index_insert(tree_for_key(kLogbook, 2), key.c_str(), 99, 0), 0);
  Record r = buffer();
  const Record before = r;
  // The number is checked against the data before anything is read, so the caller's buffer stays
  // untouched and no record becomes current.
  EXPECT_EQ(record_find(kLogbook, 2, key.c_str(), r.data()), -1);
  EXPECT_EQ(errno, INDEX_CORRUPT);
  EXPECT_EQ(r, before);
  EXPECT_EQ(open_files[kLogbook].current_record, 0);
  // Takes the planted entry out, so that the index again names only the stored record.
  ASSERT_EQ(index_remove(tree_for_key(kLogbook, 2), key.c_str(), 99), 0);
}

TEST_F(Operations, EachOperationMovesOnlyTheDataRecordsItNeeds) {
  set_cache_limit(0);  // the transfers themselves, not what the block cache saves of them
  ASSERT_EQ(record_add(kLogbook, kA.data()), 0);
  ASSERT_EQ(record_add(kLogbook, kB.data()), 0);
  // Transfers are logged for all files; this handle picks out those of the data file, so index
  // reads and writes do not count.
  const Handle data = data_files[static_cast<std::size_t>(open_files[kLogbook].data_slot)].handle;
  Record r = buffer();
  Record changed = kA;
  set_field(changed.data(), kLogbook, kComment, "changed");
  const Record d = contact("260104", "10:00:00", "DD1DDD");
  // The cases run in this order and build on each other: find makes kA current, update rewrites
  // it, next moves to kB, delete frees slot 2, and the add of kC fills it. That add reads once,
  // because the freed slot holds the link to the next one; an add at the end has nothing to read.
  // The refused add repeats the record stored just before it.
  const struct {
    const char* what;
    std::function<int()> op;
    int reads;
    int writes;
  } cases[] = {
      {"find", [&] { return find(kA, 1, r); }, 1, 0},
      {"update", [&] { return record_update(kLogbook, changed.data()); }, 1, 1},
      {"next", [&] { return record_next(kLogbook, 1, r.data()); }, 1, 0},
      {"delete", [&] { return record_delete(kLogbook); }, 1, 1},
      {"add into the freed slot", [&] { return record_add(kLogbook, kC.data()); }, 1, 1},
      {"add at the end", [&] { return record_add(kLogbook, d.data()); }, 0, 1},
      // A refused add writes the freed record it leaves, never the refused record itself.
      {"refused add", [&] { return record_add(kLogbook, d.data()) == -1 ? 0 : -1; }, 0, 1},
      {"exists", [&] { return record_exists(kLogbook, 2, key_of(kC.data(), kLogbook, 2).c_str()); },
       0, 0},
  };
  for (const auto& c : cases) {
    std::vector<Transfer> log;
    // Logging is on only during the operation, so the preparation and the checks are not counted.
    host_record_transfers(&log);
    const int rc = c.op();
    host_record_transfers(nullptr);
    ASSERT_EQ(rc, 0) << c.what;
    int reads = 0;
    int writes = 0;
    for (const Transfer& t : log) {
      if (t.handle != data) continue;
      EXPECT_EQ(t.bytes, 98u) << c.what << ": whole records only";
      (t.kind == HostCall::Read ? reads : writes) += 1;
    }
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(writes, c.writes) << c.what;
  }
}

TEST_F(Operations, OperationsOnFilesThatAreNotOpenOrKeysTheyLack) {
  Record r = buffer();
  const std::string key(25, ' ');
  // Two kinds of refusal: a file that is not open, or a number that is no file, gives EBADF; an
  // open file asked for a key it lacks gives EINVAL. LOGBOOK has keys 1 to 4, so 0 and 5 lie just
  // outside.
  const struct {
    FileNo file;
    KeyNo k;
    int code;
  } cases[] = {{kPrefix, 1, EBADF},   {-1, 1, EBADF},        {21, 1, EBADF},        {500, 1, EBADF},
               {kLogbook, 0, EINVAL}, {kLogbook, 5, EINVAL}, {kPfxTrans, 3, EINVAL}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(record_find(c.file, c.k, key.c_str(), r.data()), -1);
    EXPECT_EQ(errno, c.code) << c.file << "/" << c.k;
    EXPECT_EQ(record_first(c.file, c.k, r.data()), -1);
    EXPECT_EQ(record_exists(c.file, c.k, key.c_str()), -1);
    EXPECT_EQ(errno, c.code);
  }
  // These operations take no key number, so only the file can be refused. The casts give the list
  // a single type, which a loop over a braced list needs.
  for (FileNo f : {kPrefix, static_cast<FileNo>(-1), static_cast<FileNo>(21)}) {
    EXPECT_EQ(record_add(f, r.data()), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(record_update(f, r.data()), -1);
    EXPECT_EQ(record_delete(f), -1);
    EXPECT_EQ(record_scan_next(f, r.data()), -1);
    EXPECT_EQ(record_scan_reset(f), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

}  // namespace
}  // namespace logbook
