// Removal: the worked examples of an index with m = 6 (key length 76), choosing among
// equal keys by RecNo, emptying the tree, balancing thresholds, and merges.
#include "fixtures.h"
#include "index/node.h"

namespace logbook::testing {
namespace {

// Runs removals against small hand-built or insert-built index trees and compares the stored
// nodes, the header, the cursor and the host call counts with worked results. Helpers pad keys to
// the slot's key length and lay out a root over two leaves; node numbers follow the order of the
// list given to open_index. In these examples a leaf left with half of m keys or fewer is
// balanced: it merges when both leaves and their separator fit in m keys, and otherwise shares
// keys through the separator.
class Removal : public IndexTest {
 protected:
  // A root 3 holding separator sep over leaves 1 and 2.
  TreeSlot open_pair(const std::string& left, const std::string& sep, const std::string& right,
                     int key_len = 76) {
    const IndexHeader h =
        tree_header(key_len, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
    // A separator's RecNo lives in slot0 of the leaf to its right, because the number beside the
    // key in the root is the child node. With "EE", leaf 2 gets slot0 5 and the root gets EE:2.
    return open_index("x", h,
                      {{false, 3, 0, 2, 0, entries(left)},
                       {false, 3, 1, 0, entries(sep)[0].second, entries(right)},
                       {true, 0, 0, 0, 1, {{entries(sep)[0].first, 2}}}});
  }

  static int remove(TreeSlot slot, const std::string& key, RecNo rec) {
    // index_remove takes a bare pointer, so the key must already fill the key length in the slot's
    // header.
    const std::string k = pad_key(key, index_slots[static_cast<std::size_t>(slot)].header.key_len);
    return index_remove(slot, k.data(), rec);
  }
  static int insert(TreeSlot slot, const std::string& key, RecNo rec) {
    const std::string k = pad_key(key, index_slots[static_cast<std::size_t>(slot)].header.key_len);
    return index_insert(slot, k.data(), rec, 0);
  }
};

TEST_F(Removal, AnUnderfullLeafTakesKeysFromItsLeftNeighbour) {
  const TreeSlot slot = open_pair("AA BB CC DD", "EE", "FF GG HH");
  ASSERT_EQ(remove(slot, "GG", 7), 0);
  // The text reads: leaf or branch, parent, left and right neighbour, slot0 in brackets, then the
  // entries. Leaf 2 falls to 2 keys, and 4 + 2 + the separator is 7, one over m, so keys are
  // shared: DD goes up and EE comes down.
  EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0] AA:1 BB:2 CC:3");
  EXPECT_EQ(node("x", 2), "L p3 l1 r0 [4] EE:5 FF:6 HH:8");
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] DD:2");
  // The cursor steps back from GG to FF at position 1, and EE arriving in front moves it to 2.
  EXPECT_EQ(cursor(slot), "(2,2)");
  EXPECT_EQ(index_current(slot), 6);
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Removal, MergingTheOnlyTwoLeavesMakesTheSurvivorTheRoot) {
  const TreeSlot slot = open_pair("AA BB CC", "DD", "EE FF HH");
  host_reset_counters();
  ASSERT_EQ(remove(slot, "FF", 6), 0);
  // Here 3 + 2 + the separator make exactly 6, so everything fits in leaf 1.
  EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0] AA:1 BB:2 CC:3 DD:4 EE:5 HH:8");
  EXPECT_EQ(node("x", 2), "L p0 l0 r0 [0]");
  // Released nodes are chained through the parent field: the header's free names 3, and node 3
  // names 2, which was released first.
  EXPECT_EQ(node("x", 3), "L p2 l0 r0 [0]");
  EXPECT_EQ(header_text(index_slots[0].header), "root 1 free 3 next 4 use 1 first 1 last 1");
  // Search 2, left neighbour 1, parent 1 in the merge, the emptied root 1; writes:
  // the merged leaf, the released leaf, the parent, then the released root.
  EXPECT_EQ(host_calls(HostCall::Read), 5);
  EXPECT_EQ(host_calls(HostCall::Write), 4);
  // EE was entry 1 of leaf 2; behind three keys and DD it becomes entry 3 + 1 + 1 = 5.
  EXPECT_EQ(cursor(slot), "(1,5)");
  EXPECT_EQ(index_current(slot), 5);
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Removal, ASeparatorIsReplacedByItsSuccessor) {
  const TreeSlot slot = open_pair("AA BB CC", "DD", "EE FF GG HH");
  ASSERT_EQ(remove(slot, "DD", 4), 0);
  EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0] AA:1 BB:2 CC:3");
  // EE moves up as separator, so its RecNo 5 moves into slot0. Leaf 2 keeps 3 keys, but 3 + 3 + 1
  // is too many to merge and the counts are already even, so nothing else moves.
  EXPECT_EQ(node("x", 2), "L p3 l1 r0 [5] FF:6 GG:7 HH:8");
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] EE:2");
  EXPECT_EQ(cursor(slot), "(2,0)");
  EXPECT_EQ(index_current(slot), 5);
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Removal, AMergeUnderARootWithMoreKeysTakesOutOnlyTheSeparator) {
  const IndexHeader h =
      tree_header(76, {.root = 4, .next_node = 5, .first_leaf = 1, .last_leaf = 3});
  const TreeSlot slot = open_index("x", h,
                                   {{false, 4, 0, 2, 0, entries("AA BB CC")},
                                    {false, 4, 1, 3, 4, entries("EE FF GG")},
                                    {false, 4, 2, 0, 8, entries("II JJ KK")},
                                    {true, 0, 0, 0, 1, entries("DD:2 HH:3")}});
  ASSERT_EQ(remove(slot, "FF", 6), 0);
  // Either neighbour would fit, as both hold 3 keys; the right one is taken. Leaf 2 inherits its
  // right link of 0, and so becomes the last leaf.
  EXPECT_EQ(node("x", 2), "L p4 l1 r0 [4] EE:5 GG:7 HH:8 II:9 JJ:10 KK:11");
  EXPECT_EQ(node("x", 3), "L p0 l0 r0 [0]");
  EXPECT_EQ(node("x", 4), "B p0 l0 r0 [1] DD:2");
  EXPECT_EQ(header_text(index_slots[0].header), "root 4 free 3 next 5 use 1 first 1 last 2");
  EXPECT_EQ(cursor(slot), "(2,1)");
  EXPECT_TRUE(index_check(slot).empty());
}

