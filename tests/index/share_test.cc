// Redistribution between neighbours: the worked examples, the counts table, branch
// children changing parent, and the cursor travelling with its key.
#include <cstring>

#include "fixtures.h"
#include "index/node.h"
#include "index/share.h"

namespace logbook::testing {
namespace {

class Redistribution : public IndexTest {
 protected:
  // Opens a tree of root 3 over leaves 1 and 2 with one-byte keys.
  TreeSlot open_pair(const std::string& left, const std::string& sep, std::int32_t slot0,
                     const std::string& right, int key_len = 1) {
    const IndexHeader h =
        tree_header(key_len, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
    const TreeSlot slot = open_index("x", h,
                                     {{false, 3, 0, 2, 0, entries(left)},
                                      {false, 3, 1, 0, slot0, entries(right)},
                                      {true, 0, 0, 0, 1, {{sep, 2}}}});
    return slot;
  }

  // Loads both leaves, shares and writes them as a caller does.
  void share_leaves(TreeSlot slot) {
    Tree& t = *open_tree(slot);
    std::array<std::uint8_t, kBlockSize> left{};
    node_read(t, 1, left.data());
    node_read(t, 2, node_buf.data());
    share_keys(t, left.data(), node_buf.data());
    node_write(t, 1, left.data());
    node_write(t, 2, node_buf.data());
  }
};

struct CursorCase {
  NodeNo node;
  int pos;
  const char* after;
};

// Two leaves whose sharing moves keys one way through the separator: the same tree
// comes out of either, and the cursor travels with the key it stood on.
struct MoveCase {
  const char* name;
  const char* left;
  const char* sep;
  std::int32_t slot0;
  const char* right;
  std::vector<CursorCase> cursors;
};

class LeafRedistribution : public Redistribution, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LeafRedistribution, KeysMoveThroughTheSeparator) {
  const MoveCase& m = GetParam();
  for (const CursorCase& c : m.cursors) {
    const TreeSlot slot = open_pair(m.left, m.sep, m.slot0, m.right);
    index_slots[0].cursor_node = c.node;
    index_slots[0].cursor_pos = static_cast<std::int16_t>(c.pos);
    share_leaves(slot);
    EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0] A:1 B:2 C:3");
    EXPECT_EQ(node("x", 2), "L p3 l1 r0 [4] E:5 F:6 G:7 H:8");
    EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] D:2");
    EXPECT_EQ(cursor(slot), c.after) << c.node << "," << c.pos;
    index_close(slot);
  }
}

const MoveCase kMoves[] = {
    {"Left",
     "A B",
     "C",
     3,
     "D E F G H",
     {{2, 0, "(1,3)"}, {2, 1, "(2,0)"}, {2, 4, "(2,3)"}, {1, 2, "(1,2)"}}},
    {"Right",
     "A B C D E",
     "F",
     6,
     "G H",
     {{1, 4, "(2,0)"}, {1, 5, "(2,1)"}, {2, 0, "(2,2)"}, {2, 2, "(2,4)"}, {1, 3, "(1,3)"}}},
};

INSTANTIATE_TEST_SUITE_P(Directions, LeafRedistribution, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<MoveCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(Redistribution, NodeCountsEvenOutAndNothingMovesWhenTheyAreEven) {
  struct Case {
    int left;
    int right;
    int new_left;
    bool moves;
  };
  const Case cases[] = {{7, 8, 7, false}, {7, 7, 7, false}, {8, 7, 7, true},
                        {3, 9, 6, true},  {3, 10, 6, true}, {10, 3, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "/" + std::to_string(c.right));
    // Keys K01, K02, ... with RecNo = number; the separator is key left + 1.
    std::string left, right;
    for (int i = 1; i <= c.left + 1 + c.right; ++i) {
      std::string item =
          std::string(i < 10 ? "K0" : "K") + std::to_string(i) + ":" + std::to_string(i);
      if (i <= c.left) left += (left.empty() ? "" : " ") + item;
      if (i > c.left + 1) right += (right.empty() ? "" : " ") + item;
    }
    const std::string sep = std::string(c.left + 1 < 10 ? "K0" : "K") + std::to_string(c.left + 1);
    const TreeSlot slot = open_pair(left, sep, c.left + 1, right, 25);
    Tree& t = *open_tree(slot);
    host_reset_counters();
    std::array<std::uint8_t, kBlockSize> img{};
    node_read(t, 1, img.data());
    node_read(t, 2, node_buf.data());
    host_reset_counters();
    share_keys(t, img.data(), node_buf.data());
    EXPECT_EQ(host_calls(HostCall::Read), c.moves ? 1 : 0);
    EXPECT_EQ(host_calls(HostCall::Write), c.moves ? 1 : 0);
    EXPECT_EQ(host_calls(HostCall::Alloc), 0);
    node_write(t, 1, img.data());
    node_write(t, 2, node_buf.data());

    // The keys, the separator and the right leaf's slot0 still run 1, 2, 3, ... in order.
    const int total = c.left + c.right;
    std::string want_left, want_right;
    for (int i = 1; i <= total + 1; ++i) {
      std::string item =
          std::string(i < 10 ? "K0" : "K") + std::to_string(i) + ":" + std::to_string(i);
      if (i <= c.new_left) want_left += " " + item;
      if (i > c.new_left + 1) want_right += " " + item;
    }
    const int s = c.new_left + 1;
    EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0]" + want_left);
    EXPECT_EQ(node("x", 2), "L p3 l1 r0 [" + std::to_string(s) + "]" + want_right);
    EXPECT_EQ(node("x", 3),
              std::string("B p0 l0 r0 [1] ") + (s < 10 ? "K0" : "K") + std::to_string(s) + ":2");
    index_close(slot);
  }
}

