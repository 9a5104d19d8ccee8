// Impossible arguments at every entry point: files that are not open, key numbers a
// file does not have, FileNo, DataSlot and TreeSlot values outside their tables. Each
// is refused with a result that says so and touches no table entry and no file.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "index/index.h"
#include "records/database.h"
#include "storage/datafile.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::kLogbook;

// Fixture whose tests start with a new, empty LOGBOOK open in a temporary current directory, so a
// wrongly accepted call would have a live file to damage. dir_ is declared before cd_ because cd_
// is built from its path; destruction runs the other way round, after TearDown has closed the
// database.
class ApiEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The empty prefix puts the files in the current directory, which cd_ has already switched to
    // the temporary one: members are built before SetUp runs.
    testing::create_files("", {kLogbook});
    const FileNo files[] = {kLogbook, -1};
    ASSERT_EQ(open_database("", files), 0);
  }
  void TearDown() override { close_database(); }

  testing::TempDir dir_;
  testing::ChangeDir cd_{dir_.path()};
  // Filled with a known byte so that a refused read that still wrote into it can be seen.
  std::vector<char> buffer_ = std::vector<char>(128, 'x');
  std::string key_ = std::string(80, ' ');
};

// Every record operation of file, key k where it takes one.
std::vector<std::pair<std::string, std::function<int()>>> record_calls(FileNo f, KeyNo k,
                                                                       char* buffer,
                                                                       const char* key) {
  // The lambdas copy the pointers, not the bytes, so buffer and key must outlive the returned
  // list. No operation runs until its lambda is called, which lets a test clear errno just before.
  return {
      {"add", [=] { return record_add(f, buffer); }},
      {"find", [=] { return record_find(f, k, key, buffer); }},
      {"exists", [=] { return record_exists(f, k, key); }},
      {"first", [=] { return record_first(f, k, buffer); }},
      {"last", [=] { return record_last(f, k, buffer); }},
      {"next", [=] { return record_next(f, k, buffer); }},
      {"prev", [=] { return record_prev(f, k, buffer); }},
      {"current", [=] { return record_current(f, k, buffer); }},
      {"update", [=] { return record_update(f, buffer); }},
      {"delete", [=] { return record_delete(f); }},
      {"scan_next", [=] { return record_scan_next(f, buffer); }},
      {"scan_reset", [=] { return record_scan_reset(f); }},
  };
}

TEST_F(ApiEdge, RecordOperationsOnAFileThatIsNotOpenAnswerEbadf) {
  // OFFSET is a schema file left closed; 4 to 20 have room in the tables but no schema
  // file; the rest lie outside every table.
  for (FileNo f : {FileNo{3}, FileNo{4}, FileNo{20}, FileNo{21}, FileNo{-1}, FileNo{32767}}) {
    for (const auto& [name, call] : record_calls(f, 1, buffer_.data(), key_.c_str())) {
      // Cleared before each call, so an EBADF left by the previous one cannot pass for this one's
      // answer.
      errno = 0;
      EXPECT_EQ(call(), -1) << name << " of file " << f;
      EXPECT_EQ(errno, EBADF) << name << " of file " << f;
    }
  }
  // Covers all 72 calls above, 6 file numbers times 12 operations.
  EXPECT_EQ(buffer_, std::vector<char>(128, 'x'));
}

TEST_F(ApiEdge, KeyedOperationsWithAKeyTheFileDoesNotHaveAnswerEinval) {
  for (KeyNo k : {KeyNo{0}, KeyNo{5}, KeyNo{-1}, KeyNo{32767}}) {
    for (const auto& [name, call] : record_calls(kLogbook, k, buffer_.data(), key_.c_str())) {
      // With LOGBOOK open, these would act on it whatever k is. The names must match those in
      // record_calls.
      if (name == "add" || name == "update" || name == "delete" || name == "scan_next" ||
          name == "scan_reset") {
        continue;  // these take no key
      }
      errno = 0;
      EXPECT_EQ(call(), -1) << name << " with key " << k;
      EXPECT_EQ(errno, EINVAL) << name << " with key " << k;
    }
  }
}