TEST_F(Removal, AmongEqualKeysTheEntryWithTheRecNoGoes) {
  const TreeSlot slot = open_index("x", empty_header(25));
  // Inserted in descending order to show that equal keys are stored by ascending RecNo.
  for (RecNo r : {9, 7, 5}) ASSERT_EQ(insert(slot, "K", r), 0);
  EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0] K:5 K:7 K:9");

  const std::vector<std::uint8_t> before = bytes("x");
  index_slots[0].cursor_pos = 3;
  // A missing entry, whether by RecNo or by key, still returns 0; neither the file nor the cursor
  // may change.
  EXPECT_EQ(remove(slot, "K", 8), 0);
  EXPECT_EQ(remove(slot, "L", 7), 0);
  EXPECT_EQ(bytes("x"), before);
  EXPECT_EQ(cursor(slot), "(1,3)");

  EXPECT_EQ(remove(slot, "K", 7), 0);
  EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0] K:5 K:9");
  // K:7 was entry 2, so the cursor rests on K:5 before it and the next step reaches K:9.
  EXPECT_EQ(cursor(slot), "(1,1)");
  EXPECT_EQ(index_next(slot), 9);
}

TEST_F(Removal, RemovingTheOnlyKeyEmptiesTheTreeAndReleasesTheLeaf) {
  const TreeSlot slot = open_index("x", empty_header(25));
  ASSERT_EQ(insert(slot, "K", 5), 0);
  ASSERT_EQ(remove(slot, "K", 5), 0);
  EXPECT_EQ(header_text(index_slots[0].header), "root 0 free 1 next 2 use 1 first 0 last 0");
  EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0]");
  EXPECT_EQ(index_current(slot), 0);
  // The marker shows that, with no current entry, the caller's buffer is left as it was.
  char key = '-';
  index_current_key(slot, &key);
  EXPECT_EQ(key, '-');
  EXPECT_EQ(index_next(slot), 0);
  EXPECT_EQ(index_first(slot), 0);
  EXPECT_TRUE(index_check(slot).empty());

  ASSERT_EQ(insert(slot, "J", 6), 0);
  // The new leaf comes from the free list, so node 1 is used again and next stays 2.
  EXPECT_EQ(header_text(index_slots[0].header), "root 1 free 0 next 2 use 1 first 1 last 1");
  EXPECT_EQ(node("x", 1), "L p0 l0 r0 [0] J:6");
}

TEST_F(Removal, EmptyIndexesAndBadSlots) {
  const TreeSlot slot = open_index("x", empty_header(25));
  const std::vector<std::uint8_t> before = bytes("x");
  EXPECT_EQ(remove(slot, "K", 1), 0);
  EXPECT_EQ(bytes("x"), before);
  const char key[25] = {};
  for (TreeSlot s : {TreeSlot{-1}, TreeSlot{40}, TreeSlot{7}})
    EXPECT_EQ(index_remove(s, key, 1), -1);
}

