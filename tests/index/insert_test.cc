// Insertion: where the entry goes, sharing before splitting, split sizes, new roots,
// reuse of released nodes, the cursor, and the node transfers of each outcome.
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "index/node.h"

namespace logbook::testing {
namespace {

class Insertion : public IndexTest {
 protected:
  // The example tree of one-byte keys: root 3 holds M (7) over E H and P T.
  TreeSlot open_example() {
    const IndexHeader h =
        tree_header(1, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
    return open_index("x", h,
                      {{false, 3, 0, 2, 0, entries("E:1 H:2")},
                       {false, 3, 1, 0, 7, entries("P:3 T:4")},
                       {true, 0, 0, 0, 1, entries("M:2")}});
  }

  // Root 4 over three leaves of m = 6 (key length 76) with the given keys: leaf 1,
  // separator DD, leaf 2, separator HH, leaf 3.
  TreeSlot open_three(const std::string& a, const std::string& b, const std::string& c) {
    const IndexHeader h =
        tree_header(76, {.root = 4, .next_node = 5, .first_leaf = 1, .last_leaf = 3});
    return open_index("x", h,
                      {{false, 4, 0, 2, 0, entries(a)},
                       {false, 4, 1, 3, 4, entries(b)},
                       {false, 4, 2, 0, 8, entries(c)},
                       {true, 0, 0, 0, 1, entries("DD:2 HH:3")}});
  }

  static int insert(TreeSlot slot, const std::string& key, RecNo rec, int unique = 0) {
    const std::string k = pad_key(key, index_slots[static_cast<std::size_t>(slot)].header.key_len);
    return index_insert(slot, k.data(), rec, unique);
  }
};

TEST_F(Insertion, FirstEntryOfANewIndexBecomesTheRootLeaf) {
  for (int unique : {0, 1}) {
    const TreeSlot slot = open_index("x", empty_header(25));
    EXPECT_EQ(insert(slot, "K", 5, unique), 0);
    EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0] K:5");
    EXPECT_EQ(header_text(index_slots[0].header), "root 1 free 0 next 2 use 1 first 1 last 1");
    EXPECT_EQ(cursor(slot), "(1,1)");
    index_close(slot);
  }
}

TEST_F(Insertion, AnExistingKeyIsRefusedWhenUniqueWhereverItStands) {
  for (const char* key : {"E", "M", "T"}) {
    const TreeSlot slot = open_example();
    index_slots[0].cursor_node = 2;
    index_slots[0].cursor_pos = 1;
    const std::vector<std::uint8_t> before = bytes("x");
    const IndexHeader h = index_slots[0].header;
    EXPECT_EQ(insert(slot, key, 9, 1), -1) << key;
    EXPECT_EQ(bytes("x"), before) << key;
    EXPECT_EQ(header_text(index_slots[0].header), header_text(h)) << key;
    EXPECT_EQ(cursor(slot), "(2,1)") << key;
    index_close(slot);
  }
}

TEST_F(Insertion, TheEntryGoesBeforeItsEqualsOrRightAfterAnEqualSeparator) {
  struct Case {
    const char* key;
    const char* leaf1;
    const char* leaf2;
    const char* cursor;
  };
  const Case cases[] = {
      {"E", "L p3 l0 r2 [0] E:9 E:1 H:2", "L p3 l1 r0 [7] P:3 T:4", "(1,1)"},
      {"M", "L p3 l0 r2 [0] E:1 H:2", "L p3 l1 r0 [7] M:9 P:3 T:4", "(2,1)"},
      {"A", "L p3 l0 r2 [0] A:9 E:1 H:2", "L p3 l1 r0 [7] P:3 T:4", "(1,1)"},
      {"Z", "L p3 l0 r2 [0] E:1 H:2", "L p3 l1 r0 [7] P:3 T:4 Z:9", "(2,3)"},
      {"K", "L p3 l0 r2 [0] E:1 H:2 K:9", "L p3 l1 r0 [7] P:3 T:4", "(1,3)"},
      {"T", "L p3 l0 r2 [0] E:1 H:2", "L p3 l1 r0 [7] P:3 T:9 T:4", "(2,2)"},
  };
  for (const Case& c : cases) {
    const TreeSlot slot = open_example();
    host_reset_counters();
    EXPECT_EQ(insert(slot, c.key, 9), 0);
    EXPECT_EQ(host_calls(HostCall::Write), 1) << c.key;
    EXPECT_EQ(node("x", 1), c.leaf1) << c.key;
    EXPECT_EQ(node("x", 2), c.leaf2) << c.key;
    EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] M:2") << c.key;
    EXPECT_EQ(cursor(slot), c.cursor) << c.key;
    EXPECT_EQ(index_current(slot), 9) << c.key;
    index_close(slot);
  }
}

// Transfers at the leaf level of a root over three leaves (m = 6), counted after the
// search's two reads: room, a share to the left, a share to the right, a split.
TEST_F(Insertion, EachOutcomeCostsTheTransfersOfItsLevel) {
  struct Case {
    const char* what;
    const char* a;
    const char* b;
    const char* c;
    long reads;
    long writes;
    const char* leaf1;
    const char* leaf2;
    const char* root;
  };
  const Case cases[] = {
      {"room up to max_keys", "AA BB CC", "EE FF GG GH GI", "II JJ KK", 2, 1,
       "L p4 l0 r2 [0] AA:1 BB:2 CC:3", "L p4 l1 r3 [4] EE:5 FF:6 FG:9 GG:7 GH:7 GI:7",
       "B p0 l0 r0 [1] DD:2 HH:3"},
      {"share left", "AA BB CC", "EE FF GF GG GH GI", "II JJ KK", 4, 3,
       "L p4 l0 r2 [0] AA:1 BB:2 CC:3 DD:4 EE:5", "L p4 l1 r3 [6] FG:9 GF:7 GG:7 GH:7 GI:7",
       "B p0 l0 r0 [1] FF:2 HH:3"},
      {"share right", "AA AB AC BB BC CC", "EE FF GF GG GH GI", "II JJ KK", 5, 3,
       "L p4 l0 r2 [0] AA:1 AB:1 AC:1 BB:2 BC:2 CC:3", "L p4 l1 r3 [4] EE:5 FF:6 FG:9 GF:7 GG:7",
       "B p0 l0 r0 [1] DD:2 GH:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeSlot slot = open_three(c.a, c.b, c.c);
    host_reset_counters();
    EXPECT_EQ(insert(slot, "FG", 9), 0);
    EXPECT_EQ(host_calls(HostCall::Read), c.reads);
    EXPECT_EQ(host_calls(HostCall::Write), c.writes);
    EXPECT_EQ(node("x", 1), c.leaf1);
    EXPECT_EQ(node("x", 2), c.leaf2);
    EXPECT_EQ(node("x", 4), c.root);
    if (std::string(c.what) == "share right") {
      EXPECT_EQ(node("x", 3), "L p4 l2 r0 [7] GI:7 HH:8 II:9 JJ:10 KK:11");
    }
    EXPECT_EQ(index_current(slot), 9);
    EXPECT_EQ(index_slots[0].header.next_node, 5);
    EXPECT_TRUE(index_check(slot).empty());
    index_close(slot);
  }
}

TEST_F(Insertion, AKeyLookedForBeforeTheTreeChangedIsPlacedWhereItNowBelongs) {
  const TreeSlot slot = open_three("AA BB CC", "EE FF GG GH GI", "II JJ KK");
  const std::string fg = pad_key("FG", 76);
  ASSERT_FALSE(index_holds(slot, fg.data()));                     // the search is remembered ...
  ASSERT_EQ(index_remove(slot, pad_key("EE", 76).data(), 5), 0);  // ... and the leaf changes
  ASSERT_EQ(insert(slot, "FG", 9), 0);
  EXPECT_TRUE(index_check(slot).empty());
  EXPECT_EQ(node("x", 2), "L p4 l1 r3 [4] FF:6 FG:9 GG:7 GH:7 GI:7");
}

// Runs of equal keys grow at their front, entries leave from anywhere (leaves share,
// merge and are released under the hints): every insertion a hint steers lands where
// a tree without hints, searching from the root, puts it. Keys of every length a hint
// reads its key in a different way, told apart by their last byte and each held in a
// buffer of exactly its length.
TEST_F(Insertion, AnInsertionTheHintsSteerLandsWhereTheSearchFromTheRootPutsIt) {
  for (const int len : {1, 2, 3, 6, 11}) {
    SCOPED_TRACE(len);
    const std::string a_name = "a" + std::to_string(len);
    const std::string b_name = "b" + std::to_string(len);
    const TreeSlot a = open_index(a_name, empty_header(len));
    const TreeSlot b = open_index(b_name, empty_header(len));
    Tree& without_hints = index_slots[static_cast<std::size_t>(b)];
    std::mt19937 rng(11);
    std::vector<std::pair<std::vector<char>, RecNo>> stored;
    long visits_a = 0;
    long visits_b = 0;
    for (RecNo rec = 1; rec <= 1500; ++rec) {
      if (!stored.empty() && rng() % 3 == 0) {
        const std::size_t i = rng() % stored.size();
        ASSERT_EQ(index_remove(a, stored[i].first.data(), stored[i].second), 0);
        ASSERT_EQ(index_remove(b, stored[i].first.data(), stored[i].second), 0);
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(i));
      }
      std::vector<char> k(static_cast<std::size_t>(len), 'K');
      k.back() = static_cast<char>('A' + rng() % 12);
      long before = node_visits();
      ASSERT_EQ(index_insert(a, k.data(), rec, 0), 0);
      visits_a += node_visits() - before;
      without_hints.insert_hints = {};
      before = node_visits();
      ASSERT_EQ(index_insert(b, k.data(), rec, 0), 0);
      visits_b += node_visits() - before;
      stored.emplace_back(k, rec);
      ASSERT_EQ(cursor(a), cursor(b)) << rec;
      ASSERT_EQ(bytes(a_name), bytes(b_name)) << rec;
    }
    EXPECT_LT(visits_a, visits_b);
    EXPECT_TRUE(index_check(a).empty());
    index_close(a);
    index_close(b);
  }
}

TEST_F(Insertion, AFullLeafWithFullNeighboursSplitsAndPromotesItsMiddleKey) {
  const TreeSlot slot = open_three("AA AB AC BB BC CC", "EE FF GF GG GH GI", "HI II IJ JJ JK KK");
  host_reset_counters();
  EXPECT_EQ(insert(slot, "FG", 9), 0);
  // Search 2, left 1, right 1, the new node's right neighbour 1, the parent 1.
  EXPECT_EQ(host_calls(HostCall::Read), 6);
  // The new node, its right neighbour, the split node, the parent.
  EXPECT_EQ(host_calls(HostCall::Write), 4);
  EXPECT_EQ(node("x", 2), "L p4 l1 r5 [4] EE:5 FF:6 FG:9");
  EXPECT_EQ(node("x", 5), "L p4 l2 r3 [7] GG:7 GH:7 GI:7");
  EXPECT_EQ(node("x", 3), "L p4 l5 r0 [8] HI:8 II:9 IJ:9 JJ:10 JK:10 KK:11");
  EXPECT_EQ(node("x", 4), "B p0 l0 r0 [1] DD:2 GF:5 HH:3");
  EXPECT_EQ(cursor(slot), "(2,3)");
  EXPECT_EQ(header_text(index_slots[0].header), "root 4 free 0 next 6 use 1 first 1 last 3");
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Insertion, ALeftNeighbourUnderAnotherParentIsNeverUsed) {
  // Root 7 over branches 5 (leaves 1, 2) and 6 (leaves 3, 4); leaf 2 has room but
  // leaf 3, the first child of branch 6, is full and its right neighbour 4 has room.
  const IndexHeader h =
      tree_header(76, {.root = 7, .next_node = 8, .first_leaf = 1, .last_leaf = 4});
  const TreeSlot slot = open_index("x", h,
                                   {{false, 5, 0, 2, 0, entries("AA BB CC")},
                                    {false, 5, 1, 3, 4, entries("EE FF GG")},
                                    {false, 6, 2, 4, 8, entries("II JJ KK LL MM NN")},
                                    {false, 6, 3, 0, 16, entries("QQ RR SS")},
                                    {true, 7, 0, 6, 1, entries("DD:2")},
                                    {true, 7, 5, 0, 3, entries("PP:4")},
                                    {true, 0, 0, 0, 5, entries("HH:6")}});
  EXPECT_EQ(insert(slot, "JK", 9), 0);
  EXPECT_EQ(node("x", 2), "L p5 l1 r3 [4] EE:5 FF:6 GG:7");
  EXPECT_EQ(node("x", 3), "L p6 l2 r4 [8] II:9 JJ:10 JK:9 KK:11 LL:12");
  EXPECT_EQ(node("x", 4), "L p6 l3 r0 [13] NN:14 PP:16 QQ:17 RR:18 SS:19");
  EXPECT_EQ(node("x", 6), "B p7 l5 r0 [3] MM:4");
  EXPECT_EQ(index_slots[0].header.next_node, 8);
}

// Fills a root leaf to max_keys with keys 001, 002, ... and inserts one more at the
// end: the leaf splits, the root takes the next two node numbers.
TEST_F(Insertion, SplitSizesForEveryKeyLengthOfTheSchema) {
  struct Case {
    int key_len;
    int stay;
    int moves;
  };
  for (const Case& c : {Case{2, 41, 41}, Case{5, 27, 27}, Case{6, 25, 24}, Case{10, 18, 17},
                        Case{11, 16, 16}, Case{25, 8, 8}}) {
    SCOPED_TRACE(c.key_len);
    const TreeSlot slot = open_index("x", empty_header(c.key_len));
    const int max = max_keys_for(c.key_len);
    ASSERT_EQ(max + 1, c.stay + 1 + c.moves);
    auto key = [&](int i) {
      std::string k(static_cast<std::size_t>(c.key_len), ' ');
      k[0] = static_cast<char>('A' + i / 26 % 26);
      if (c.key_len > 1) k[1] = static_cast<char>('a' + i % 26);
      return k;
    };
    for (int i = 1; i <= max; ++i) ASSERT_EQ(index_insert(slot, key(i).data(), i, 1), 0);
    EXPECT_EQ(index_slots[0].header.next_node, 2);
    ASSERT_EQ(index_insert(slot, key(max + 1).data(), max + 1, 1), 0);
    const std::vector<std::uint8_t> file = bytes("x");
    const std::vector<std::uint8_t> left = block_of(file, 1);
    const std::vector<std::uint8_t> right = block_of(file, 2);
    const std::vector<std::uint8_t> root = block_of(file, 3);
    EXPECT_EQ(get_i16(left.data() + kNodeKeyCount), c.stay);
    EXPECT_EQ(get_i16(right.data() + kNodeKeyCount), c.moves);  // the new key among them
    EXPECT_EQ(get_i32(right.data() + kNodeSlot0), c.stay + 1);  // the promoted RecNo
    EXPECT_EQ(get_i16(root.data() + kNodeKeyCount), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root.data() + kNodeEntries),
                          static_cast<std::size_t>(c.key_len)),
              key(c.stay + 1));
    EXPECT_EQ(header_text(index_slots[0].header), "root 3 free 0 next 4 use 1 first 1 last 2");
    EXPECT_TRUE(index_check(slot).empty());
    index_close(slot);
  }
}

