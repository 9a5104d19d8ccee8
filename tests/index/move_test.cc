// Moving an entry: whatever way index_move takes, the tree is byte for byte, header
// and cursor included, what taking the entry out and adding it again makes of its twin.
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "storage/format.h"

namespace logbook::testing {
namespace {

struct Shape {
  const char* name;
  int key_len;
  int distinct;  // key values; fewer than entries makes runs of equal keys
  bool unique;
  bool some_in_place;  // moves often enough stay where they are, writing nothing
};

class IndexMove : public IndexTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // The key of a value: its digits, zero-filled to the key length (at most ten).
  std::string key(int value) const {
    const int width = std::min(GetParam().key_len, 10);
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    std::string k(static_cast<std::size_t>(GetParam().key_len), '\0');
    k.replace(0, static_cast<std::size_t>(width), text);
    return k;
  }

  // A value for a new entry: unique ones stay apart through their RecNo.
  std::string random_key(std::mt19937& rng, RecNo rec) const {
    const Shape& s = GetParam();
    return key(s.unique ? static_cast<int>(rng() % 100000) * 600 + rec
                        : static_cast<int>(rng() % static_cast<unsigned>(s.distinct)));
  }

  // Puts the cursor of slot on the entry (k, rec): the first equal key, then on.
  static void stand_on(TreeSlot slot, const std::string& k, RecNo rec) {
    RecNo at = index_find(slot, k.data());
    while (at != 0 && at != rec) at = index_next(slot);
    ASSERT_EQ(at, rec);
  }

  static std::vector<std::uint8_t> header_of_slot(TreeSlot slot) {
    std::vector<std::uint8_t> image(kBlockSize);
    encode_index_header(index_slots[static_cast<std::size_t>(slot)].header, image.data());
    return image;
  }

