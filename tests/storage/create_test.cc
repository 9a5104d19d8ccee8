/*
 * Checks that creating a data file, an index or a whole database file writes exact bytes, and that
 * failures come back as -1 with errno set. Each test works in its own temporary folder and
 * compares what landed on disk with literal bytes or with empty_index. The calls that make several
 * files also report through an out parameter which key failed, and 0 there means that no index was
 * to blame. Host faults are armed just before the call meant to meet them. Running out of memory
 * is different: it ends the process, so that test runs it in a child.
 */
#include "storage/create.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "storage/naming.h"
#include "support/fatal_output.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// An empty index block: zero except key_len at 4, max_keys at 6 and next_node 1 at 12.
Bytes empty_index(std::uint8_t key_len, std::uint8_t max_keys) {
  Bytes block(512, 0);
  block[4] = key_len;
  block[6] = max_keys;
  block[12] = 1;
  return block;
}

class Create : public ::testing::Test {
 protected:
  // A fault that was armed but never met would otherwise still be waiting when the next test makes
  // its first host call.
  void TearDown() override { host_clear_faults(); }
  TempDir dir;
};

TEST_F(Create, NewDataFileIsItsTenByteHeader) {
  ASSERT_EQ(datafile_create(dir.file("LOGBOOK.dat").c_str(), 98), 0);
  // The header is free_head 0 at byte 0, record_limit 1 at byte 4 and the record size at byte 8.
  // The size 98 fits in one byte, so the second file uses 0x1234, stored as 34 12, to pin the low
  // byte first.
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0x62, 0}));
  ASSERT_EQ(datafile_create(dir.file("BIG.dat").c_str(), 0x1234), 0);
  EXPECT_EQ(read_file(dir.file("BIG.dat")), (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12}));
}

TEST_F(Create, NewIndexIsOneBlockWithAnEmptyTree) {
  ASSERT_EQ(index_create(dir.file("LOGBOOK.x01").c_str(), 25), 0);
  // A 25-byte key takes 29 bytes with its 4 extra, and 492 / 29 rounds down to 16 keys.
  EXPECT_EQ(read_file(dir.file("LOGBOOK.x01")), empty_index(25, 16));
}

TEST_F(Create, CreatingOverAnExistingFileReplacesIt) {
  const std::string data = dir.file("LOGBOOK.dat");
  const std::string index = dir.file("LOGBOOK.x01");
  // Both old files are longer than what replaces them, 49010 bytes against 10 and 4608 against
  // 512, so a create that failed to truncate would leave a tail for the comparison to find.
  write_file(data, Bytes(98 * 500 + 10, 0xAB));
  write_file(index, Bytes(512 * 9, 0xFF));
  ASSERT_EQ(datafile_create(data.c_str(), 98), 0);
  ASSERT_EQ(index_create(index.c_str(), 25), 0);
  EXPECT_EQ(read_file(data), (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 98, 0}));
  EXPECT_EQ(read_file(index), empty_index(25, 16));
}

// names and key_lens run in parallel: entry k belongs to key k + 1. first_absent is the name the
// next key would have, which must not appear.
struct FileIndexes {
  FileNo file;
  std::vector<const char*> names;
  std::vector<std::uint8_t> key_lens;
  const char* first_absent;
};

TEST_F(Create, EveryKeyOfAFileGetsItsIndex) {
  const FileIndexes cases[] = {
      {0,
       {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"},
       {25, 11, 5, 2},
       "LOGBOOK.x05"},
      {1, {"PREFIX.x01"}, {5}, "PREFIX.x02"},
      {2, {"PFX_TRAN.x01", "PFX_TRAN.x02"}, {10, 5}, "PFX_TRAN.x03"},
      {3, {"OFFSET.x01", "OFFSET.x02"}, {6, 5}, "OFFSET.x03"},
  };
  const std::string prefix = dir.path() + "/";
  for (const FileIndexes& c : cases) {
    // Starting from -1 shows that success itself stores 0 here.
    KeyNo failed = -1;
    ASSERT_EQ(create_file_indexes(prefix.c_str(), c.file, &failed), 0) << c.file;
    EXPECT_EQ(failed, 0);
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      const std::uint8_t len = c.key_lens[k];
      // The key count is worked out from the length: 11 gives 492 / 15 = 32, and 2 gives 492 / 6 =
      // 82, the largest here, so the cast to a byte loses nothing.
      EXPECT_EQ(read_file(dir.file(c.names[k])),
                empty_index(len, static_cast<std::uint8_t>(492 / (len + 4))))
          << c.names[k];
    }
    EXPECT_FALSE(file_exists(dir.file(c.first_absent)));
  }
  EXPECT_FALSE(file_exists(dir.file("LOGBOOK.dat")));
}

TEST_F(Create, ImpossibleArgumentsAreRefused) {
  const std::string name = dir.file("X");
  // A freed record needs 4 bytes for its mark and 4 for its link, so 7 is the largest size that is
  // too small.
  for (const int rec_size : {7, 0, -98}) {
    errno = 0;
    EXPECT_EQ(datafile_create(name.c_str(), static_cast<std::int16_t>(rec_size)), -1) << rec_size;
    EXPECT_EQ(errno, EINVAL);
  }
  // A 77-byte key would still fit 492 / 81 = 6 times, so the upper limit on key length is a check
  // of its own.
  for (const int key_len : {0, -1, 77}) {
    errno = 0;
    EXPECT_EQ(index_create(name.c_str(), static_cast<std::int16_t>(key_len)), -1) << key_len;
    EXPECT_EQ(errno, EINVAL);
  }
  // The schema's files are 0 to 3, so 4 is the first number past the end.
  for (const int file : {-1, 4, 20}) {
    KeyNo failed = -1;
    errno = 0;
    EXPECT_EQ(create_file_indexes("", static_cast<FileNo>(file), &failed), -1) << file;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(failed, 0);
  }
  // The arguments are checked before the host is asked to create anything, so not even an empty
  // file is left.
  EXPECT_FALSE(file_exists(name));
}