TEST_F(Insertion, ARootSplitBuildsABranchRootOverBothHalves) {
  const TreeSlot slot = open_index("x", empty_header(76));
  for (const char* k : {"AA", "BB", "CC", "DD", "EE", "FF"}) insert(slot, k, k[0] - 'A' + 1, 1);
  ASSERT_EQ(insert(slot, "GG", 7), 0);
  EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0] AA:1 BB:2 CC:3");
  EXPECT_EQ(node("x", 2), "L p3 l1 r0 [4] EE:5 FF:6 GG:7");
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] DD:2");
  EXPECT_EQ(cursor(slot), "(2,3)");
  EXPECT_EQ(header_text(index_slots[0].header), "root 3 free 0 next 4 use 1 first 1 last 2");
}

TEST_F(Insertion, APromotedNewEntryLeavesTheCursorBeforeTheNewLeaf) {
  const TreeSlot slot = open_index("x", empty_header(76));
  for (const char* k : {"AA", "BB", "CC", "EE", "FF", "GG"}) insert(slot, k, k[0] - 'A' + 1, 1);
  ASSERT_EQ(insert(slot, "DD", 4), 0);
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] DD:2");
  EXPECT_EQ(node("x", 2), "L p3 l1 r0 [4] EE:5 FF:6 GG:7");
  EXPECT_EQ(cursor(slot), "(2,0)");
  EXPECT_EQ(index_current(slot), 4);
}