TEST_F(Redistribution, ChildrenMovingBetweenBranchNodesChangeParent) {
  // Root 7 holds c over branches 5 and 6; the leaves 1 to 4 and 8 to 10 are their
  // children. Branch 5 has one key, branch 6 four.
  const IndexHeader h = tree_header(1, {.root = 7, .next_node = 11});
  const NodeFields child5{false, 5, 0, 0, 0, {}};
  const NodeFields child6{false, 6, 0, 0, 0, {}};
  const TreeSlot slot = open_index("x", h,
                                   {child5,
                                    child5,
                                    child6,
                                    child6,
                                    {true, 7, 0, 6, 1, entries("b:2")},
                                    {true, 7, 5, 0, 3, entries("d:4 e:8 f:9 g:10")},
                                    {true, 0, 0, 0, 5, entries("c:6")},
                                    child6,
                                    child6,
                                    child6});
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> left{};
  node_read(t, 5, left.data());
  node_read(t, 6, node_buf.data());
  index_slots[0].cursor_node = 6;  // a cursor never rests on a branch node: left alone
  index_slots[0].cursor_pos = 0;
  share_keys(t, left.data(), node_buf.data());
  node_write(t, 5, left.data());
  node_write(t, 6, node_buf.data());
  EXPECT_EQ(node("x", 5), "B p7 l0 r6 [1] b:2 c:3");
  EXPECT_EQ(node("x", 6), "B p7 l5 r0 [4] e:8 f:9 g:10");
  EXPECT_EQ(node("x", 7), "B p0 l0 r0 [5] d:6");
  EXPECT_EQ(node("x", 3), "L p5 l0 r0 [0]");
  EXPECT_EQ(node("x", 4), "L p6 l0 r0 [0]");
  EXPECT_EQ(cursor(slot), "(6,0)");

  // And back: branch 5 now holds 2 keys, branch 6 three; give branch 6 two more of 5's.
  node_read(t, 5, left.data());
  node_read(t, 6, node_buf.data());
  set_node_key_count(node_buf.data(), 1);  // branch 6 keeps only e:8
  std::memset(key_at(t, node_buf.data(), 2), 0, 10);
  share_keys(t, left.data(), node_buf.data());
  EXPECT_EQ(node_key_count(left.data()), 1);
  EXPECT_EQ(node_key_count(node_buf.data()), 2);
  node_write(t, 5, left.data());
  node_write(t, 6, node_buf.data());
  EXPECT_EQ(node("x", 5), "B p7 l0 r6 [1] b:2");
  EXPECT_EQ(node("x", 6), "B p7 l5 r0 [3] d:4 e:8");
  EXPECT_EQ(node("x", 7), "B p0 l0 r0 [5] c:6");
  EXPECT_EQ(node("x", 3), "L p6 l0 r0 [0]");
}

TEST_F(Redistribution, FindChildEntryNamesTheSeparatorAfterTheChild) {
  const IndexHeader h = tree_header(1, {.next_node = 2});
  const TreeSlot slot = open_index("x", h, {{true, 0, 0, 0, 11, entries("a:12 b:13 c:14")}});
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> img{};
  node_read(t, 1, img.data());
  EXPECT_EQ(find_child_entry(t, 11, img.data()), 1);
  EXPECT_EQ(find_child_entry(t, 13, img.data()), 3);
  // The last child has no separator after it, and 99 is no child at all.
  EXPECT_FATAL((void)find_child_entry(t, 14, img.data()), "Index corrupted");
  EXPECT_FATAL((void)find_child_entry(t, 99, img.data()), "Index corrupted");
}

}  // namespace
}  // namespace logbook::testing
