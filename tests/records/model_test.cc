// Seeded random sequences of record operations against an in-memory model of the
// LOGBOOK file, with every index checked after each step. LOGBOOK_LONG=1 runs ten
// times longer; LOGBOOK_SEED=<n> replays one seed.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/index.h"
#include "records/database.h"
#include "records/operations.h"
#include "support/engine_settings.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::contact;
using testing::key_of;
using testing::kLogbook;
using Record = std::vector<char>;

// Holds what LOGBOOK should contain and draws the random choices of the test. Records and
// operations come from one generator, so the seed fixes the whole sequence, and an extra draw
// anywhere changes all that follows it.
class LogModel {
 public:
  explicit LogModel(unsigned seed) : rng_(seed) {}

  // The primary key is date, time and call sign, so there are 12 * 4 * 40 = 1920 possible values,
  // few enough for thousands of adds to meet duplicates. The call sign alone has only 40.
  Record random_record() {
    // Small alphabets: primary keys collide and the other keys repeat a lot.
    Record r = contact("2601" + two_digits(pick(12)), two_digits(pick(4)) + ":00:00",
                       "K" + std::to_string(pick(40)), "c" + std::to_string(pick(1000)),
                       two_digits(pick(3)));
    testing::set_field(r.data(), kLogbook, 13, "P" + std::to_string(pick(6)));
    return r;
  }
  // Gives 0 to n - 1, so n must be at least 1. The standard leaves the method of the distribution
  // to the library, so a seed is sure to repeat its sequence only with the same one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // The pointer leads into stored_ and dies when that entry is erased; callers copy the key they
  // need first. It is null when nothing is stored.
  const Record* random_stored() {
    if (stored_.empty()) return nullptr;
    auto it = stored_.begin();
    std::advance(it, pick(static_cast<int>(stored_.size())));
    return &it->second;
  }

  std::map<std::string, Record> stored_;  // by primary key value

 private:
  // Works for 0 to 99: 7 gives "07".
  static std::string two_digits(int v) {
    return std::string{char('0' + v / 10), char('0' + v % 10)};
  }
  std::mt19937 rng_;
};

// The node cache with no room (every node written through), room for a few nodes (an
// eviction on nearly every step), and its default.
class RecordModel : public ::testing::TestWithParam<std::size_t> {
 protected:
  // The cache limit is set before the files are made and opened, so the whole run takes place
  // under it.
  void SetUp() override {
    set_cache_limit(GetParam());
    testing::create_files("", {kLogbook});
    reopen();
  }
  void TearDown() override { close_database(); }
  // Closing first lets SetUp and the test share this: the test calls it halfway to go on from what
  // the files hold.
  void reopen() {
    close_database();
    const FileNo files[] = {kLogbook, -1};
    ASSERT_EQ(open_database("", files), 0);
  }
  void expect_indexes_sound(int step) {
    for (KeyNo k = 1; k <= 4; ++k) {
      const std::vector<std::string> problems = index_check(tree_for_key(kLogbook, k));
      ASSERT_TRUE(problems.empty()) << "step " << step << " key " << k << ": " << problems.front();
    }
  }
  // Every key walked both ways meets the model's values in order.
  void expect_walks_match(const LogModel& model) {
    Record r(98);
    for (KeyNo k = 1; k <= 4; ++k) {
      // The model is ordered by primary key only, so the values of key k are collected and sorted
      // here. Repeated values stay in the list, once for each record.
      std::vector<std::string> expected;
      for (const auto& [key1, rec] : model.stored_)
        expected.push_back(key_of(rec.data(), kLogbook, k));
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> forward;
      for (int rc = record_first(kLogbook, k, r.data()); rc == 0;
           rc = record_next(kLogbook, k, r.data())) {
        forward.push_back(key_of(r.data(), kLogbook, k));
        // The record read must match the model byte for byte. The primary key finds its
        // counterpart, because key k may be shared by several records.
        ASSERT_EQ(model.stored_.at(key_of(r.data(), kLogbook, 1)), r);
      }
      EXPECT_EQ(forward, expected) << "key " << k;
      std::vector<std::string> backward;
      for (int rc = record_last(kLogbook, k, r.data()); rc == 0;
           rc = record_prev(kLogbook, k, r.data())) {
        backward.push_back(key_of(r.data(), kLogbook, k));
      }
      // The backward walk is turned round to compare with the same list. Only key values are
      // compared, so the order among equal keys is left open.
      std::reverse(backward.begin(), backward.end());
      EXPECT_EQ(backward, expected) << "key " << k;
    }
    std::vector<Record> scanned;
    // Without the reset the scan would start after the record the walks left current, not at
    // record 1.
    ASSERT_EQ(record_scan_reset(kLogbook), 0);
    while (record_scan_next(kLogbook, r.data()) == 0) scanned.push_back(r);
    EXPECT_EQ(errno, AT_END);
    EXPECT_EQ(scanned.size(), model.stored_.size());
  }