TEST_F(Insertion, SplitsReuseReleasedNodesLastReleasedFirst) {
  // A full root leaf 1; nodes 4, 2 and 3 released in that chain order.
  const IndexHeader h = tree_header(
      76, {.root = 1, .next_node = 5, .first_leaf = 1, .last_leaf = 1, .free_nodes = 4});
  const TreeSlot slot = open_index("x", h,
                                   {{false, 0, 0, 0, 0, entries("AA BB CC DD EE FF")},
                                    {false, 3, 0, 0, 0, {}},
                                    {false, 0, 0, 0, 0, {}},
                                    {false, 2, 0, 0, 0, {}}});
  ASSERT_EQ(insert(slot, "GG", 7), 0);
  EXPECT_EQ(node("x", 4), "L p2 l1 r0 [4] EE:5 FF:6 GG:7");
  EXPECT_EQ(node("x", 2), "B p0 l0 r0 [1] DD:4");
  EXPECT_EQ(header_text(index_slots[0].header), "root 2 free 3 next 5 use 1 first 1 last 4");
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Insertion, ASharesOrSplitsBytesAreTheSameWhereTheCacheHoldsItsNodes) {
  // Every leaf and the root held before the insertion: the share changes the neighbour
  // and the parent, the split the new node's right neighbour, where they are held, and
  // the file ends as the same steps through copies leave it.
  struct Case {
    const char* what;
    const char* a;
    const char* c;
    std::vector<std::pair<NodeNo, const char*>> nodes;
  };
  const Case cases[] = {
      {"share left",
       "AA BB CC",
       "II JJ KK",
       {{1, "L p4 l0 r2 [0] AA:1 BB:2 CC:3 DD:4 EE:5"},
        {2, "L p4 l1 r3 [6] FG:9 GF:7 GG:7 GH:7 GI:7"},
        {3, "L p4 l2 r0 [8] II:9 JJ:10 KK:11"},
        {4, "B p0 l0 r0 [1] FF:2 HH:3"}}},
      {"share right",
       "AA AB AC BB BC CC",
       "II JJ KK",
       {{1, "L p4 l0 r2 [0] AA:1 AB:1 AC:1 BB:2 BC:2 CC:3"},
        {2, "L p4 l1 r3 [4] EE:5 FF:6 FG:9 GF:7 GG:7"},
        {3, "L p4 l2 r0 [7] GI:7 HH:8 II:9 JJ:10 KK:11"},
        {4, "B p0 l0 r0 [1] DD:2 GH:3"}}},
      {"split",
       "AA AB AC BB BC CC",
       "HI II IJ JJ JK KK",
       {{2, "L p4 l1 r5 [4] EE:5 FF:6 FG:9"},
        {5, "L p4 l2 r3 [7] GG:7 GH:7 GI:7"},
        {3, "L p4 l5 r0 [8] HI:8 II:9 IJ:9 JJ:10 JK:10 KK:11"},
        {4, "B p0 l0 r0 [1] DD:2 GF:5 HH:3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_cache_limit(kDefaultCacheBytes);
    const TreeSlot slot = open_three(c.a, "EE FF GF GG GH GI", c.c);
    for (const char* key : {"AA", "II"}) {
      EXPECT_NE(index_find(slot, pad_key(key, 76).data()), 0) << key;
    }
    EXPECT_EQ(insert(slot, "FG", 9), 0);
    EXPECT_EQ(index_current(slot), 9);
    EXPECT_TRUE(index_check(slot).empty());
    index_close(slot);
    for (const auto& [n, text] : c.nodes) EXPECT_EQ(node("x", n), text) << "node " << n;
  }
}

TEST_F(Insertion, ASharingOrSplittingInsertionTakesNoMemoryFromTheHost) {
  struct Case {
    const char* what;
    const char* a;
    const char* c;
    const char* leaf2;
  };
  const Case cases[] = {
      {"share", "AA BB CC", "II JJ KK", "L p4 l1 r3 [6] FG:9 GF:7 GG:7 GH:7 GI:7"},
      {"split", "AA AB AC BB BC CC", "HI II IJ JJ JK KK", "L p4 l1 r5 [4] EE:5 FF:6 FG:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeSlot slot = open_three(c.a, "EE FF GF GG GH GI", c.c);
    host_fail_nth(HostCall::Alloc, 1);
    EXPECT_EQ(insert(slot, "FG", 9), 0);
    host_clear_faults();
    EXPECT_EQ(node("x", 2), c.leaf2);
    EXPECT_TRUE(index_check(slot).empty());
    index_close(slot);
  }
}

TEST_F(Insertion, RefusesSlotsThatHoldNoOpenIndex) {
  const char key[2] = {'A', 'A'};
  for (TreeSlot s : {TreeSlot{-1}, TreeSlot{40}, TreeSlot{3}}) {
    EXPECT_EQ(index_insert(s, key, 1, 0), -1) << s;
  }
}

TEST_F(Insertion, AParentThatDoesNotListTheSplitNodeIsIndexCorruption) {
  // GG in root 3 is followed by leaf 2, the right neighbour of leaf 1, which the root
  // does not list: the new GG goes into leaf 2, which splits and cannot find itself.
  const IndexHeader h =
      tree_header(76, {.root = 3, .next_node = 5, .first_leaf = 1, .last_leaf = 2});
  const TreeSlot slot = open_index("x", h,
                                   {{false, 3, 0, 2, 0, entries("AA BB CC DD EE FF")},
                                    {false, 3, 1, 0, 7, entries("HH II JJ KK LL MM")},
                                    {true, 0, 0, 0, 1, entries("GG:4")},
                                    {false, 3, 0, 0, 0, entries("HH II JJ")}});
  EXPECT_FATAL(insert(slot, "GG", 9), "Index corrupted");
}

}  // namespace
}  // namespace logbook::testing
