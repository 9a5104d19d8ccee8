// The scan of a data file in RecNo order (datafile_next_live) through its scan window,
// held against the same scan made record by record with datafile_read.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "storage/block_cache.h"
#include "storage/datafile.h"
#include "storage/format.h"
#include "storage/scan_window.h"
#include "support/engine_settings.h"
#include "support/fatal_output.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::TempDir;
using testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// 1000-byte records: a window ends inside one of them, and 300 take several windows.
constexpr std::int16_t kSize = 1000;

// A live record: c, then n in decimal, then c to the end.
Bytes live(char c, int n = 0) {
  Bytes b(kSize, static_cast<std::uint8_t>(c));
  const std::string digits = std::to_string(n);
  std::copy(digits.begin(), digits.end(), b.begin() + 1);
  return b;
}

Bytes freed(RecNo next) {
  Bytes b(kSize, 0);
  make_freed(b.data(), b.size(), next);
  return b;
}

// The bytes of a data file whose header names free_head, record_limit and size, then
// records.
Bytes data_file(RecNo free_head, RecNo record_limit, const std::vector<Bytes>& records,
                std::int16_t size = kSize) {
  Bytes b(kDataHeaderSize, 0);
  encode_data_header({free_head, record_limit, size}, b.data());
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// One scan step as datafile_read gives it: from rec on, the first live record below
// record_limit into out (true), else rec at the first number past the records (false).
bool step_by_reads(DataSlot slot, RecNo& rec, Bytes& out) {
  for (; rec < datafile_record_limit(slot); ++rec) {
    if (datafile_read(slot, rec, reinterpret_cast<char*>(out.data())) != 0) return false;
    if (slot_state(out.data()) == SlotState::Live) return true;
  }
  return false;
}

bool step(DataSlot slot, RecNo& rec, Bytes& out) {
  return datafile_next_live(slot, rec, reinterpret_cast<char*>(out.data()));
}

// One scan step from rec, of records of size bytes, held against step_by_reads at that
// moment: true when both found the same record, false when the scan has ended or they
// disagree (the disagreement recorded as a failure of step number steps).
bool step_agrees(DataSlot slot, RecNo& rec, std::size_t size, int steps) {
  Bytes got(size);
  Bytes want(size);
  RecNo expected = rec;
  const bool found = step_by_reads(slot, expected, want);
  const bool stepped = step(slot, rec, got);
  EXPECT_EQ(stepped, found) << "step " << steps;
  EXPECT_EQ(rec, expected) << "step " << steps;
  if (stepped != found || rec != expected || !found) return false;
  EXPECT_EQ(got, want) << "record " << rec;
  return got == want;
}

// Every step of a scan from record 1 to its end: the RecNos found, then the number
// it ended at.
std::vector<RecNo> scan_all(DataSlot slot) {
  std::vector<RecNo> seen;
  Bytes r(kSize);
  RecNo rec = 1;
  for (; step(slot, rec, r); ++rec) seen.push_back(rec);
  seen.push_back(rec);
  return seen;
}

class ScanWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    for (DataSlot s = 0; s < kMaxDataFiles; ++s) {
      if (data_files[static_cast<std::size_t>(s)].handle != kFreeSlot) (void)datafile_close(s);
    }
  }

  // Opens a file written from bytes.
  DataSlot open_bytes(const Bytes& bytes) {
    write_file(path(), bytes);
    return datafile_open(path().c_str());
  }
  std::string path() const { return dir.file("T.dat"); }

  testing::EngineDefaults defaults;
  TempDir dir;
};

// Writes, frees and inserts between the steps of a scan, near the scan (inside the
// window it reads from) and anywhere in the file, the file growing past the window and
// past the scan's end: each step gives what datafile_read gives at that moment.
TEST_F(ScanWindow, StepsGiveWhatTheFileHoldsAsItIsChangedBetweenThem) {
  for (const std::size_t limit : {std::size_t{0}, kDefaultCacheBytes}) {
    SCOPED_TRACE(limit);
    set_cache_limit(limit);
    std::vector<Bytes> records;
    for (int i = 0; i < 300; ++i) records.push_back(live('a', i));
    const DataSlot slot = open_bytes(data_file(0, 301, records));
    ASSERT_EQ(slot, 0);
    std::vector<RecNo> live_recs;
    for (RecNo r = 1; r <= 300; ++r) live_recs.push_back(r);
    std::mt19937 random(25);
    int written = 0;
    RecNo rec = 1;
    for (int steps = 0; steps < 2000; ++steps) {
      for (int change = std::uniform_int_distribution<int>(0, 3)(random); change > 0; --change) {
        const auto near = [&](RecNo r) { return r >= rec && r < rec + 20; };
        std::vector<RecNo> targets;
        for (const RecNo r : live_recs) {
          if (near(r) || random() % 8 == 0) targets.push_back(r);
        }
        if (targets.empty()) targets = live_recs;
        const RecNo target = targets.empty() ? 0 : targets[random() % targets.size()];
        const Bytes now = live(static_cast<char>('b' + written % 20), written + 1);
        ++written;
        switch (target == 0 ? 2 : random() % 3) {
          case 0:
            ASSERT_EQ(datafile_write(slot, target, reinterpret_cast<const char*>(now.data())), 0);
            break;
          case 1:
            ASSERT_EQ(datafile_free(slot, target), 0);
            std::erase(live_recs, target);
            break;
          default:
            const RecNo added = datafile_insert(slot, reinterpret_cast<const char*>(now.data()));
            ASSERT_GT(added, 0);
            live_recs.push_back(added);
        }
      }
      if (!step_agrees(slot, rec, kSize, steps)) break;
      ++rec;
    }
    EXPECT_GT(datafile_record_limit(slot), 320) << "the file grew during the scan";
    ASSERT_EQ(datafile_close(slot), 0);
  }
}