  static std::uint64_t writes(TreeSlot slot) {
    return index_slots[static_cast<std::size_t>(slot)].node_writes;
  }
};

// Each entry in turn, in random order, goes to its own key or another one (for unique
// keys now and then one that is taken), found from the cursor standing on it, from the
// leaf map or from the root.
TEST_P(IndexMove, LeavesWhatRemovalAndInsertionLeave) {
  const Shape& s = GetParam();
  const TreeSlot a = open_index("a", empty_header(s.key_len));
  const TreeSlot b = open_index("b", empty_header(s.key_len));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, RecNo>> stored;
  for (RecNo rec = 1; rec <= 600; ++rec) {
    const std::string k = random_key(rng, rec);
    ASSERT_EQ(index_insert(a, k.data(), rec, s.unique), 0);
    ASSERT_EQ(index_insert(b, k.data(), rec, s.unique), 0);
    stored.emplace_back(k, rec);
  }
  int unwritten = 0;
  int one_write = 0;
  for (int round = 0; round < 2; ++round) {
    std::shuffle(stored.begin(), stored.end(), rng);
    for (auto& [k, rec] : stored) {
      const int how = static_cast<int>(rng() % 4);
      if (how < 2) {
        stand_on(a, k, rec);
        stand_on(b, k, rec);
      }
      std::string to = k;
      if (how == 1 || how == 3) {
        to =
            s.unique && rng() % 8 == 0 ? stored[rng() % stored.size()].first : random_key(rng, rec);
      }
      const std::uint64_t before = writes(a);
      const int moved = index_move(a, k.data(), to.data(), rec, s.unique);
      ASSERT_EQ(index_remove(b, k.data(), rec), 0);
      ASSERT_EQ(index_insert(b, to.data(), rec, s.unique), moved) << rec;
      unwritten += writes(a) == before ? 1 : 0;
      one_write += writes(a) == before + 1 ? 1 : 0;
      ASSERT_EQ(cursor(a), cursor(b)) << rec;
      ASSERT_EQ(header_of_slot(a), header_of_slot(b)) << rec;
      ASSERT_EQ(bytes("a"), bytes("b")) << rec;
      if (moved == 0) {
        k = to;
      } else {
        ASSERT_EQ(index_insert(a, k.data(), rec, 1), 0);
        ASSERT_EQ(index_insert(b, k.data(), rec, 1), 0);
      }
    }
  }
  EXPECT_GT(one_write, 0);
  if (s.some_in_place) {
    EXPECT_GT(unwritten, 0);
  }
}

// The same moves and removals with the block cache holding every node, so that leaves
// change where they are held, and with every node written through: the cursor after
// each step and the file once closed come out the same.
TEST_P(IndexMove, LeavesChangedWhereTheyAreHeldComeOutAsWrittenThrough) {
  const Shape& s = GetParam();
  const auto run = [&](std::size_t cache, const std::string& name) {
    set_cache_limit(cache);
    const TreeSlot a = open_index(name, empty_header(s.key_len));
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, RecNo>> stored;
    for (RecNo rec = 1; rec <= 600; ++rec) {
      const std::string k = random_key(rng, rec);
      EXPECT_EQ(index_insert(a, k.data(), rec, s.unique), 0);
      stored.emplace_back(k, rec);
    }
    std::vector<std::string> trace;
    std::shuffle(stored.begin(), stored.end(), rng);
    for (auto& [k, rec] : stored) {
      const int how = static_cast<int>(rng() % 4);
      if (how == 0) stand_on(a, k, rec);
      if (how == 3) {
        EXPECT_EQ(index_remove(a, k.data(), rec), 0);
        trace.push_back(cursor(a));
        k = random_key(rng, rec);
        EXPECT_EQ(index_insert(a, k.data(), rec, s.unique), 0);
        continue;
      }
      const std::string to = how == 1 ? random_key(rng, rec) : k;
      const int moved = index_move(a, k.data(), to.data(), rec, s.unique);
      trace.push_back(std::to_string(moved) + cursor(a));
      if (moved == 0) k = to;
    }
    EXPECT_EQ(index_close(a), 0);
    return std::make_pair(trace, bytes(name));
  };
  const auto through = run(0, "through");
  const auto held = run(1 << 20, "held");
  EXPECT_EQ(held.first, through.first);
  EXPECT_EQ(held.second, through.second);
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndexMove,
                         ::testing::Values(Shape{"UniqueKeys", 25, 0, true, true},
                                           Shape{"RunsOfEqualKeys", 2, 30, false, true},
                                           Shape{"FewLongRuns", 5, 3, false, false}),
                         [](const ::testing::TestParamInfo<Shape>& p) {
                           return std::string(p.param.name);
                         });

using Index = IndexTest;

TEST_F(Index, MovingAnEntryTheTreeDoesNotHoldAddsTheNewOne) {
  const TreeSlot a = open_index("a", empty_header(5));
  const TreeSlot b = open_index("b", empty_header(5));
  for (RecNo rec = 1; rec <= 100; ++rec) {
    const std::string k = "K" + std::to_string(1000 + rec);
    ASSERT_EQ(index_insert(a, k.data(), rec, 1), 0);
    ASSERT_EQ(index_insert(b, k.data(), rec, 1), 0);
  }
  ASSERT_EQ(index_move(a, "K1050", "K0999", 49, 1), 0);  // the key, another RecNo
  ASSERT_EQ(index_insert(b, "K0999", 49, 1), 0);
  EXPECT_EQ(cursor(a), cursor(b));
  EXPECT_EQ(bytes("a"), bytes("b"));
  EXPECT_EQ(index_find(a, "K1050"), 50);
}

// A leaf whose bytes after its last entry are not zero (a file written elsewhere): the
// entry that goes back where it stood still comes out as the two shifts leave it.
TEST_F(Index, AnEntryPutBackShiftsATailThatIsNotZeroAsInsertionDoes) {
  const IndexHeader h =
      tree_header(5, {.root = 1, .next_node = 2, .first_leaf = 1, .last_leaf = 1});
  const NodeFields leaf{.entries = entries("AA BB CC DD EE")};
  std::vector<std::uint8_t> file = header_block(h);
  std::vector<std::uint8_t> node = node_block(5, leaf);
  node[kBlockSize - 3] = 0x5A;
  file.insert(file.end(), node.begin(), node.end());
  write_file(path("a"), file);
  write_file(path("b"), file);
  const TreeSlot a = index_open(path("a").c_str());
  const TreeSlot b = index_open(path("b").c_str());
  const std::string cc = pad_key("CC", 5);
  ASSERT_EQ(index_move(a, cc.data(), cc.data(), 3, 1), 0);
  ASSERT_EQ(index_remove(b, cc.data(), 3), 0);
  ASSERT_EQ(index_insert(b, cc.data(), 3, 1), 0);
  EXPECT_EQ(cursor(a), cursor(b));
  EXPECT_EQ(bytes("a"), bytes("b"));
  EXPECT_NE(block_of(bytes("a"), 1), node);
}

}  // namespace
}  // namespace logbook::testing