  // The order matters: cd_ is built from dir_.path(), and as members are destroyed in reverse, cd_
  // goes before dir_.
  testing::EngineDefaults defaults_;
  testing::TempDir dir_;
  testing::ChangeDir cd_{dir_.path()};
};

TEST_P(RecordModel, RandomOperationsAgreeWithTheModel) {
  const char* fixed = std::getenv("LOGBOOK_SEED");
  const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                         : static_cast<unsigned>(std::random_device{}());
  const int steps = std::getenv("LOGBOOK_LONG") != nullptr ? 60000 : 6000;
  // Puts the seed into any failure message, so that LOGBOOK_SEED can replay the run.
  SCOPED_TRACE("seed " + std::to_string(seed));
  LogModel model(seed);
  Record r(98);
  for (int step = 0; step < steps; ++step) {
    if (step == steps / 2) reopen();
    // Of ten draws, 0 to 3 add, 4 and 5 find, 6 and 7 update, 8 and 9 delete. Adds outnumber
    // deletes, so the file grows.
    const int op = model.pick(10);
    if (op < 4) {
      const Record x = model.random_record();
      // Asked before the add, since the model must say beforehand whether the engine has to
      // refuse.
      const bool exists = model.stored_.count(key_of(x.data(), kLogbook, 1)) != 0;
      const int rc = record_add(kLogbook, x.data());
      if (exists) {
        ASSERT_EQ(rc, -1);
        ASSERT_EQ(errno, DUPLICATE);
      } else {
        ASSERT_EQ(rc, 0);
        model.stored_[key_of(x.data(), kLogbook, 1)] = x;
      }
    } else if (op < 6) {
      const Record probe = model.random_record();
      const KeyNo k = static_cast<KeyNo>(1 + model.pick(4));
      const std::string key = key_of(probe.data(), kLogbook, k);
      // Looks through all stored records, since the map can only search by primary key.
      bool any = false;
      for (const auto& [key1, rec] : model.stored_)
        any = any || key_of(rec.data(), kLogbook, k) == key;
      const int rc = record_find(kLogbook, k, key.c_str(), r.data());
      ASSERT_EQ(rc, any ? 0 : -1) << "find by key " << k;
      if (any) {
        // Several records may share the value, so only the key is compared, not the whole record.
        ASSERT_EQ(key_of(r.data(), kLogbook, k), key);
      } else {
        ASSERT_EQ(errno, NOT_FOUND);
      }
    } else if (op < 8) {
      const Record* old = model.random_stored();
      // With nothing stored the step ends here, without the index check below.
      if (old == nullptr) continue;
      const std::string old_key = key_of(old->data(), kLogbook, 1);
      // The find makes the record current, and record_update rewrites the current record whatever
      // key the new contents carry.
      ASSERT_EQ(record_find(kLogbook, 1, old_key.c_str(), r.data()), 0);
      // Half the updates bring a wholly new record, which usually moves it in the indexes; the
      // others change only the comment.
      Record x = model.pick(2) == 0 ? model.random_record() : *old;
      testing::set_field(x.data(), kLogbook, 10, "u" + std::to_string(step));
      const std::string new_key = key_of(x.data(), kLogbook, 1);
      // Keeping its own primary key is no clash; taking that of another stored record is.
      const bool clash = new_key != old_key && model.stored_.count(new_key) != 0;
      const int rc = record_update(kLogbook, x.data());
      if (clash) {
        ASSERT_EQ(rc, -1);
        ASSERT_EQ(errno, DUPLICATE);
      } else {
        ASSERT_EQ(rc, 0);
        // Erased before the new one is stored: when both keys are equal, the other order would
        // delete the updated record. From here on old points to nothing.
        model.stored_.erase(old_key);
        model.stored_[new_key] = x;
      }
    } else {
      const Record* old = model.random_stored();
      if (old == nullptr) continue;
      const std::string old_key = key_of(old->data(), kLogbook, 1);
      ASSERT_EQ(record_find(kLogbook, 1, old_key.c_str(), r.data()), 0);
      ASSERT_EQ(record_delete(kLogbook), 0);
      model.stored_.erase(old_key);
    }
    expect_indexes_sound(step);
    // The walks cost far more than the index check, so they run after steps 999, 1999 and so on,
    // and once more at the end.
    if (step % 1000 == 999) expect_walks_match(model);
  }
  expect_walks_match(model);
}

// The names become part of the test names, so one cache size can be picked with a filter. They
// must be distinct and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NodeCache, RecordModel, ::testing::Values(0, 16 * 1024, kDefaultCacheBytes),
    [](const ::testing::TestParamInfo<std::size_t>& p) {
      return std::string(p.param == 0 ? "None" : p.param == 16 * 1024 ? "Tiny" : "Default");
    });

}  // namespace
}  // namespace logbook
