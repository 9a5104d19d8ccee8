// A tree holding one key 5,000 times between smaller and greater keys: finding,
// adding and removing among the equal keys cost reads in the tree's height and the
// leaves the run fills, not in the number of equal keys; once walks have read enough
// of them, not even in those.
#include <algorithm>
#include <vector>

#include "fixtures.h"
#include "index/leaf_map.h"
#include "index/node.h"

namespace logbook::testing {
namespace {

constexpr int kEqual = 5000;
constexpr int kKeyLen = 5;  // m = 54

class EqualKeys : public IndexTest {
 protected:
  void SetUp() override {
    slot_ = open_index("x", empty_header(kKeyLen));
    ASSERT_EQ(slot_, 0);
    // Smaller and greater keys around the run; the run's first entry gets RecNo 1.
    for (int i = 0; i < 300; ++i) {
      const std::string low = "A" + std::to_string(1000 + i);
      const std::string high = "z" + std::to_string(1000 + i);
      ASSERT_EQ(index_insert(slot_, low.data(), 100000 + i, 1), 0);
      ASSERT_EQ(index_insert(slot_, high.data(), 200000 + i, 1), 0);
    }
    for (RecNo r = kEqual; r >= 1; --r) ASSERT_EQ(index_insert(slot_, kZone, r, 0), 0);
    height_ = 0;
    Tree& t = *open_tree(slot_);
    std::array<std::uint8_t, kBlockSize> img{};
    for (NodeNo n = index_slots[0].header.root; n != 0; ++height_) {
      node_read(t, n, img.data());
      n = node_is_branch(img.data()) ? node_slot0(img.data()) : 0;
    }
    ASSERT_GE(height_, 3);
  }

