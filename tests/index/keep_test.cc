// Keeping an entry where it stands: whenever index_keep takes the shortcut, the tree
// is byte for byte, cursor included, what taking the entry out and adding it again
// makes of its twin.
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
  bool some_kept;  // entries stand mid-leaf as the first of their value often enough
};

class IndexKeep : public IndexTest, public ::testing::WithParamInterface<Shape> {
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
};

TEST_P(IndexKeep, TheShortcutLeavesWhatRemovalAndInsertionLeave) {
  const Shape& s = GetParam();
  const TreeSlot a = open_index("a", empty_header(s.key_len));
  const TreeSlot b = open_index("b", empty_header(s.key_len));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, RecNo>> stored;
  for (RecNo rec = 1; rec <= 600; ++rec) {
    const std::string k =
        key(s.unique ? static_cast<int>(rng() % 100000) * 600 + rec
                     : static_cast<int>(rng() % static_cast<unsigned>(s.distinct)));
    ASSERT_EQ(index_insert(a, k.data(), rec, s.unique), 0);
    ASSERT_EQ(index_insert(b, k.data(), rec, s.unique), 0);
    stored.emplace_back(k, rec);
  }
  std::shuffle(stored.begin(), stored.end(), rng);
  int kept = 0;
  for (const auto& [k, rec] : stored) {
    stand_on(a, k, rec);
    stand_on(b, k, rec);
    if (index_keep(a, k.data(), rec, s.unique)) {
      ++kept;
    } else {
      ASSERT_EQ(index_remove(a, k.data(), rec), 0);
      ASSERT_EQ(index_insert(a, k.data(), rec, s.unique), 0);
    }
    ASSERT_EQ(index_remove(b, k.data(), rec), 0);
    ASSERT_EQ(index_insert(b, k.data(), rec, s.unique), 0);
    ASSERT_EQ(cursor(a), cursor(b)) << rec;
    ASSERT_EQ(header_of_slot(a), header_of_slot(b)) << rec;
    ASSERT_EQ(bytes("a"), bytes("b")) << rec;
  }
  if (s.some_kept) {
    EXPECT_GT(kept, 0);
  }
  EXPECT_LT(kept, static_cast<int>(stored.size()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndexKeep,
                         ::testing::Values(Shape{"UniqueKeys", 25, 0, true, true},
                                           Shape{"RunsOfEqualKeys", 2, 30, false, true},
                                           Shape{"FewLongRuns", 5, 3, false, false}),
                         [](const ::testing::TestParamInfo<Shape>& p) {
                           return std::string(p.param.name);
                         });

using Index = IndexTest;

TEST_F(Index, KeepingRefusesAnEntryTheCursorDoesNotStandOn) {
  const TreeSlot slot = open_index("x", empty_header(5));
  for (RecNo rec = 1; rec <= 100; ++rec) {
    const std::string k = "K" + std::to_string(1000 + rec);
    ASSERT_EQ(index_insert(slot, k.data(), rec, 1), 0);
  }
  ASSERT_EQ(index_find(slot, "K1050"), 50);
  const std::vector<std::uint8_t> before = bytes("x");
  const std::string at = cursor(slot);
  EXPECT_FALSE(index_keep(slot, "K1051", 51, 1));  // elsewhere in the tree
  EXPECT_FALSE(index_keep(slot, "K1050", 49, 1));  // the key, another RecNo
  EXPECT_EQ(cursor(slot), at);
  EXPECT_EQ(bytes("x"), before);
}

}  // namespace
}  // namespace logbook::testing