// Two leaves of m = 16 under one root: 10 keys each; separator K11.
TEST_F(Removal, ALeafIsBalancedOnlyOnceItHoldsHalfOfMaxKeysOrFewer) {
  std::string left, right;
  for (int i = 1; i <= 21; ++i) {
    // The leading zero keeps text order equal to number order: K09 sorts before K10.
    const std::string item =
        "K" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":" + std::to_string(i);
    // Item 11 goes into neither list, since it is passed as the separator.
    if (i <= 10) left += (left.empty() ? "" : " ") + item;
    if (i > 11) right += (right.empty() ? "" : " ") + item;
  }
  const TreeSlot slot = open_pair(left, "K11:11", right, 25);
  host_reset_counters();
  ASSERT_EQ(remove(slot, "K05", 5), 0);  // 9 keys stay: only the leaf is written
  EXPECT_EQ(host_calls(HostCall::Write), 1);
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] K11:2");

  host_reset_counters();
  ASSERT_EQ(remove(slot, "K01", 1), 0);  // 8 keys: the right neighbour lends one
  // 8 + 10 + 1 is over 16, so the leaves share 9 and 9. K11 comes down and K12 goes up, which
  // changes both leaves and the root.
  EXPECT_EQ(host_calls(HostCall::Write), 3);
  EXPECT_EQ(node("x", 1), "L p3 l0 r2 [0] K02:2 K03:3 K04:4 K06:6 K07:7 K08:8 K09:9 K10:10 K11:11");
  EXPECT_EQ(node("x", 3), "B p0 l0 r0 [1] K12:2");
  // Position 0 of the first leaf lies before the first key: there is no current record, and the
  // next one is K02.
  EXPECT_EQ(cursor(slot), "(1,0)");
  EXPECT_EQ(index_current(slot), 0);
  EXPECT_EQ(index_next(slot), 2);
}

TEST_F(Removal, TakingOutEntryOneLeavesTheCursorOnTheSeparatorBeforeIt) {
  const TreeSlot slot = open_pair("AA BB CC DD", "EE", "FF GG HH II JJ");
  host_reset_counters();
  ASSERT_EQ(remove(slot, "FF", 6), 0);
  // Four keys stay, more than half of 6, so no neighbour is touched.
  EXPECT_EQ(host_calls(HostCall::Write), 1);
  EXPECT_EQ(cursor(slot), "(2,0)");
  // Position 0 of a later leaf stands for the separator before it, whose RecNo 5 is in slot0.
  EXPECT_EQ(index_current(slot), 5);
  EXPECT_EQ(index_next(slot), 7);
}

TEST_F(Removal, SplitsAndMergesOfBranchNodesReparentChildrenAndChangeTheHeight) {
  const TreeSlot slot = open_index("x", empty_header(76));
  // Ascending keys build a tree of three levels; taking them out again shrinks it.
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i)
    keys.push_back(std::string(1, static_cast<char>('A' + i / 10)) +
                   static_cast<char>('0' + i % 10));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(insert(slot, keys[i], static_cast<RecNo>(i + 1)), 0);
    // Checking after each insert names the key that first broke the tree, not just the final
    // state.
    const std::vector<std::string> problems = index_check(slot);
    ASSERT_TRUE(problems.empty()) << keys[i] << ": " << problems.front();
  }
  auto height = [&] {
    std::array<std::uint8_t, kBlockSize> img{};
    int h = 0;
    Tree& t = *open_tree(slot);
    // Follows slot0, the leftmost child, down to a leaf; an empty tree has root 0 and so height 0.
    for (NodeNo n = index_slots[0].header.root; n != 0; ++h) {
      node_read(t, n, img.data());
      n = node_is_branch(img.data()) ? node_slot0(img.data()) : 0;
    }
    return h;
  };
  // Two levels hold at most 7 leaves of 6 keys plus 6 separators, 48 in all, so 60 keys force
  // branch nodes below the root.
  ASSERT_GE(height(), 3);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(remove(slot, keys[i], static_cast<RecNo>(i + 1)), 0);
    const std::vector<std::string> problems = index_check(slot);
    ASSERT_TRUE(problems.empty()) << keys[i] << ": " << problems.front();
    // The first leaf may become 0 only with the last key, neither earlier nor later.
    EXPECT_EQ(index_slots[0].header.first_leaf == 0, i + 1 == keys.size());
  }
  EXPECT_EQ(height(), 0);
}

TEST_F(Removal, ANodeWithoutANeighbourUnderItsParentIsIndexCorruption) {
  // Leaf 2 claims root 3 and a left neighbour 1 under another parent, and has no right.
  const IndexHeader h =
      tree_header(76, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
  const TreeSlot slot = open_index("x", h,
                                   {{false, 9, 0, 2, 0, entries("AA BB CC")},
                                    {false, 3, 1, 0, 4, entries("EE FF GG")},
                                    {true, 0, 0, 0, 2, entries("DD:2")}});
  // Puts next_node above 9, the parent number that leaf 1 claims.
  index_slots[0].header.next_node = 10;
  // Taking FF leaves 2 keys, so leaf 2 needs a partner, but its left neighbour has another parent
  // and there is none on the right.
  EXPECT_FATAL(remove(slot, "FF", 6), "Index corrupted");
}

}  // namespace
}  // namespace logbook::testing
