// The tree checker: silent on a sound tree, one line per broken rule on a damaged
// one, and never outside a node image whatever the file holds.
#include <functional>
#include <random>

#include "fixtures.h"

namespace logbook::testing {
namespace {

// Root 3 holds DD over leaves AA BB CC and EE FF GG; m = 6 (key length 76).
struct Tree {
  IndexHeader header;
  // Stored in node number order: nodes[0] becomes node 1, so the damage cases below reach node 3
  // as nodes[2].
  std::vector<NodeFields> nodes;
  // Node 0 with position 0 means no cursor is set, which the checker accepts without a report.
  NodeNo cursor_node = 0;
  int cursor_pos = 0;
};

Tree sound_tree() {
  Tree t;
  // next_node is one past the highest node number in use, so 4 allows nodes 1 to 3.
  t.header = tree_header(76, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
  // The values after the branch flag are parent, left, right and slot0. The root's slot0 names its
  // leftmost child, 1, and DD:2 names the child after DD. That leaves no room in the root for DD's
  // RecNo, so leaf 2 keeps it as its slot0, 4.
  t.nodes = {{false, 3, 0, 2, 0, entries("AA BB CC")},
             {false, 3, 1, 0, 4, entries("EE FF GG")},
             {true, 0, 0, 0, 1, entries("DD:2")}};
  return t;
}

class IndexCheck : public IndexTest {
 protected:
  std::vector<std::string> check(const Tree& t) {
    const TreeSlot slot = open_index("x", t.header, t.nodes);
    EXPECT_EQ(slot, 0);
    // The cursor goes straight into slot 0, which is why the open above must have yielded that
    // slot.
    index_slots[0].cursor_node = t.cursor_node;
    index_slots[0].cursor_pos = static_cast<std::int16_t>(t.cursor_pos);
    std::vector<std::string> problems = index_check(slot);
    // Closing frees slot 0 for the next case, which expects to get it again.
    index_close(slot);
    return problems;
  }
};

TEST_F(IndexCheck, ASoundTreeHasNothingToReport) {
  EXPECT_EQ(check(sound_tree()), std::vector<std::string>{});
  Tree empty;
  empty.header = empty_header(76);
  EXPECT_EQ(check(empty), std::vector<std::string>{});
}

TEST_F(IndexCheck, TheWalkYieldsEveryEntryInKeyOrderAndTheTreesShape) {
  const Tree t = sound_tree();
  const TreeSlot slot = open_index("x", t.header, t.nodes);
  TreeWalk walk;
  EXPECT_EQ(index_check(slot, &walk), std::vector<std::string>{});
  index_close(slot);
  EXPECT_EQ(walk.height, 2);
  EXPECT_EQ(walk.nodes, 3);
  // DD, stored in the root, carries slot0 of the leaf after it.
  EXPECT_EQ(walk.entries.recs, (std::vector<RecNo>{1, 2, 3, 4, 5, 6, 7}));
  std::string keys;
  for (std::size_t i = 0; i < walk.entries.size(); ++i) {
    // Keys are 76 bytes long, but the first two are enough to tell them apart.
    keys += std::string(reinterpret_cast<const char*>(walk.entries.key(i)), 2);
  }
  EXPECT_EQ(keys, "AABBCCDDEEFFGG");
}

struct Damage {
  const char* report;
  std::function<void(Tree&)> apply;
};

TEST_F(IndexCheck, EachBrokenRuleIsNamed) {
  const std::vector<Damage> cases = {
      {"node 1 entry 3: key sorts before the key ahead",
       [](Tree& t) { t.nodes[0].entries = entries("AA CC BB"); }},
      {"node 3 entry 1: key sorts before the key ahead",
       [](Tree& t) { t.nodes[2].entries = entries("BC:2"); }},
      {"node 2: parent 1, expected 3", [](Tree& t) { t.nodes[1].parent = 1; }},
      {"node 1: links left 0 right 0, expected 0 and 2", [](Tree& t) { t.nodes[0].right = 0; }},
      {"leftmost leaf 1: slot0 9, expected 0", [](Tree& t) { t.nodes[0].slot0 = 9; }},
      {"leaf 2: slot0 0 is no RecNo of the separator before it",
       [](Tree& t) { t.nodes[1].slot0 = 0; }},
      {"first_leaf 2, expected 1", [](Tree& t) { t.header.first_leaf = 2; }},
      {"last_leaf 1, expected 2", [](Tree& t) { t.header.last_leaf = 1; }},
      {"node 3 names node 7, outside 1..3", [](Tree& t) { t.nodes[2].entries = entries("DD:7"); }},
      {"node 2: key_count 7 outside 0..6",
       [](Tree& t) { t.nodes[1].entries = entries("EE FF GG HH II JJ KK"); }},
      {"node 3 names node 1, which is already in the tree",
       [](Tree& t) { t.nodes[2].entries = entries("DD:1"); }},
      {"node 2: 2 keys, fewer than 3", [](Tree& t) { t.nodes[1].entries = entries("EE FF"); }},
      {"released node 5 names node 4 again: the released chain has a cycle",
       [](Tree& t) {
         // Nodes 4 and 5 must lie below next_node to count as released. The second value of a
         // released node names the next one, so the chain runs 4, 5, 4.
         t.header.next_node = 6;
         t.header.free_nodes = 4;
         t.nodes.push_back({false, 5, 0, 0, 0, {}});
         t.nodes.push_back({false, 4, 0, 0, 0, {}});
       }},
      {"free_nodes names node 2, which is in the tree", [](Tree& t) { t.header.free_nodes = 2; }},
      {"1 nodes are neither in the tree nor released",
       [](Tree& t) {
         // Node 4 is now in range and present in the file, yet neither the root nor free_nodes
         // leads to it.
         t.header.next_node = 5;
         t.nodes.push_back({});
       }},
      {"node 4: beyond the end of the file",
       [](Tree& t) {
         // next_node admits node 4, but no image is added for it, so the file ends after node 3.
         t.header.next_node = 5;
         t.header.free_nodes = 4;
       }},
      {"cursor at position 4 of leaf 2 with 3 keys",
       [](Tree& t) {
         // Positions in a leaf of 3 keys run from 0, the separator before it, to 3; 4 is the first
         // one outside.
         t.cursor_node = 2;
         t.cursor_pos = 4;
       }},
      {"cursor on node 3, which is no leaf of the tree", [](Tree& t) { t.cursor_node = 3; }},
      {"root node 1 holds no keys",
       [](Tree& t) {
         // Root, first_leaf and last_leaf all name node 1, so the header describes a tree of one
         // leaf, and blanking that node leaves it without keys.
         t.header.root = 1;
         t.header.last_leaf = 1;
         t.nodes[0] = {};
       }},
  };
  for (const Damage& d : cases) {
    Tree t = sound_tree();
    d.apply(t);
    const std::vector<std::string> problems = check(t);
    // One damage can break several rules: with node 1 as root, nodes 2 and 3 also drop out of the
    // tree. So the line only has to be among the reports.
    EXPECT_NE(std::find(problems.begin(), problems.end(), d.report), problems.end())
        << d.report << "\n  got: " << ::testing::PrintToString(problems);
  }
}

TEST_F(IndexCheck, AnySingleDamagedByteIsReadSafely) {
  const Tree t = sound_tree();
  write_index(path("x"), t.header, t.nodes);
  const std::vector<std::uint8_t> sound = bytes("x");
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> file = sound;
    // The first 512 bytes, the header, stay intact so that the open below still succeeds.
    const std::size_t at = 512 + rng() % (file.size() - 512);
    file[at] = static_cast<std::uint8_t>(rng());
    // Even rounds also hit the first 20 bytes of one of the three nodes, for instance offset 512 +
    // 19 + 2 * 512 = 1555, since a hit anywhere in the file seldom lands there.
    if (round % 2 == 0)
      file[512 + rng() % 20 + (rng() % 3) * 512] = static_cast<std::uint8_t>(rng());
    write_file(path("x"), file);
    const TreeSlot slot = index_open(path("x").c_str());
    ASSERT_EQ(slot, 0);
    (void)index_check(slot);
    // The reports are not compared, because a changed byte may break no rule; the round only has
    // to get through the check and free slot 0.
    index_close(slot);
  }
}

TEST_F(IndexCheck, ASlotWithoutAnIndexIsReported) {
  EXPECT_EQ(index_check(5), std::vector<std::string>{"slot 5 holds no open index"});
}

}  // namespace
}  // namespace logbook::testing
