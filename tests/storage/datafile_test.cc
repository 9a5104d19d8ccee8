/*
 * Exercises data files of fixed-size records through numbered slots: opening, inserting, reading,
 * writing, freeing, rereading and closing. Expected files are built from bytes by data_file, live,
 * freed and damaged, then compared with the disk. The header lives in data_files while a slot is
 * open and reaches the disk at close, so tests that check it on disk close the slot first. Bad
 * arguments and impossible headers return an error with the slot table intact, whereas failed
 * transfers, damaged free chains and refused memory end the process, so those run in a child
 * through EXPECT_EXIT.
 */
#include "storage/datafile.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "storage/create.h"
#include "support/engine_settings.h"
#include "support/fatal_output.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// Larger than the 8 bytes a freed record needs for its mark and link, so four bytes are left over
// that freeing must set to zero.
constexpr std::int16_t kRecSize = 12;
constexpr RecNo kMaxRecNo = std::numeric_limits<RecNo>::max();
constexpr RecNo kMinRecNo = std::numeric_limits<RecNo>::min();

// Stores v low byte first, so 5 becomes 05 00 00 00. The cast to unsigned comes before the shift
// so that negative values have a definite pattern: -1 becomes FF FF FF FF. The caller must have
// sized b to at least at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// The bytes of a data file: its header fields, then the given records.
Bytes data_file(RecNo free_head, RecNo record_limit, std::int16_t rec_size,
                const std::vector<Bytes>& records = {}) {
  // free_head is at 0, record_limit at 4 and rec_size at 8. record_limit is one more than the last
  // record number, so a file of two records carries 3. Nothing here checks the values against each
  // other, which lets tests build headers that the engine must refuse.
  Bytes b(10, 0);
  put32(b, 0, free_head);
  put32(b, 4, record_limit);
  b[8] = static_cast<std::uint8_t>(rec_size & 0xFF);
  b[9] = static_cast<std::uint8_t>((rec_size >> 8) & 0xFF);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// A live record of kRecSize bytes, all c.
Bytes live(char c) {
  return Bytes(kRecSize, static_cast<std::uint8_t>(c));
}

// A freed record of kRecSize bytes chained to next.
Bytes freed(RecNo next) {
  Bytes b(kRecSize, 0);
  put32(b, 0, -1);
  put32(b, 4, next);
  return b;
}

// A slot of kRecSize bytes that starts FF FF without the whole freed mark.
Bytes damaged() {
  Bytes b = freed(0);
  // The mark FF FF FF FF becomes FF FF FF 00, neither a whole freed mark nor the start of a live
  // record.
  b[3] = 0;
  return b;
}

// The same bytes as live(c), in a string whose c_str can be handed to insert and write.
std::string text(char c) {
  return std::string(kRecSize, c);
}

// A failed read is recorded as a test failure naming the record, but the buffer is still returned,
// so the caller's own comparison runs as well.
Bytes read_record(DataSlot slot, RecNo rec) {
  Bytes b(kRecSize, 0);
  EXPECT_EQ(datafile_read(slot, rec, reinterpret_cast<char*>(b.data())), 0) << rec;
  return b;
}

// Record transfers as the file sees them: nothing held in the block cache.
class DataFile : public ::testing::Test {
 protected:
  // This runs after the member defaults has been constructed, so the zero limit is the one in
  // force when a test begins. With nothing cached, every record transfer shows up in the host call
  // counts.
  DataFile() { set_cache_limit(0); }
  void TearDown() override {
    // Faults go first because closing a slot seeks and writes the header, and a fault met there
    // would end the whole test program.
    host_clear_faults();
    for (DataSlot s = 0; s < kMaxDataFiles; ++s) {
      // A handle of 0 marks a free slot. Closing the rest matters because the slot table outlives
      // the fixture, and many tests expect their first open to get slot 0.
      if (data_files[static_cast<std::size_t>(s)].handle != 0) (void)datafile_close(s);
    }
  }

  // A new, empty data file of kRecSize records, opened.
  DataSlot open_new(const char* name = "T.dat") {
    EXPECT_EQ(datafile_create(dir.file(name).c_str(), kRecSize), 0);
    return datafile_open(dir.file(name).c_str());
  }

  // Opens a file written from bytes.
  DataSlot open_bytes(const Bytes& bytes, const char* name = "T.dat") {
    write_file(dir.file(name), bytes);
    return datafile_open(dir.file(name).c_str());
  }

  testing::EngineDefaults defaults;
  TempDir dir;
};

TEST_F(DataFile, FirstInsertIsRecordOneAndRecordsLieAfterTheHeader) {
  const DataSlot slot = open_new();
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(datafile_insert(slot, text('a').c_str()), 1);
  // A new file has record_limit 1. The first insert takes that number as its record and moves the
  // limit on to 2.
  EXPECT_EQ(data_files[0].header.record_limit, 2);
  EXPECT_EQ(datafile_insert(slot, text('b').c_str()), 2);
  EXPECT_EQ(datafile_insert(slot, text('c').c_str()), 3);
  // The close has to come before the comparison, since it is what puts record_limit 4 on disk.
  // Record n starts at 10 + (n - 1) * 12, so record 3 lies at byte 34.
  ASSERT_EQ(datafile_close(slot), 0);
  EXPECT_EQ(read_file(dir.file("T.dat")),
            data_file(0, 4, kRecSize, {live('a'), live('b'), live('c')}));
}

TEST_F(DataFile, EachRecordTransferIsOneHostCall) {
  const DataSlot slot = open_bytes(data_file(0, 3, kRecSize, {live('a'), live('b')}));
  // Opening has already read the header, so the counters start again here to count record
  // transfers alone.
  host_reset_counters();
  EXPECT_EQ(read_record(slot, 2), live('b'));
  EXPECT_EQ(host_calls(HostCall::Read), 1);
  EXPECT_EQ(datafile_write(slot, 1, text('z').c_str()), 0);
  EXPECT_EQ(datafile_insert(slot, text('c').c_str()), 3);
  // One write is the changed record and one is the insert. With an empty free chain an insert
  // appends in a single transfer, and the new record_limit stays in memory.
  EXPECT_EQ(host_calls(HostCall::Write), 2);
  EXPECT_EQ(read_record(slot, 1), live('z'));
}

TEST_F(DataFile, FreedRecordsAreReusedLastFreedFirst) {
  const DataSlot slot = open_new();
  for (RecNo r = 1; r <= 6; ++r) ASSERT_EQ(datafile_insert(slot, text('x').c_str()), r);
  EXPECT_EQ(datafile_free(slot, 3), 0);
  EXPECT_EQ(datafile_free(slot, 5), 0);
  // Freeing puts a record at the front of the chain: after 3 and then 5 it runs 5, 3, 0. Each
  // freed record holds the number of the one freed before it, and 0 ends the chain.
  EXPECT_EQ(data_files[0].header.free_head, 5);
  EXPECT_EQ(read_record(slot, 5), freed(3));
  EXPECT_EQ(read_record(slot, 3), freed(0));

  // Inserts take from the front of the chain, first 5 and then 3, and leave record_limit at 7.
  // Only when free_head is back to 0 does an insert append, which gives 7.
  EXPECT_EQ(datafile_insert(slot, text('e').c_str()), 5);
  EXPECT_EQ(datafile_insert(slot, text('c').c_str()), 3);
  EXPECT_EQ(data_files[0].header.record_limit, 7);
  EXPECT_EQ(data_files[0].header.free_head, 0);
  EXPECT_EQ(datafile_insert(slot, text('g').c_str()), 7);
  EXPECT_EQ(read_record(slot, 5), live('e'));
  EXPECT_EQ(read_record(slot, 3), live('c'));
}

TEST_F(DataFile, HeaderIsHeldInMemoryAndWrittenBackAtClose) {
  const std::string path = dir.file("T.dat");
  DataSlot slot = open_new();
  for (int i = 0; i < 4; ++i) ASSERT_GT(datafile_insert(slot, text('x').c_str()), 0);
  ASSERT_EQ(datafile_free(slot, 2), 0);
  // The disk still has the header written at creation, free_head 0 and record_limit 1, although
  // four records were inserted and one was freed.
  const Bytes opened_header = data_file(0, 1, kRecSize);
  const Bytes on_disk = read_file(path);
  EXPECT_EQ(Bytes(on_disk.begin(), on_disk.begin() + 10), opened_header);

  ASSERT_EQ(datafile_close(slot), 0);
  EXPECT_EQ(data_files[0].handle, 0);
  EXPECT_EQ(read_file(path),
            data_file(2, 5, kRecSize, {live('x'), freed(0), live('x'), live('x')}));
  slot = datafile_open(path.c_str());
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(data_files[0].header.free_head, 2);
  EXPECT_EQ(data_files[0].header.record_limit, 5);
  EXPECT_EQ(data_files[0].header.rec_size, kRecSize);
  // The free chain survives closing and reopening: record 2 is reused before the file grows.
  EXPECT_EQ(datafile_insert(slot, text('n').c_str()), 2);
}

TEST_F(DataFile, AReadOnlySlotReadsAndRefusesEveryWriteWithErofs) {
  const Bytes bytes = data_file(0, 3, kRecSize, {live('a'), live('b')});
  write_file(dir.file("T.dat"), bytes);
  const DataSlot slot = datafile_open_readonly(dir.file("T.dat").c_str());
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(read_record(slot, 2), live('b'));
  // Reset after the permitted read, so that the write count below covers the refused calls and the
  // close.
  host_reset_counters();
  // Insert reports failure as 0, which is never a record number, while the other calls return -1.
  EXPECT_EQ(datafile_insert(slot, text('c').c_str()), 0);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(datafile_write(slot, 1, text('z').c_str()), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(datafile_free(slot, 1), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(datafile_insert_refused(slot), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(datafile_changed(slot));
  EXPECT_EQ(datafile_close(slot), 0) << "the close writes no header";
  EXPECT_EQ(host_calls(HostCall::Write), 0);
  EXPECT_EQ(read_file(dir.file("T.dat")), bytes);
}

TEST_F(DataFile, RecordNumbersOutsideTheFileAreRefusedAndNothingMoves) {
  const Bytes bytes = data_file(0, 3, kRecSize, {live('a'), live('b')});
  const DataSlot slot = open_bytes(bytes);
  const std::string record = text('z');
  // With record_limit 3 the valid numbers are 1 and 2, so 0 and 3 are the nearest refused on each
  // side. The extremes catch arithmetic on the number that would overflow before the check.
  for (const RecNo rec : {kMinRecNo, -1, 0, 3, 4, kMaxRecNo}) {
    host_reset_counters();
    char buffer[kRecSize] = {};
    EXPECT_EQ(datafile_read(slot, rec, buffer), -1) << rec;
    EXPECT_EQ(datafile_write(slot, rec, record.c_str()), -1) << rec;
    EXPECT_EQ(datafile_free(slot, rec), -1) << rec;
    // The range check comes before any transfer, so a refused number costs no host read or write.
    EXPECT_EQ(host_calls(HostCall::Read) + host_calls(HostCall::Write), 0) << rec;
  }
  EXPECT_EQ(data_files[0].header.free_head, 0);
  EXPECT_EQ(data_files[0].header.record_limit, 3);
  EXPECT_EQ(read_file(dir.file("T.dat")), bytes);
  EXPECT_EQ(read_record(slot, 1), live('a'));
  EXPECT_EQ(read_record(slot, 2), live('b'));
}

TEST_F(DataFile, BadSlotsAreRefused) {
  const DataSlot open = open_new();
  ASSERT_EQ(open, 0);
  const std::string record = text('z');
  // Only slot 0 is open. Slot 1 is a real slot with nothing in it, while -1 and the largest value
  // lie outside the table.
  for (const DataSlot slot : {DataSlot{-1}, DataSlot{1}, DataSlot{20}, DataSlot{21},
                              std::numeric_limits<DataSlot>::max()}) {
    char buffer[kRecSize] = {};
    errno = 0;
    EXPECT_EQ(datafile_insert(slot, record.c_str()), 0) << slot;
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(datafile_read(slot, 1, buffer), -1) << slot;
    EXPECT_EQ(datafile_write(slot, 1, record.c_str()), -1) << slot;
    EXPECT_EQ(datafile_free(slot, 1), -1) << slot;
    EXPECT_EQ(datafile_close(slot), -1) << slot;
  }
  ASSERT_EQ(datafile_close(open), 0);
  // Closing empties the slot, so a second close or a later insert is refused just like a slot that
  // was never opened.
  EXPECT_EQ(datafile_close(open), -1);
  EXPECT_EQ(datafile_insert(open, record.c_str()), 0);
}

TEST_F(DataFile, TwentySecondOpenIsRefusedAndAClosedSlotIsReused) {
  ASSERT_EQ(datafile_create(dir.file("T.dat").c_str(), kRecSize), 0);
  const std::string path = dir.file("T.dat");
  // The same path is opened every time, so one file may occupy several slots at once, and slots
  // are handed out from 0 upwards.
  for (DataSlot s = 0; s < kMaxDataFiles; ++s) ASSERT_EQ(datafile_open(path.c_str()), s);
  errno = 0;
  EXPECT_EQ(datafile_open(path.c_str()), -1);
  EXPECT_EQ(errno, EMFILE);
  // Slot 7 is closed before slot 3, yet 3 is handed out first: an open takes the lowest free slot,
  // not the one closed last.
  ASSERT_EQ(datafile_close(7), 0);
  ASSERT_EQ(datafile_close(3), 0);
  EXPECT_EQ(datafile_open(path.c_str()), 3);
  EXPECT_EQ(datafile_open(path.c_str()), 7);
}

TEST_F(DataFile, MissingFileLeavesTheSlotFree) {
  errno = 0;
  EXPECT_EQ(datafile_open(dir.file("none.dat").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(data_files[0].handle, 0);
  // The failed open claimed nothing, so the next one still gets slot 0.
  EXPECT_EQ(open_new(), 0);
}

// bytes is the whole file, which may be shorter than a header. accepted says whether opening
// should give slot 0 or fail with EINVAL.
struct HeaderCase {
  const char* label;
  Bytes bytes;
  bool accepted;
};

TEST_F(DataFile, ImpossibleHeadersAreRefusedWithTheFileClosed) {
  const HeaderCase cases[] = {
      {"empty file", {}, false},
      {"nine bytes", Bytes(9, 0), false},
      {"rec_size 7", data_file(0, 1, 7), false},
      {"rec_size 0", data_file(0, 1, 0), false},
      {"rec_size negative", data_file(0, 1, -12), false},
      {"record_limit 0", data_file(0, 0, kRecSize), false},
      {"record_limit negative", data_file(0, kMinRecNo, kRecSize), false},
      {"free_head negative", data_file(-1, 3, kRecSize), false},
      {"free_head at record_limit", data_file(3, 3, kRecSize), false},
      {"free_head beyond record_limit", data_file(9, 3, kRecSize), false},
      {"smallest records", data_file(0, 1, 8), true},
      {"free_head last record", data_file(2, 3, kRecSize, {live('a'), freed(0)}), true},
  };
  // A header passes when it is complete, rec_size is at least 8, record_limit is at least 1, and
  // free_head is 0 or below record_limit. So free_head 3 with limit 3 fails, while 2 with limit 3
  // passes.
  for (const HeaderCase& c : cases) {
    host_reset_counters();
    errno = 0;
    const DataSlot slot = open_bytes(c.bytes);
    if (c.accepted) {
      EXPECT_EQ(slot, 0) << c.label;
      EXPECT_EQ(datafile_close(slot), 0) << c.label;
    } else {
      EXPECT_EQ(slot, -1) << c.label;
      EXPECT_EQ(errno, EINVAL) << c.label;
      EXPECT_EQ(data_files[0].handle, 0) << c.label;
    }
    // Refused files must be closed again as well, or each refusal would leak a host handle.
    EXPECT_EQ(host_calls(HostCall::Open), host_calls(HostCall::Close)) << c.label;
  }
}

// Another program changes the file while this one has it open but before it holds the
// locks that guard it: what was read of the file before is read again.
TEST_F(DataFile, RereadTakesTheHeaderAndRecordsAsAnotherWriterLeftThem) {
  // The fixture turns the cache off, but this test needs it on: a stale cached record is what the
  // reread has to get rid of.
  set_cache_limit(kDefaultCacheBytes);
  const DataSlot slot = open_bytes(data_file(0, 3, kRecSize, {live('a'), live('b')}));
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(read_record(slot, 1), live('a'));  // held in the block cache from now on
  // Stands in for the other writer: record 1 is changed, record 2 is freed and record 3 is
  // appended, so free_head is 2 and record_limit is 4.
  write_file(dir.file("T.dat"), data_file(2, 4, kRecSize, {live('x'), freed(0), live('c')}));
  ASSERT_EQ(datafile_reread(slot), 0);
  EXPECT_EQ(datafile_record_limit(slot), 4);
  EXPECT_EQ(read_record(slot, 1), live('x'));
  // The slot's header has just come from the disk, so there is no change of its own to write back.
  EXPECT_FALSE(datafile_changed(slot));
  EXPECT_EQ(datafile_insert(slot, text('d').c_str()), 2);  // the other writer's free chain
  ASSERT_EQ(datafile_close(slot), 0);
  EXPECT_EQ(read_file(dir.file("T.dat")),
            data_file(0, 4, kRecSize, {live('x'), live('d'), live('c')}));
}

TEST_F(DataFile, RereadOfAHeaderMadeImpossibleKeepsTheSlotAsItWas) {
  const DataSlot slot = open_bytes(data_file(0, 3, kRecSize, {live('a'), live('b')}));
  ASSERT_EQ(slot, 0);
  // One file is too short for a header, the other has free_head 7 beyond record_limit 3. Each
  // reread must fail without replacing the header already in memory, so the limit stays 3.
  for (const Bytes& now : {Bytes(9, 0), data_file(7, 3, kRecSize)}) {
    write_file(dir.file("T.dat"), now);
    errno = 0;
    EXPECT_EQ(datafile_reread(slot), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(datafile_record_limit(slot), 3);
  }
  // kMaxDataFiles is the first number past the table, which gives EBADF rather than EINVAL.
  EXPECT_EQ(datafile_reread(kMaxDataFiles), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(DataFile, InsertIntoAFileAtTheLargestRecNoIsRefused) {
  // The file is only a header, which is enough because the insert is refused before any transfer.
  // Appending would need a record_limit one above the largest RecNo, and that cannot be
  // represented.
  const DataSlot slot = open_bytes(data_file(0, kMaxRecNo, kRecSize));
  errno = 0;
  EXPECT_EQ(datafile_insert(slot, text('a').c_str()), 0);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(data_files[0].header.record_limit, kMaxRecNo);
}

// Each case opens a data file of two live records and one freed one (free_head 3),
// then does something whose host transfer fails.
struct DiskFault {
  const char* label;
  HostCall kind;
  FaultMode mode;
  void (*act)(DataSlot slot);
};

void read_one(DataSlot slot) {
  char buffer[kRecSize];
  (void)datafile_read(slot, 1, buffer);
}
void write_one(DataSlot slot) {
  (void)datafile_write(slot, 2, text('w').c_str());
}
// With free_head 3 this insert reuses a freed record, so it has to read that record before
// writing, which is how a read fault can reach an insert.
void insert_one(DataSlot slot) {
  (void)datafile_insert(slot, text('i').c_str());
}
void free_one(DataSlot slot) {
  (void)datafile_free(slot, 1);
}
// Runs straight after opening, and the close cases still expect a write fault to be met: close
// writes the header even when nothing has changed.
void close_one(DataSlot slot) {
  (void)datafile_close(slot);
}

class DataFileDiskFault : public DataFile, public ::testing::WithParamInterface<DiskFault> {};

TEST_P(DataFileDiskFault, IsTheFatalDiskErrorReport) {
  const DiskFault& c = GetParam();
  const std::string path = dir.file("T.dat");
  const Bytes bytes = data_file(3, 4, kRecSize, {live('a'), live('b'), freed(0)});
  write_file(path, bytes);
  // The exit code tells the outcomes apart: 2 means the open failed, 3 means the action returned
  // in spite of the fault, and 1 with the report is the expected end. The fault is armed after
  // opening, because the open's own header read would otherwise use it up.
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        const DataSlot slot = datafile_open(path.c_str());
        if (slot != 0) std::exit(2);
        host_fail_nth(c.kind, 1, c.mode);
        c.act(slot);
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
  const Bytes after = read_file(path);  // the header stays as it was at opening
  // Only the ten header bytes are compared, since a failed write may have touched a record. They
  // are unchanged because the fatal exit does not write the header back.
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 10), Bytes(bytes.begin(), bytes.begin() + 10));
}

// The label becomes part of the test name, so it must be unique and made of letters and digits,
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Transfers, DataFileDiskFault,
    ::testing::Values(DiskFault{"ReadRefusedSeek", HostCall::Seek, FaultMode::Fail, read_one},
                      DiskFault{"ReadFails", HostCall::Read, FaultMode::Fail, read_one},
                      DiskFault{"ReadShort", HostCall::Read, FaultMode::Short, read_one},
                      DiskFault{"WriteRefusedSeek", HostCall::Seek, FaultMode::Fail, write_one},
                      DiskFault{"WriteFails", HostCall::Write, FaultMode::Fail, write_one},
                      DiskFault{"WriteShort", HostCall::Write, FaultMode::Short, write_one},
                      DiskFault{"InsertReadOfFreedShort", HostCall::Read, FaultMode::Short,
                                insert_one},
                      DiskFault{"FreeWriteShort", HostCall::Write, FaultMode::Short, free_one},
                      DiskFault{"CloseRefusedSeek", HostCall::Seek, FaultMode::Fail, close_one},
                      DiskFault{"CloseHeaderFails", HostCall::Write, FaultMode::Fail, close_one},
                      DiskFault{"CloseHeaderShort", HostCall::Write, FaultMode::Short, close_one}),
    [](const ::testing::TestParamInfo<DiskFault>& p) { return p.param.label; });

// GoogleTest finds this by overload and prints the label for a parameter instead of the raw bytes
// of the struct.
void PrintTo(const DiskFault& c, std::ostream* os) {
  *os << c.label;
}

TEST_F(DataFile, ShortReadOfTheHeaderAtOpenIsTheFatalDiskErrorReport) {
  const std::string path = dir.file("T.dat");
  // The file has a complete header, unlike the nine-byte one that is refused with EINVAL. Here the
  // transfer itself comes up short, which is treated as a disk error.
  write_file(path, data_file(0, 1, kRecSize));
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        host_fail_nth(HostCall::Read, 1, FaultMode::Short);
        (void)datafile_open(path.c_str());
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
}

TEST_F(DataFile, RecordMissingFromATruncatedFileIsTheFatalDiskErrorReport) {
  // The header claims four records; the file holds one.
  const DataSlot slot = open_bytes(data_file(0, 5, kRecSize, {live('a')}));
  ASSERT_EQ(slot, 0);
  // Record 3 is below record_limit 5 and so passes the range check, but it would start at byte 34
  // and the file ends at byte 22. The shortage only shows in the transfer, after record 1 has been
  // read normally.
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        read_one(slot);
        char buffer[kRecSize];
        (void)datafile_read(slot, 3, buffer);
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
}

struct ChainCase {
  const char* label;
  Bytes bytes;
};

TEST_F(DataFile, DamagedFreeChainIsTheFatalDiskErrorReportAndOverwritesNothing) {
  const ChainCase cases[] = {
      {"head is a live record", data_file(2, 3, kRecSize, {live('a'), live('b')})},
      {"next beyond the file", data_file(2, 3, kRecSize, {live('a'), freed(3)})},
      {"next negative", data_file(2, 3, kRecSize, {live('a'), freed(-4)})},
      // FF FF without the whole mark holds no live record, but it is not freed either.
      {"head is damaged", data_file(2, 3, kRecSize, {live('a'), damaged()})},
  };
  // In every case free_head is 2 and record_limit is 3, so the header is accepted at opening and
  // the damage is found only when an insert follows the chain. A link of 3 is already out of
  // range, because the last record is 2.
  for (const ChainCase& c : cases) {
    const std::string path = dir.file("T.dat");
    write_file(path, c.bytes);
    EXPECT_EXIT(
        {
          testing::send_output_to_stderr();
          insert_one(datafile_open(path.c_str()));
        },
        ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"))
        << c.label;
    // The slot's state and link are checked before the new record is written. Without that order,
    // the first case would lose the live record b.
    EXPECT_EQ(read_file(path), c.bytes) << c.label;
  }
}

TEST_F(DataFile, RefusedScratchMemoryIsTheFatalNoMemoryReport) {
  const DataSlot slot = open_bytes(data_file(2, 3, kRecSize, {live('a'), freed(0)}));
  ASSERT_EQ(slot, 0);
  // Both actions need scratch memory, the insert because free_head 2 makes it look at a freed
  // record first. Each child arms its own fault and changes only its own copy of the slot, so the
  // second action starts from the same state as the first.
  for (void (*act)(DataSlot) : {insert_one, free_one}) {
    EXPECT_EXIT(
        {
          testing::send_output_to_stderr();
          host_fail_nth(HostCall::Alloc, 1);
          act(slot);
        },
        ::testing::ExitedWithCode(1), testing::fatal_report("Not enough memory"));
  }
}

}  // namespace
}  // namespace logbook