TEST_F(Create, FailuresAreReportedWithTheHostsReason) {
  const std::string data = dir.file("LOGBOOK.dat");
  host_fail_nth(HostCall::Create, 1);
  EXPECT_EQ(datafile_create(data.c_str(), 98), -1);
  EXPECT_EQ(errno, EIO);

  // A write that moves only some of the bytes counts as a failure, with EIO as its reason.
  host_fail_nth(HostCall::Write, 1, FaultMode::Short);
  errno = 0;
  EXPECT_EQ(datafile_create(data.c_str(), 98), -1);
  EXPECT_EQ(errno, EIO);

  // The block has been written by now, but a failed close still turns the result into -1.
  host_fail_nth(HostCall::Close, 1);
  errno = 0;
  EXPECT_EQ(index_create(dir.file("LOGBOOK.x01").c_str(), 25), -1);
  EXPECT_EQ(errno, EIO);

  errno = 0;
  EXPECT_EQ(datafile_create(dir.file("missing/LOGBOOK.dat").c_str(), 98), -1);
  EXPECT_EQ(errno, ENOENT);
}

struct IndexesFailure {
  const char* label;
  std::string prefix;
  KeyNo failed_key;
  int reason;
};

TEST_F(Create, FailingIndexIsNamedByItsKeyAndStopsTheRest) {
  // A folder holding the name of index 2 lets key 1 succeed and makes key 2 fail.
  std::filesystem::create_directory(dir.file("LOGBOOK.x02"));
  const IndexesFailure cases[] = {
      {"folder in the way of key 2", dir.path() + "/", 2, EISDIR},
      {"missing folder", dir.path() + "/missing/", 1, ENOENT},
      {"prefix too long", dir.path() + "/" + std::string(kNameSize, 'p'), 1, ENAMETOOLONG},
  };
  for (const IndexesFailure& c : cases) {
    // Every case expects a nonzero key, so 0 is the starting value that cannot pass by accident.
    KeyNo failed = 0;
    errno = 0;
    EXPECT_EQ(create_file_indexes(c.prefix.c_str(), 0, &failed), -1) << c.label;
    EXPECT_EQ(failed, c.failed_key) << c.label;
    EXPECT_EQ(errno, c.reason) << c.label;
  }
  // Indexes are made in key order and a failure does not undo the earlier ones: the first case
  // leaves x01 complete and never reaches x03.
  EXPECT_EQ(read_file(dir.file("LOGBOOK.x01")), empty_index(25, 16));
  EXPECT_FALSE(file_exists(dir.file("LOGBOOK.x03")));
}

TEST_F(Create, ADatabaseFileIsItsDataFileThenItsIndexes) {
  const std::string prefix = dir.path() + "/";
  KeyNo failed = -1;
  ASSERT_EQ(create_database(prefix.c_str(), 2, &failed), 0);
  EXPECT_EQ(failed, 0);
  const auto rec_size = static_cast<std::uint16_t>(record_size(2));
  EXPECT_EQ(read_file(dir.file("PFX_TRAN.dat")),
            (Bytes{0, 0, 0, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(rec_size & 0xFF),
                   static_cast<std::uint8_t>(rec_size >> 8)}));
  // Keys of 10 and 5 bytes give 492 / 14 = 35 and 492 / 9 = 54.
  EXPECT_EQ(read_file(dir.file("PFX_TRAN.x01")), empty_index(10, 35));
  EXPECT_EQ(read_file(dir.file("PFX_TRAN.x02")), empty_index(5, 54));

  std::filesystem::create_directory(dir.file("LOGBOOK.x03"));
  const struct {
    const char* label;
    std::string prefix;
    FileNo file;
    KeyNo failed_key;
    int reason;
  } cases[] = {
      {"file outside the schema", prefix, 4, 0, EINVAL},
      {"missing folder", prefix + "missing/", 0, 0, ENOENT},
      {"prefix too long", prefix + std::string(kNameSize, 'p'), 0, 0, ENAMETOOLONG},
      {"folder in the way of key 3", prefix, 0, 3, EISDIR},
  };
  // A failed key of 0 with a result of -1 means the trouble came before any index, in the
  // arguments or the data file. Only the last case gets as far as the indexes.
  for (const auto& c : cases) {
    failed = -1;
    errno = 0;
    EXPECT_EQ(create_database(c.prefix.c_str(), c.file, &failed), -1) << c.label;
    EXPECT_EQ(failed, c.failed_key) << c.label;
    EXPECT_EQ(errno, c.reason) << c.label;
  }
  EXPECT_TRUE(file_exists(dir.file("LOGBOOK.dat"))) << "made before its third index failed";
  EXPECT_FALSE(file_exists(dir.file("LOGBOOK.x04")));
}

TEST_F(Create, RefusedIndexBlockIsTheFatalNoMemoryReportAndLeavesTheFile) {
  const std::string index = dir.file("LOGBOOK.x01");
  write_file(index, {1, 2, 3});
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        host_fail_nth(HostCall::Alloc, 1);
        (void)index_create(index.c_str(), 25);
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Not enough memory"));
  // The three old bytes survive because the block is allocated before the file is truncated. The
  // fault is armed in the child process, so this one is unaffected.
  EXPECT_EQ(read_file(index), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace logbook
