// Building an index in one pass: a sound tree, packed full but for the last two nodes
// of a level, holding the entries an engine-grown tree holds, equal keys in descending
// RecNo, and a tree the engine goes on inserting into, removing from and browsing.
#include <map>
#include <random>

#include "fixtures.h"
#include "index/index.h"
#include "records/database.h"
#include "recovery/build_index.h"
#include "recovery/entries.h"
#include "storage/create.h"
#include "support/index_files.h"

namespace logbook::testing {
namespace {

// Builds indexes in one pass and holds them against what the engine itself would have produced.
// The first test takes a table of key lengths and counts: entries makes a list, sort_entries
// orders it, build_index writes it, and walk reads the file back for comparison with the list and
// with a second tree grown by index_insert. The second has database_repair rebuild the indexes of
// a log, then adds, deletes and updates records while a map tracks the key 1 values a browse must
// return.
class IndexBuild : public RecoveryTest {
 protected:
  // Entries for records 1 .. count whose key values take `values` distinct values.
  static EntryList entries(int key_len, int count, int values) {
    EntryList list{key_len, {}, {}};
    // The seed depends only on the arguments, so a failing case gives the same keys on each run.
    std::mt19937 random(static_cast<unsigned>(count * 31 + values));
    for (RecNo r = 1; r <= count; ++r) {
      std::string key = pad_key(std::to_string(random() % static_cast<unsigned>(values)), key_len);
      if (r % 5 == 0) key[0] = '\xE9';  // sorts before the digits
      list.push_back(reinterpret_cast<const std::uint8_t*>(key.data()), r);
    }
    return list;
  }
  TreeWalk walk(const std::string& path, std::vector<std::string>& problems) {
    // The index must be closed by its writer first, as this opens the file again by path.
    const TreeSlot slot = index_open_readonly(path.c_str());
    EXPECT_GE(slot, 0);
    TreeWalk w;
    problems = index_check(slot, &w);
    index_close(slot);
    return w;
  }
};

TEST_F(IndexBuild, TheTreeIsSoundPackedAndHoldsEqualKeysInDescendingRecNo) {
  struct Case {
    int key_len;
    int count;
    int values;
    long nodes;  // -1: not checked
    int height;
  };
  // With key_len 25 a node takes 16 entries, and an upper node holds entries of its own, not
  // copies. So 33 entries fill two leaves and put one in the root, 3 nodes. For 1000 entries, 59
  // leaves leave 58 entries to the level above, which needs 4 nodes and leaves 3 for the root: 59
  // + 4 + 1 = 64 nodes, height 3.
  const std::vector<Case> cases = {
      {25, 0, 1, 0, 0},      {25, 1, 1, 1, 1},     {25, 16, 3, 1, 1},      {25, 17, 3, 3, 2},
      {25, 33, 5, 3, 2},     {25, 34, 5, 4, 2},    {25, 1000, 900, 64, 3}, {2, 5000, 40, -1, -1},
      {11, 3000, 7, -1, -1}, {76, 700, 1, -1, -1},
  };
  for (const Case& c : cases) {
    const std::string label =
        "key_len " + std::to_string(c.key_len) + ", " + std::to_string(c.count) + " entries";
    EntryList sorted = entries(c.key_len, c.count, c.values);
    // Copied before the sort, because the engine's tree below is fed in ascending RecNo.
    const EntryList by_recno = sorted;
    sort_entries(sorted);
    {
      FileHandle h(host_create(file("built").c_str()));
      IndexHeader header;
      const ProgressFn none;
      Progress progress(none, "", 0);
      ASSERT_EQ(build_index(h.get(), sorted, header, progress), 0) << label;
    }
    std::vector<std::string> problems;
    const TreeWalk built = walk(file("built"), problems);
    EXPECT_EQ(problems, std::vector<std::string>{}) << label;
    // Comparing the lists in order also proves the order among equal keys, which matters most for
    // key_len 76, where 700 entries share two key values.
    EXPECT_EQ(built.entries.recs, sorted.recs) << label;
    EXPECT_EQ(built.entries.keys, sorted.keys) << label;
    if (c.nodes >= 0) {
      EXPECT_EQ(built.nodes, c.nodes) << label;
      EXPECT_EQ(built.height, c.height) << label;
    }
    // The engine, inserting record after record, ends with the same entries.
    ASSERT_EQ(index_create(file("grown").c_str(), static_cast<std::int16_t>(c.key_len)), 0);
    const TreeSlot slot = index_open(file("grown").c_str());
    ASSERT_GE(slot, 0);
    for (std::size_t i = 0; i < by_recno.size(); ++i) {
      ASSERT_EQ(
          index_insert(slot, reinterpret_cast<const char*>(by_recno.key(i)), by_recno.recs[i], 0),
          0);
    }
    index_close(slot);
    TreeWalk grown = walk(file("grown"), problems);
    // Sorting puts equal keys in the same order as in the built tree, wherever the engine placed
    // them.
    sort_entries(grown.entries);
    EXPECT_EQ(grown.entries.recs, built.entries.recs) << label;
  }
}

TEST_F(IndexBuild, TheEngineGoesOnUsingARebuiltLog) {
  // The data file holds 3000 records but the indexes are empty and marked in use, so the repair
  // has to build all four from the records.
  killed_new_log(3000);
  RepairReport report;
  ASSERT_EQ(database_repair(folder().c_str(), {}, report), 0) << problems_text(report.after);
  ASSERT_EQ(report.indexes_rebuilt, 4);
  std::map<std::string, int> model;  // key 1 value -> contact number
  for (int i = 0; i < 3000; ++i) model[key_of(numbered_contact(i).data(), kLogbook, 1)] = i;
  std::mt19937 random(7);
  with_log([&] {
    Record r = numbered_contact(0);
    int next = 3000;
    for (int op = 0; op < 900; ++op) {
      const int pick = static_cast<int>(random() % 3000);
      // If the picked contact has been deleted, the next higher key still in the model is taken,
      // and past the last one the first. The model cannot run empty: 300 adds balance 300 deletes.
      auto it = model.lower_bound(key_of(numbered_contact(pick).data(), kLogbook, 1));
      if (it == model.end()) it = model.begin();
      if (op % 3 == 0) {
        ASSERT_EQ(record_add(kLogbook, numbered_contact(next).data()), 0);
        model[key_of(numbered_contact(next).data(), kLogbook, 1)] = next;
        ++next;
      } else {
        // The find makes this the current record, which the delete below acts on without being
        // given a key.
        ASSERT_EQ(record_find(kLogbook, 1, it->first.c_str(), r.data()), 0);
        if (op % 3 == 1) {
          ASSERT_EQ(record_delete(kLogbook), 0);
        } else {
          set_field(r.data(), kLogbook, 19, std::to_string(op % 40));  // zone: key 4
          ASSERT_EQ(record_update(kLogbook, r.data()), 0);
          continue;
        }
        model.erase(it);
      }
      if (op % 150 == 149) {
        for (KeyNo k = 1; k <= 4; ++k) {
          ASSERT_EQ(index_check(tree_for_key(kLogbook, k)), std::vector<std::string>{}) << op;
        }
      }
    }
    std::vector<std::string> browsed;
    for (int rc = record_first(kLogbook, 1, r.data()); rc == 0;
         rc = record_next(kLogbook, 1, r.data())) {
      browsed.push_back(key_of(r.data(), kLogbook, 1));
    }
    std::vector<std::string> expected;
    for (const auto& [key, i] : model) expected.push_back(key);
    // The map iterates in key order, so this checks the browse order as well as the set. A browse
    // ended early by an error shows up as missing keys.
    EXPECT_EQ(browsed, expected);
  });
  EXPECT_TRUE(check().sound());
}

}  // namespace
}  // namespace logbook::testing
