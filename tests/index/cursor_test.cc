// Search and browsing on small trees written byte for byte.
//
// The example tree, one-byte keys: root 3 holds M (RecNo 7) over leaf 1 (E 1, H 2) and
// leaf 2 (P 3, T 4, slot0 7). Cursor positions in key order: E (1,1), H (1,2),
// M (2,0), P (2,1), T (2,2).
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <sstream>

#include "fixtures.h"
#include "index/node.h"
#include "index/search.h"

namespace logbook::testing {
namespace {

IndexHeader two_leaf_header(int key_len) {
  return tree_header(key_len, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2});
}

std::vector<NodeFields> example_nodes() {
  return {
      {false, 3, 0, 2, 0, {{"E", 1}, {"H", 2}}},
      {false, 3, 1, 0, 7, {{"P", 3}, {"T", 4}}},
      {true, 0, 0, 0, 1, {{"M", 2}}},
  };
}

// Root M (7); leaf 1 E (1), M (8); leaf 2 M (9), T (4): equal keys on both sides.
std::vector<NodeFields> duplicate_nodes() {
  return {
      {false, 3, 0, 2, 0, {{"E", 1}, {"M", 8}}},
      {false, 3, 1, 0, 7, {{"M", 9}, {"T", 4}}},
      {true, 0, 0, 0, 1, {{"M", 2}}},
  };
}

// One browsing step: f first, l last, n next, p prev, c current.
RecNo browse(TreeSlot slot, char op) {
  switch (op) {
    case 'f':
      return index_first(slot);
    case 'l':
      return index_last(slot);
    case 'n':
      return index_next(slot);
    case 'p':
      return index_prev(slot);
    default:
      return index_current(slot);
  }
}

// Runs a script of browsing steps separated by spaces and returns what each yields as
// "<rec>@<node>,<pos>". Steps: f first, l last, n next, p prev, c current, k<key> key
// at the cursor (shown as the key or "-"), ?<key> find (key "\xE9" as "?~").
std::string run(TreeSlot slot, const std::string& script) {
  std::istringstream in(script);
  std::string step;
  std::string out;
  while (in >> step) {
    RecNo r = 0;
    switch (step[0]) {
      case 'f':
      case 'l':
      case 'n':
      case 'p':
      case 'c':
        r = browse(slot, step[0]);
        break;
      case '?': {
        const char key = step[1] == '~' ? '\xE9' : step[1];
        r = index_find(slot, &key);
        break;
      }
      case 'k': {
        char key = '-';
        index_current_key(slot, &key);
        out += std::string(out.empty() ? "" : " ") + key;
        continue;
      }
    }
    out += (out.empty() ? "" : " ") + std::to_string(r) + "@" +
           std::to_string(index_slots[static_cast<std::size_t>(slot)].cursor_node) + "," +
           std::to_string(index_slots[static_cast<std::size_t>(slot)].cursor_pos);
  }
  return out;
}

struct Walk {
  const char* script;
  const char* expected;
};

class Cursor : public IndexTest {
 protected:
  void check(const std::vector<NodeFields>& nodes, const std::vector<Walk>& walks) {
    for (const Walk& w : walks) {
      const TreeSlot slot = open_index("x", two_leaf_header(1), nodes);
      ASSERT_EQ(slot, 0);
      const std::vector<std::uint8_t> before = bytes("x");
      EXPECT_EQ(run(slot, w.script), w.expected) << w.script;
      EXPECT_EQ(bytes("x"), before) << "browsing wrote to the file";
      ASSERT_EQ(index_close(slot), 0);
    }
  }
};

TEST_F(Cursor, WalksOfTheExampleTree) {
  check(example_nodes(), {
                             {"f n n n n n p", "1@1,1 2@1,2 7@2,0 3@2,1 4@2,2 0@2,2 3@2,1"},
                             {"l", "4@2,2"},
                             {"?M k", "7@2,0 M"},
                             {"?K c n", "0@2,0 7@2,0 3@2,1"},
                             {"?G c p", "0@1,2 2@1,2 1@1,1"},
                             {"?Z c n ?Z p", "0@0,0 0@0,0 1@1,1 0@0,0 4@2,2"},
                             {"?~", "0@1,1"},
                             {"?E ?H ?P ?T", "1@1,1 2@1,2 3@2,1 4@2,2"},
                             {"f p c k p n", "1@1,1 0@1,0 0@1,0 - 0@1,0 1@1,1"},
                             {"n", "1@1,1"},
                             {"p", "4@2,2"},
                             {"l p p p p p p n", "4@2,2 3@2,1 7@2,0 2@1,2 1@1,1 0@1,0 0@1,0 1@1,1"},
                             {"?P k p k", "3@2,1 P 7@2,0 M"},
                         });
}

TEST_F(Cursor, EqualKeysOnBothSidesOfASeparatorAreFoundFromTheFirst) {
  check(duplicate_nodes(), {
                               {"?M n n n n", "8@1,2 7@2,0 9@2,1 4@2,2 0@2,2"},
                               {"?M k n k", "8@1,2 M 7@2,0 M"},
                               {"?N", "0@2,2"},
                               {"?F", "0@1,2"},
                           });
}

TEST_F(Cursor, AnEmptyTreeYieldsNothingAndLeavesTheCursor) {
  const TreeSlot slot = open_index("x", empty_header(1));
  EXPECT_EQ(run(slot, "? n p"), "0@0,0 0@0,0 0@0,0");
  index_slots[0].cursor_node = 5;
  index_slots[0].cursor_pos = 3;
  const char key = 'A';
  EXPECT_EQ(index_find(slot, &key), 0);
  EXPECT_EQ(index_first(slot), 0);
  EXPECT_EQ(index_last(slot), 0);
  EXPECT_EQ(cursor(slot), "(5,3)");
}

TEST_F(Cursor, KeysCompareAsSignedBytesOverTheirWholeLength) {
  const TreeSlot slot = open_index("x", empty_header(3));
  Tree& t = *open_tree(slot);
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"ABC", "ABC", 0},
      {"ABC", "ABD", -1},
      {"\x80XX", "\x7FXX", -1},
      {"\xE9XX", "AXX", -1},
      {"A\0B", "A\0C", -1},
      {"A\0\0", "A\0\0", 0},
      {"\x01\0\0", "\0\xFF\xFF", 1},
  };
  for (const Case& c : cases) {
    const int r = key_compare(t, reinterpret_cast<const std::uint8_t*>(c.a),
                              reinterpret_cast<const std::uint8_t*>(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

// Keys are compared several bytes at a time; at every key length the order must stay
// the byte-by-byte order of signed values, NULs and bytes from 0x80 up included, and a
// node search must land where a plain lower bound over the node's keys lands.
TEST_F(Cursor, NodeSearchKeepsSignedByteOrderAtEveryKeyLength) {
  const auto byte_order = [](const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](std::uint8_t x, std::uint8_t y) {
          return static_cast<std::int8_t>(x) < static_cast<std::int8_t>(y);
        });
  };
  // Few byte values, so that keys share long beginnings and differ anywhere.
  const std::uint8_t alphabet[] = {0x00, 0x01, 0x41, 0x7F, 0x80, 0xC3, 0xFF};
  std::mt19937 rng(25);
  for (int len = 1; len <= kMaxKeyLength; ++len) {
    const TreeSlot slot = open_index("x", empty_header(len));
    Tree& t = *open_tree(slot);
    const auto random_key = [&](const std::vector<std::uint8_t>& like) {
      std::vector<std::uint8_t> k = like;
      for (std::size_t i = rng() % k.size(); i < k.size(); ++i) k[i] = alphabet[rng() % 7];
      return k;
    };
    std::vector<std::vector<std::uint8_t>> keys(
        1, std::vector<std::uint8_t>(logbook::bytes(len), 0x41));
    while (static_cast<int>(keys.size()) < tree_max_keys(t)) {
      keys.push_back(random_key(keys[rng() % keys.size()]));
    }
    std::sort(keys.begin(), keys.end(), byte_order);
    std::array<std::uint8_t, kBlockSize> img{};
    set_node_key_count(img.data(), static_cast<int>(keys.size()));
    for (std::size_t j = 0; j < keys.size(); ++j) {
      std::memcpy(key_at(t, img.data(), static_cast<int>(j + 1)), keys[j].data(),
                  logbook::bytes(len));
    }
    std::vector<std::vector<std::uint8_t>> probes = keys;
    for (int i = 0; i < 200; ++i) probes.push_back(random_key(keys[rng() % keys.size()]));
    for (const auto& probe : probes) {
      const auto lower = std::lower_bound(keys.begin(), keys.end(), probe, byte_order);
      TreePos at;
      const int found = node_search_in(t, img.data(), probe.data(), at);
      ASSERT_EQ(at.entry, lower - keys.begin() + 1) << "key length " << len;
      ASSERT_EQ(found, lower != keys.end() && *lower == probe ? 1 : 0) << "key length " << len;
      for (const auto& other : keys) {
        const int sign = byte_order(probe, other) ? -1 : byte_order(other, probe) ? 1 : 0;
        const int c = compare_keys(probe.data(), other.data(), len);
        ASSERT_EQ((c > 0) - (c < 0), sign) << "key length " << len;
      }
    }
    index_close(slot);
  }
}

// Steps through the whole tree from each tree position, as insertion and removal see
// it: keys in branch nodes are stored there, not at a leaf's position 0.
TEST_F(Cursor, StepsAcrossLevelsVisitEveryKeyInOrder) {
  const TreeSlot slot = open_index("x", two_leaf_header(1), example_nodes());
  Tree& t = *open_tree(slot);
  node_read(t, 3, node_buf.data());
  TreePos at{3, 0};
  ASSERT_EQ(tree_search(t, node_buf.data(), at, reinterpret_cast<const std::uint8_t*>("E")), 1);
  EXPECT_EQ(at.node, 1);
  EXPECT_EQ(at.entry, 1);

  std::string forward;
  for (RecNo r = entry_address(t, node_buf.data(), at); r != 0;
       r = step_forward(t, node_buf.data(), at)) {
    forward +=
        std::to_string(r) + "@" + std::to_string(at.node) + "," + std::to_string(at.entry) + " ";
  }
  EXPECT_EQ(forward, "1@1,1 2@1,2 7@3,1 3@2,1 4@2,2 ");
  EXPECT_EQ(at.node, 2);
  EXPECT_EQ(at.entry, 3);

  at = {2, 2};
  node_read(t, 2, node_buf.data());
  std::string backward;
  for (RecNo r = entry_address(t, node_buf.data(), at); r != 0;
       r = step_backward(t, node_buf.data(), at)) {
    backward +=
        std::to_string(r) + "@" + std::to_string(at.node) + "," + std::to_string(at.entry) + " ";
  }
  EXPECT_EQ(backward, "4@2,2 3@2,1 7@3,1 2@1,2 1@1,1 ");
  EXPECT_EQ(at.node, 1);
  EXPECT_EQ(at.entry, 1);
}

TEST_F(Cursor, TreeSearchFindsTheFirstEqualKeyAlsoWhenItIsASeparator) {
  struct Case {
    std::vector<NodeFields> nodes;
    char key;
    int found;
    NodeNo node;
    int entry;
    int p;
    RecNo rec;
  };
  // In the example tree M stands only in the root. In the second tree every key is M,
  // and the first of them is in leaf 1.
  std::vector<NodeFields> all_m = {
      {false, 3, 0, 2, 0, {{"M", 1}, {"M", 2}}},
      {false, 3, 1, 0, 7, {{"M", 3}, {"M", 4}}},
      {true, 0, 0, 0, 1, {{"M", 2}}},
  };
  const std::vector<Case> cases = {
      {example_nodes(), 'M', 1, 3, 1, 0, 7},   {example_nodes(), 'K', 0, 1, 3, 3, 0},
      {example_nodes(), 'A', 0, 1, 1, 1, 1},   {example_nodes(), 'Z', 0, 2, 3, 3, 0},
      {duplicate_nodes(), 'M', 1, 1, 2, 2, 8}, {all_m, 'M', 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const TreeSlot slot = open_index("x", two_leaf_header(1), c.nodes);
    Tree& t = *open_tree(slot);
    node_read(t, 3, node_buf.data());
    TreePos at{3, 0};
    EXPECT_EQ(tree_search(t, node_buf.data(), at, reinterpret_cast<const std::uint8_t*>(&c.key)),
              c.found)
        << c.key;
    EXPECT_EQ(at.node, c.node) << c.key;
    EXPECT_EQ(at.entry, c.entry) << c.key;
    EXPECT_EQ(node_is_branch(node_buf.data()), c.p == 0 && c.found) << c.key;
    int p = -1;
    EXPECT_EQ(leaf_position(t, node_buf.data(), at, p), c.rec) << c.key;
    EXPECT_EQ(p, c.p) << c.key;
    if (c.key == 'M' && c.node == 3) {
      EXPECT_EQ(at.node, 2);
      EXPECT_EQ(at.entry, 1);
    }
    index_close(slot);
  }
}

TEST_F(Cursor, MovingTheCursorReadsAtMostTwoNodesAndNeverClimbs) {
  const TreeSlot slot = open_index("x", two_leaf_header(1), example_nodes());
  ASSERT_EQ(index_first(slot), 1);
  const std::vector<std::pair<char, RecNo>> steps = {
      {'n', 2}, {'n', 7}, {'c', 7}, {'n', 3}, {'n', 4}, {'n', 0}, {'p', 3},
      {'p', 7}, {'p', 2}, {'c', 2}, {'p', 1}, {'p', 0}, {'l', 4}, {'f', 1}};
  for (const auto& [op, rec] : steps) {
    host_reset_counters();
    const RecNo r = browse(slot, op);
    EXPECT_EQ(r, rec) << op;
    EXPECT_LE(host_calls(HostCall::Read), 2) << op;
    EXPECT_EQ(host_calls(HostCall::Write), 0) << op;
  }
}

TEST_F(Cursor, DamagedTreesAreReportedNotWalkedPast) {
  // Leaf 2 names a right neighbour beyond next_node.
  std::vector<NodeFields> beyond = example_nodes();
  beyond[1].right = 9;
  // Leaf 2's parent does not list it, so its separator cannot be found.
  std::vector<NodeFields> orphan = example_nodes();
  orphan[2].entries = {{"M", 1}};
  // The root points at itself.
  std::vector<NodeFields> cycle = example_nodes();
  cycle[2].slot0 = 3;
  cycle[2].entries = {{"M", 3}};
  struct Case {
    const char* what;
    std::vector<NodeFields> nodes;
    const char* script;
  };
  const std::vector<Case> cases = {
      {"link beyond next_node", beyond, "l n"},
      {"parent without the child", orphan, "?M k"},
      {"self-parent", cycle, "?A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeSlot slot = open_index("x", two_leaf_header(1), c.nodes);
    const std::string script = c.script;
    EXPECT_FATAL(run(slot, script), "Index corrupted");
    index_close(slot);
  }
}

}  // namespace
}  // namespace logbook::testing