TEST_F(ApiEdge, OpeningAFileNumberOutsideTheSchemaIsRefused) {
  // -1 is not tried because it ends the list: as the first entry it would name no file at all.
  for (FileNo f : {FileNo{4}, FileNo{21}, FileNo{-2}}) {
    const FileNo files[] = {f, -1};
    errno = 0;
    EXPECT_EQ(open_database("", files), -1) << f;
    EXPECT_EQ(errno, EINVAL) << f;
  }
  // A refused open leaves the database opened in SetUp as it was.
  EXPECT_TRUE(file_is_open(kLogbook));
}

TEST_F(ApiEdge, IndexEntryPointsRefuseSlotsThatHoldNoOpenIndex) {
  const TreeSlot free_slot = kMaxTrees - 1;
  // Handle 0 marks a free slot; the loop below relies on this one being unused.
  ASSERT_EQ(index_slots[free_slot].handle, 0);
  // Copies the cursor node of every slot, open ones included, to compare before and after.
  const auto cursor_nodes = [] {
    std::array<NodeNo, kMaxTrees> nodes{};
    for (std::size_t s = 0; s < nodes.size(); ++s) nodes[s] = index_slots[s].cursor_node;
    return nodes;
  };
  const auto cursors = cursor_nodes();
  // The first three lie outside the table, kMaxTrees being one past its end; free_slot lies inside
  // it but holds no index.
  for (TreeSlot slot : {TreeSlot{-1}, TreeSlot{kMaxTrees}, TreeSlot{32767}, free_slot}) {
    EXPECT_EQ(index_find(slot, key_.c_str()), 0) << slot;
    EXPECT_EQ(index_first(slot), 0) << slot;
    EXPECT_EQ(index_last(slot), 0) << slot;
    EXPECT_EQ(index_next(slot), 0) << slot;
    EXPECT_EQ(index_prev(slot), 0) << slot;
    EXPECT_EQ(index_current(slot), 0) << slot;
    // The filler shows whether the call wrote a key despite the refusal.
    std::string dest(80, '#');
    index_current_key(slot, dest.data());
    EXPECT_EQ(dest, std::string(80, '#')) << slot;
    EXPECT_EQ(index_insert(slot, key_.c_str(), 1, 1), -1) << slot;
    EXPECT_EQ(index_remove(slot, key_.c_str(), 1), -1) << slot;
    // The refusal comes back as exactly one entry, not as an empty result that would look like a
    // sound index.
    EXPECT_EQ(index_check(slot).size(), 1u) << slot;
    EXPECT_EQ(index_close(slot), -1) << slot;
  }
  EXPECT_EQ(cursor_nodes(), cursors);
}

TEST_F(ApiEdge, DataFileEntryPointsRefuseSlotsThatHoldNoOpenFile) {
  const DataSlot free_slot = kMaxDataFiles - 1;
  ASSERT_EQ(data_files[free_slot].handle, 0);
  for (DataSlot slot : {DataSlot{-1}, DataSlot{kMaxDataFiles}, DataSlot{32767}, free_slot}) {
    errno = 0;
    EXPECT_EQ(datafile_read(slot, 1, buffer_.data()), -1) << slot;
    EXPECT_EQ(datafile_write(slot, 1, buffer_.data()), -1) << slot;
    EXPECT_EQ(datafile_free(slot, 1), -1) << slot;
    // Insert signals refusal with 0, unlike its neighbours, which return -1.
    EXPECT_EQ(datafile_insert(slot, buffer_.data()), 0) << slot;
    EXPECT_EQ(datafile_close(slot), -1) << slot;
    EXPECT_EQ(errno, EBADF) << slot;
  }
  // Record numbers outside the file are refused on an open slot as well.
  const DataSlot open_slot = open_files[kLogbook].data_slot;
  // The file is still empty with a record_limit of 1, and the limit is exclusive, so even record 1
  // is outside it.
  for (RecNo rec : {RecNo{0}, RecNo{-1}, RecNo{1}, RecNo{2147483647}}) {
    EXPECT_EQ(datafile_read(open_slot, rec, buffer_.data()), -1) << rec;
    EXPECT_EQ(datafile_write(open_slot, rec, buffer_.data()), -1) << rec;
    EXPECT_EQ(datafile_free(open_slot, rec), -1) << rec;
  }
  // Still 1: no refused write or free moved the limit.
  EXPECT_EQ(data_files[static_cast<std::size_t>(open_slot)].header.record_limit, 1);
}

}  // namespace
}  // namespace logbook