  static constexpr const char* kZone = "ZONE5";
  TreeSlot slot_ = -1;
  long height_ = 0;
};

TEST_F(EqualKeys, FindReadsOnePathFromTheRoot) {
  host_reset_counters();
  const RecNo first = index_find(slot_, kZone);
  EXPECT_LE(host_calls(HostCall::Read), height_ + 1);
  EXPECT_EQ(host_calls(HostCall::Write), 0);
  // The first of the equal keys in key order, wherever it stands.
  EXPECT_EQ(index_prev(slot_), 100299);
  EXPECT_EQ(index_next(slot_), first);
}

TEST_F(EqualKeys, InsertionAmongThemCostsTheHeight) {
  long most = 0;
  long total = 0;
  for (RecNo r = kEqual + 1; r <= kEqual + 200; ++r) {
    host_reset_counters();
    ASSERT_EQ(index_insert(slot_, kZone, r, 0), 0);
    most = std::max(most, host_calls(HostCall::Read));
    total += host_calls(HostCall::Read);
  }
  // Search: the height, plus the leaf after a separator; then neighbours and parents
  // of the levels that share or split, and the children a branch split moves.
  EXPECT_LE(total / 200, height_ + 2);
  EXPECT_LT(most, 4 * height_ + index_slots[0].header.max_keys);
  EXPECT_TRUE(index_check(slot_).empty());
}

TEST_F(EqualKeys, RemovalWalksTheLeavesOfTheRunOnce) {
  const long m = index_slots[0].header.max_keys;
  const long leaves_of_run = kEqual / (m / 2) + 1;
  struct Case {
    RecNo rec;
    long most_reads;
  };
  // The last of the run in key order, one in the middle, the first.
  for (const Case& c : {Case{kEqual, height_ + leaves_of_run + 3 * height_},
                        Case{kEqual / 2, height_ + leaves_of_run / 2 + 1 + 3 * height_},
                        Case{1, 4 * height_ + 1}}) {
    host_reset_counters();
    ASSERT_EQ(index_remove(slot_, kZone, c.rec), 0);
    EXPECT_LE(host_calls(HostCall::Read), c.most_reads) << c.rec;
    EXPECT_LT(host_calls(HostCall::Read), kEqual / 20) << c.rec;
  }
  EXPECT_TRUE(index_check(slot_).empty());
  long left = 0;
  for (RecNo r = index_find(slot_, kZone); r != 0 && r <= kEqual; r = index_next(slot_)) ++left;
  EXPECT_EQ(left, kEqual - 3);
}

TEST_F(EqualKeys, AfterOneWalkEveryRemovalFromTheRunGoesStraightToItsLeaf) {
  ASSERT_EQ(index_remove(slot_, kZone, kEqual), 0);  // walks the run: the leaf map is on
  std::vector<RecNo> order;
  for (RecNo r = 1; r < kEqual; r += 7) order.push_back(r);
  std::reverse(order.begin() + static_cast<long>(order.size() / 2), order.end());
  long most = 0;
  for (RecNo r : order) {
    host_reset_counters();
    ASSERT_EQ(index_remove(slot_, kZone, r), 0);
    most = std::max(most, host_calls(HostCall::Read));
  }
  // The search, the leaf the map names, and the neighbours and parents of rebalancing:
  // however long the run, never its leaves.
  EXPECT_LE(most, 5 * height_ + 2);
  EXPECT_TRUE(index_check(slot_).empty());
  long left = 0;
  for (RecNo r = index_find(slot_, kZone); r != 0 && r <= kEqual; r = index_next(slot_)) ++left;
  EXPECT_EQ(left, kEqual - 1 - static_cast<long>(order.size()));
}

TEST_F(EqualKeys, AfterALongWalkEntriesBeyondItAreFoundStraightAway) {
  // Half the run is walked: long enough for the whole leaf level to be noted.
  ASSERT_EQ(index_remove(slot_, kZone, kEqual / 2), 0);
  for (RecNo r : {kEqual * 3 / 4, kEqual - 1, kEqual * 9 / 10}) {
    host_reset_counters();
    ASSERT_EQ(index_remove(slot_, kZone, r), 0);
    EXPECT_LE(host_calls(HostCall::Read), 5 * height_ + 2) << r;
  }
  EXPECT_TRUE(index_check(slot_).empty());
}

using Index = IndexTest;

// Equal keys from a tree's first entry on, more of them than the 65,536 RecNos a map
// starts with: every removal goes straight to its leaf, the first and the last of the
// run too, and never walks the run's leaves (about 1,700 here).
TEST_F(Index, ARunBegunInAnEmptyTreeIsFoundWithoutWalkingIt) {
  set_cache_limit(16 << 20);  // the nodes looked at are counted, held or not
  const TreeSlot slot = open_index("x", empty_header(kKeyLen));
  ASSERT_EQ(slot, 0);
  constexpr RecNo kRun = 70000;
  for (RecNo r = 1; r <= kRun; ++r) ASSERT_EQ(index_insert(slot, "ZONE5", r, 0), 0);
  long height = 0;
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> img{};
  for (NodeNo n = t.header.root; n != 0; ++height) {
    node_read(t, n, img.data());
    n = node_is_branch(img.data()) ? node_slot0(img.data()) : 0;
  }
  ASSERT_GE(height, 3);
  const std::vector<RecNo> order{kRun, 1, 65537, 66000, 65535, 40000, kRun - 1, 2};
  for (RecNo r : order) {
    const long before = node_visits();
    ASSERT_EQ(index_remove(slot, "ZONE5", r), 0);
    EXPECT_LE(node_visits() - before, 5 * height + 2) << r;
  }
  EXPECT_TRUE(index_check(slot).empty());
  long left = 0;
  for (RecNo r = index_find(slot, "ZONE5"); r != 0; r = index_next(slot)) ++left;
  EXPECT_EQ(left, kRun - static_cast<long>(order.size()));
}

TEST_F(EqualKeys, TheLeafMapTakesTwoBytesARecNoUntilALeafNeedsMoreAndKeepsItsNotes) {
  Tree& t = *open_tree(slot_);
  leaf_map_start(t);
  leaf_map_note_entry(t, 7, 1234);
  leaf_map_note_entry(t, 65535, 10);
  const std::size_t narrow = leaf_map_bytes(t);
  leaf_map_note_entry(t, 65536, 20);
  EXPECT_EQ(leaf_map_bytes(t), 2 * narrow);
  EXPECT_EQ(leaf_map_find(t, 1234), 7);
  EXPECT_EQ(leaf_map_find(t, 10), 65535);
  EXPECT_EQ(leaf_map_find(t, 20), 65536);
  EXPECT_EQ(leaf_map_find(t, 11), 0);
  EXPECT_EQ(leaf_map_find(t, 100000), 0) << "beyond every note";
}

}  // namespace
}  // namespace logbook::testing