// Slots of every state, many to a window, in records of the smallest length and of a
// contact's length: live ones (also those that start FF then not, or not then FF),
// freed ones and damaged ones (FF FF without the full mark), and live bytes past
// record_limit. Records are rewritten as any of these near the scan and anywhere, and
// added past the end, between its steps: each step gives what datafile_read gives.
TEST_F(ScanWindow, StepsTellEverySlotStateAsReadsDoWhileTheFileChanges) {
  for (const std::int16_t size : {std::int16_t{kMinRecordSize}, std::int16_t{98}}) {
    SCOPED_TRACE(size);
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    const auto image = [size](std::mt19937::result_type kind, int n) {
      Bytes b(static_cast<std::size_t>(size), static_cast<std::uint8_t>('a' + n % 26));
      b[2] = static_cast<std::uint8_t>(n);
      switch (kind % 5) {
        case 1:
          b[0] = 0xFF;
          b[1] = static_cast<std::uint8_t>(n % 255);
          break;
        case 2:
          b[0] = static_cast<std::uint8_t>(n % 255);
          b[1] = 0xFF;
          break;
        case 3:
          make_freed(b.data(), b.size(), 0);
          break;
        case 4:
          b[0] = b[1] = 0xFF;
          b[3] = 0;
          break;
        default:
          break;
      }
      return b;
    };
    // Enough slots for the window to be filled twice over at either length.
    const int slots = 9000;
    std::vector<Bytes> records;
    for (int i = 0; i < slots; ++i) records.push_back(image(random() % 3 == 0 ? 0U : random(), i));
    for (int i = 0; i < 5; ++i) records.push_back(image(0, i));
    const DataSlot slot = open_bytes(data_file(0, slots + 1, records, size));
    ASSERT_EQ(slot, 0);
    RecNo rec = 1;
    for (int steps = 0;; ++steps) {
      for (int change = std::uniform_int_distribution<int>(0, 2)(random); change > 0; --change) {
        const Bytes now = image(random(), steps);
        const char* bytes = reinterpret_cast<const char*>(now.data());
        const RecNo limit = datafile_record_limit(slot);
        const RecNo near = rec + static_cast<RecNo>(random() % 80);
        const RecNo target = random() % 4 == 0
                                 ? 1 + static_cast<RecNo>(random() % static_cast<unsigned>(limit))
                                 : near;
        if (target < limit) {
          ASSERT_EQ(datafile_write(slot, target, bytes), 0);
        } else if (random() % 8 == 0) {
          ASSERT_GT(datafile_insert(slot, bytes), 0);
        }
      }
      if (!step_agrees(slot, rec, static_cast<std::size_t>(size), steps)) break;
      ++rec;
    }
    ASSERT_EQ(datafile_close(slot), 0);
  }
}

// A scan reads its file in transfers of many records and leaves the block cache as it
// found it; a step at or past record_limit reads nothing and leaves the number alone.
TEST_F(ScanWindow, AScanReadsItsFileInLargeTransfersPastTheBlockCache) {
  std::vector<Bytes> records;
  for (int i = 0; i < 400; ++i) records.push_back(i % 3 == 1 ? freed(0) : live('a', i));
  const DataSlot slot = open_bytes(data_file(0, 401, records));
  ASSERT_EQ(slot, 0);
  const std::size_t held = block_cache_bytes();
  host_reset_counters();
  const std::vector<RecNo> seen = scan_all(slot);
  ASSERT_EQ(seen.size(), 268U);
  EXPECT_EQ(seen[1], 3);
  EXPECT_EQ(seen.back(), 401);
  const auto per_transfer = static_cast<long>(kScanWindowBytes / kSize);
  const long transfers = (400 + per_transfer - 1) / per_transfer;
  EXPECT_EQ(host_calls(HostCall::Read), transfers);
  EXPECT_EQ(block_cache_bytes(), held);
  Bytes r(kSize);
  for (RecNo past : {401, 409}) {
    RecNo rec = past;
    EXPECT_FALSE(step(slot, rec, r));
    EXPECT_EQ(rec, past);
  }
  EXPECT_EQ(host_calls(HostCall::Read), transfers);
}

// The blocks of the file the cache holds are taken from there, with no host call and
// the cache left as it was; what it does not hold is read in transfers.
TEST_F(ScanWindow, AScanTakesWhatTheBlockCacheHoldsWithNoHostCall) {
  std::vector<Bytes> records;
  for (int i = 0; i < 400; ++i) records.push_back(i % 3 == 1 ? freed(0) : live('a', i));
  const DataSlot slot = open_bytes(data_file(0, 401, records));
  ASSERT_EQ(slot, 0);
  const std::vector<RecNo> all = scan_all(slot);
  ASSERT_EQ(all.size(), 268U);
  const auto per_transfer = static_cast<long>(kScanWindowBytes / kSize);
  const long transfers = (400 + per_transfer - 1) / per_transfer;
  Bytes r(kSize);
  for (const RecNo read_to : {200, 400}) {
    SCOPED_TRACE(read_to);
    for (RecNo rec = 1; rec <= read_to; ++rec) {
      ASSERT_EQ(datafile_read(slot, rec, reinterpret_cast<char*>(r.data())), 0);
    }
    const std::size_t held = block_cache_bytes();
    host_reset_counters();
    EXPECT_EQ(scan_all(slot), all);
    if (read_to == 400) {
      // The file's last block, which it holds in part, is never held.
      EXPECT_LE(host_calls(HostCall::Read), 1);
    } else {
      EXPECT_GT(host_calls(HostCall::Read), 0);
      EXPECT_LT(host_calls(HostCall::Read), transfers);
    }
    EXPECT_EQ(block_cache_bytes(), held);
  }
}

// What another writer left is read once the file is read again (datafile_reread), not
// what an earlier scan held.
TEST_F(ScanWindow, ARereadFileIsScannedAsItNowIs) {
  const DataSlot slot = open_bytes(data_file(0, 4, {live('a'), live('b'), live('c')}));
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(scan_all(slot), (std::vector<RecNo>{1, 2, 3, 4}));
  write_file(path(), data_file(1, 5, {freed(0), live('x'), live('y'), live('z')}));
  ASSERT_EQ(datafile_reread(slot), 0);
  Bytes r(kSize);
  RecNo rec = 1;
  ASSERT_TRUE(step(slot, rec, r));
  EXPECT_EQ(rec, 2);
  EXPECT_EQ(r, live('x'));
  EXPECT_EQ(scan_all(slot), (std::vector<RecNo>{2, 3, 4, 5}));
}

// The host's refusals: memory for the window (the record is read as datafile_read
// reads it), a short transfer (what it lacks is read again), a failed one (the fatal
// report).
TEST_F(ScanWindow, RefusedMemoryAndShortTransfersLeaveTheScanAsItWas) {
  std::vector<Bytes> records;
  for (int i = 0; i < 300; ++i) records.push_back(i % 2 == 0 ? live('a', i) : freed(0));
  const std::vector<RecNo> all = [&] {
    const DataSlot slot = open_bytes(data_file(0, 301, records));
    std::vector<RecNo> seen = scan_all(slot);
    EXPECT_EQ(datafile_close(slot), 0);
    return seen;
  }();
  ASSERT_EQ(all.size(), 151U);
  for (const auto& [kind, mode] :
       {std::pair{HostCall::Alloc, FaultMode::Fail}, std::pair{HostCall::Read, FaultMode::Short}}) {
    const DataSlot slot = open_bytes(data_file(0, 301, records));
    ASSERT_EQ(slot, 0);
    host_fail_nth(kind, 1, mode);
    EXPECT_EQ(scan_all(slot), all);
    host_clear_faults();
    ASSERT_EQ(datafile_close(slot), 0);
  }
  const DataSlot slot = open_bytes(data_file(0, 301, records));
  ASSERT_EQ(slot, 0);
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        host_fail_nth(HostCall::Read, 1);
        static_cast<void>(scan_all(slot));
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
}

// A file shorter than its header says: the records it holds are scanned, and the
// first it lacks, whole or in part, is the fatal report.
TEST_F(ScanWindow, ARecordMissingFromATruncatedFileIsTheFatalDiskErrorReport) {
  for (const std::size_t cut : {std::size_t{0}, std::size_t{kSize / 2}}) {
    SCOPED_TRACE(cut);
    std::vector<Bytes> records;
    for (int i = 0; i < 200; ++i) records.push_back(live('a', i));
    Bytes bytes = data_file(0, 301, records);
    bytes.resize(bytes.size() + cut, 'a');
    const DataSlot slot = open_bytes(bytes);
    ASSERT_EQ(slot, 0);
    EXPECT_EXIT(
        {
          testing::send_output_to_stderr();
          Bytes r(kSize);
          RecNo rec = 1;
          for (; rec <= 200; ++rec) {
            if (!step(slot, rec, r) || r != records[static_cast<std::size_t>(rec - 1)]) {
              std::exit(2);
            }
          }
          static_cast<void>(step(slot, rec, r));
          std::exit(3);
        },
        ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
    ASSERT_EQ(datafile_release(slot), 0);
  }
}

}  // namespace
}  // namespace logbook
