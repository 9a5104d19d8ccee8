// Randomized sequences of insertions and removals against an in-memory model of the
// entries in key order, with the tree checked after every operation.
//
// LOGBOOK_LONG=1 runs the full length; LOGBOOK_SEED=<n> replays one seed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "index/node.h"

namespace logbook::testing {
namespace {

// The keys of a run: 36 values that differ in their first and last bytes, drawn from
// an alphabet that crosses the signed boundary and holds NUL, so that few distinct
// keys make long runs of equal keys. Keys are named by their number.
class KeySet {
 public:
  // Builds the 36 keys as each pairing of a first and a last byte, then ranks them. With key
  // length 5, id 8 takes 'M' first (8 % 6 = 2) and 'A' last (8 / 6 = 1), giving "MkkkA". The
  // length must be at least 2 for the keys to differ: at length 1, ids 2 and 8 would share one
  // text but hold different ranks.
  explicit KeySet(int key_len) {
    static const char alphabet[] = {'\x00', 'A', 'M', '\x7F', '\x80', '\xE9'};
    for (int id = 0; id < kCount; ++id) {
      std::string key(static_cast<std::size_t>(key_len), 'k');
      key.front() = alphabet[id % 6];
      if (key_len > 1) key.back() = alphabet[id / 6];
      keys_.push_back(key);
    }
    std::vector<int> order(kCount);
    for (int id = 0; id < kCount; ++id) order[static_cast<std::size_t>(id)] = id;
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return signed_less(text(a), text(b)); });
    // order maps a rank to an id; this inverts it, so that comparing two ids later costs two
    // lookups instead of a byte comparison. Id 28, which has 0x80 at both ends, gets rank 0,
    // because 0x80 is -128 as a signed byte.
    rank_.resize(kCount);
    for (int r = 0; r < kCount; ++r)
      rank_[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r;
  }
  static constexpr int kCount = 36;
  const std::string& text(int id) const { return keys_[static_cast<std::size_t>(id)]; }
  int rank(int id) const { return rank_[static_cast<std::size_t>(id)]; }

 private:
  // Key order of the engine: bytes compared as signed 8-bit values.
  static bool signed_less(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // The cast fixes the sign whatever the platform makes of plain char. Both strings must have
      // the same length, since only a's size bounds the loop.
      const auto x = static_cast<std::int8_t>(a[i]);
      const auto y = static_cast<std::int8_t>(b[i]);
      if (x != y) return x < y;
    }
    return false;
  }
  std::vector<std::string> keys_;
  std::vector<int> rank_;
};

struct Entry {
  int key;
  RecNo rec;
};

// The entries of an index in key order.
class Model {
 public:
  // Holds a reference, so the KeySet must outlive the model.
  explicit Model(const KeySet& keys) : keys_(keys) {}
  // The index of the first entry whose rank is not below the key's, or size() when there is none.
  // For ranks 3, 3, 9 a key of rank 3 gives 0, rank 5 gives 2 and rank 20 gives 3.
  std::size_t lower_bound(int key) const {
    const int r = keys_.rank(key);
    return static_cast<std::size_t>(
        std::lower_bound(entries_.begin(), entries_.end(), r,
                         [this](const Entry& e, int rank) { return keys_.rank(e.key) < rank; }) -
        entries_.begin());
  }
  bool holds(int key) const {
    const std::size_t i = lower_bound(key);
    return i < entries_.size() && entries_[i].key == key;
  }
  // A new entry goes in front of its equals, or just after the first of them when that
  // one is stored in a branch node (the entry then opens the leaf after it).
  void insert(int key, RecNo rec, bool after_first) {
    // after_first may be true only if an equal entry exists; otherwise the new entry would land
    // behind a greater key and break the order that lower_bound searches by.
    const std::size_t at = lower_bound(key) + (after_first ? 1 : 0);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), {key, rec});
  }
  void erase(std::size_t i) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i)); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  const KeySet& keys_;
  std::vector<Entry> entries_;
};

struct Profile {
  int key_len;
  std::size_t high;  // the tree grows to this many entries, then shrinks
  long ops;
  long long_ops;
};

void PrintTo(const Profile& p, std::ostream* os) {
  *os << "key_len " << p.key_len;
}

bool long_run() {
  const char* v = std::getenv("LOGBOOK_LONG");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// Applies each operation to the tree and to the model and compares results and cursor. Every
// random choice comes from rng_, so adding, dropping or reordering a draw changes what a given
// seed replays.
class ModelRun {
 public:
  ModelRun(const Profile& p, unsigned seed, const std::string& path)
      : p_(p), seed_(seed), rng_(seed), path_(path), keys_(p.key_len), model_(keys_) {}

  void run() {
    write_index(path_, empty_header(p_.key_len), {});
    slot_ = index_open(path_.c_str());
    ASSERT_GE(slot_, 0);
    const long ops = long_run() ? p_.long_ops : p_.ops;
    bool growing = true;
    // Where shrinking stops, alternating between empty and a quarter of high. With high 8000 the
    // first shrink runs to 0, the next to 2000, the one after to 0 again.
    std::size_t low = 0;
    for (op_ = 0; op_ < ops; ++op_) {
      if (growing && model_.size() >= p_.high) growing = false;
      if (!growing && model_.size() <= low) {
        growing = true;
        low = low == 0 ? p_.high / 4 : 0;
      }
      // An empty model forces an insertion, because do_remove takes a random number modulo the
      // size. The 80 and 20 percent odds make the size drift up or down while still mixing both
      // operations.
      const bool insert = model_.size() == 0 || chance(growing ? 80 : 20);
      if (insert) {
        // A failed ASSERT inside a helper returns from that helper only; the wrapper is what ends
        // the run here.
        ASSERT_NO_FATAL_FAILURE(do_insert());
      } else {
        ASSERT_NO_FATAL_FAILURE(do_remove());
      }
      const std::vector<std::string> problems = index_check(slot_);
      ASSERT_TRUE(problems.empty()) << where() << problems.front();
      // A checkpoint walks the whole tree, so it runs on every 997th operation, and on the last
      // one so that the final state is compared too.
      if (op_ % 997 == 0 || op_ + 1 == ops) {
        ASSERT_NO_FATAL_FAILURE(checkpoint());
      }
      if (op_ == ops / 2) {
        ASSERT_NO_FATAL_FAILURE(reopen());
      }
    }
    max_depth_seen_ = std::max(max_depth_seen_, depth());
    EXPECT_GE(max_depth_seen_, 3) << where() << "the tree never grew deep";
    EXPECT_EQ(index_close(slot_), 0);
  }

 private:
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }

  int random_key() { return static_cast<int>(rng_() % KeySet::kCount); }
  // Keys can contain NUL, so the pointer is good for key_len bytes and must not be read as a C
  // string.
  const char* text(int key) const { return keys_.text(key).data(); }

  std::string where() const {
    return "seed " + std::to_string(seed_) + ", key_len " + std::to_string(p_.key_len) +
           ", operation " + std::to_string(op_) + ": ";
  }

  std::string current_key() const {
    // '?' occurs in none of the keys, so any byte that index_current_key leaves unwritten shows up
    // as a mismatch.
    std::string key(static_cast<std::size_t>(p_.key_len), '?');
    index_current_key(slot_, key.data());
    return key;
  }

  // Counts levels by following slot 0 from the root down to a leaf. A root of 0 gives depth 0.
  int depth() const {
    Tree& t = *open_tree(slot_);
    NodeNo n = index_slots[static_cast<std::size_t>(slot_)].header.root;
    int d = 0;
    std::array<std::uint8_t, kBlockSize> img{};
    while (n != 0) {
      ++d;
      node_read(t, n, img.data());
      n = node_is_branch(img.data()) ? node_slot0(img.data()) : 0;
    }
    return d;
  }

  void do_insert() {
    const int key = random_key();
    const bool present = model_.holds(key);
    // Now and then a key already present is offered as unique: the call must return -1 and leave
    // the cursor alone. No RecNo is used up and the model stays as it is.
    if (present && chance(5)) {
      const NodeNo node = index_slots[static_cast<std::size_t>(slot_)].cursor_node;
      const int pos = index_slots[static_cast<std::size_t>(slot_)].cursor_pos;
      ASSERT_EQ(index_insert(slot_, text(key), next_rec_, 1), -1) << where();
      ASSERT_EQ(index_slots[static_cast<std::size_t>(slot_)].cursor_node, node) << where();
      ASSERT_EQ(index_slots[static_cast<std::size_t>(slot_)].cursor_pos, pos) << where();
      return;
    }
    // Whether the first equal key stands in a branch node: the cursor shows it.
    const bool after_separator = present && index_find(slot_, text(key)) != 0 &&
                                 index_slots[static_cast<std::size_t>(slot_)].cursor_pos == 0;
    const RecNo rec = next_rec_++;
    // A key already present must go in as non-unique to be accepted; for a new key either setting
    // has to succeed, so it is drawn at random.
    ASSERT_EQ(index_insert(slot_, text(key), rec, present ? 0 : static_cast<int>(rng_() % 2)), 0)
        << where();
    model_.insert(key, rec, after_separator);
    ASSERT_EQ(index_current(slot_), rec) << where() << "cursor after insertion";
    ASSERT_EQ(current_key(), keys_.text(key)) << where();
  }

  void do_remove() {
    if (chance(5)) {
      // An entry that is not there: an existing key with a RecNo it does not carry.
      const Entry& e = model_.entries()[rng_() % model_.size()];
      const NodeNo node = index_slots[static_cast<std::size_t>(slot_)].cursor_node;
      const int pos = index_slots[static_cast<std::size_t>(slot_)].cursor_pos;
      // RecNos are handed out in rising order, so next_rec_ + 1 is not in the tree yet: with 1 to
      // 40 used, next_rec_ is 41 and 42 is asked for. Removing a missing entry still returns 0 and
      // must not move the cursor.
      ASSERT_EQ(index_remove(slot_, text(e.key), next_rec_ + 1), 0) << where();
      ASSERT_EQ(index_slots[static_cast<std::size_t>(slot_)].cursor_node, node) << where();
      ASSERT_EQ(index_slots[static_cast<std::size_t>(slot_)].cursor_pos, pos) << where();
      return;
    }
    const std::size_t i = rng_() % model_.size();
    const Entry e = model_.entries()[i];
    // Where the entry stands: a cursor position 0 means it is stored in a branch node.
    const std::size_t first = model_.lower_bound(e.key);
    RecNo r = index_find(slot_, text(e.key));
    // Equal keys are told apart by their place in the run: if the run starts at 10 and i is 12,
    // two steps from the first equal entry reach the one wanted.
    for (std::size_t j = first; j < i; ++j) r = index_next(slot_);
    ASSERT_EQ(r, e.rec) << where() << "walk to the entry";
    const bool separator = index_slots[static_cast<std::size_t>(slot_)].cursor_pos == 0;

    ASSERT_EQ(index_remove(slot_, text(e.key), e.rec), 0) << where();
    model_.erase(i);
    const RecNo at = index_current(slot_);
    // After the erase, index i names the entry that followed the removed one. With RecNos 7, 9, 4
    // and 9 removed, the cursor must stand on 4 if 9 was in a branch node and on 7 if it was in a
    // leaf. The first case relies on a branch entry having a successor; in the second, removing
    // the very first entry leaves no current entry, shown as 0.
    if (separator) {
      ASSERT_EQ(at, model_.entries()[i].rec) << where() << "cursor after removing a separator";
    } else {
      ASSERT_EQ(at, i == 0 ? 0 : model_.entries()[i - 1].rec) << where() << "cursor after removal";
    }
  }

  void checkpoint() {
    max_depth_seen_ = std::max(max_depth_seen_, depth());
    const std::vector<Entry>& all = model_.entries();
    std::vector<RecNo> forward;
    for (RecNo r = index_first(slot_); r != 0 && forward.size() <= all.size();
         r = index_next(slot_)) {
      forward.push_back(r);
      ASSERT_EQ(current_key(), keys_.text(all[forward.size() - 1].key)) << where();
    }
    std::vector<RecNo> backward;
    // The size limit lets the walk run at most one entry too far, so a chain of leaves that loops
    // ends in a failed comparison instead of a hang.
    for (RecNo r = index_last(slot_); r != 0 && backward.size() <= all.size();
         r = index_prev(slot_)) {
      backward.push_back(r);
    }
    std::reverse(backward.begin(), backward.end());
    std::vector<RecNo> expected;
    for (const Entry& e : all) expected.push_back(e.rec);
    ASSERT_EQ(forward, expected) << where() << "forward walk";
    ASSERT_EQ(backward, expected) << where() << "backward walk";

    for (int probe = 0; probe < 12; ++probe) {
      const int key = random_key();
      const std::size_t lb = model_.lower_bound(key);
      const bool hit = lb < all.size() && all[lb].key == key;
      // A miss returns 0 yet still places the cursor, on the first entry with a greater key, or on
      // none if the key is beyond the last. The check after the find covers that.
      ASSERT_EQ(index_find(slot_, text(key)), hit ? all[lb].rec : 0) << where() << "find";
      if (model_.size() == 0) continue;
      ASSERT_EQ(index_current(slot_), lb < all.size() ? all[lb].rec : 0) << where() << "after find";
    }

    const std::vector<std::uint8_t> file = read_file(path_);
    // Node numbers start at 1, and next_node is the first one not yet given out.
    for (NodeNo n = 1; n < index_slots[static_cast<std::size_t>(slot_)].header.next_node; ++n) {
      const std::string text = node_text(file, n, p_.key_len);
      ASSERT_EQ(text.find("+tail"), std::string::npos) << where() << "node " << n << " " << text;
    }
  }

  void reopen() {
    // Copied before closing, since the slot is given up. The sixth field is expected to be 0 on
    // disk whatever it held while the index was open.
    const IndexHeader before = index_slots[static_cast<std::size_t>(slot_)].header;
    ASSERT_EQ(index_close(slot_), 0);
    IndexHeader on_disk = header_of(read_file(path_));
    EXPECT_EQ(
        header_text(on_disk),
        header_text(IndexHeader{before.root, before.key_len, before.max_keys, before.free_nodes,
                                before.next_node, 0, before.first_leaf, before.last_leaf}));
    slot_ = index_open(path_.c_str());
    ASSERT_GE(slot_, 0);
    EXPECT_EQ(index_current(slot_), 0);
  }

  Profile p_;
  unsigned seed_;
  std::mt19937 rng_;
  std::string path_;
  TreeSlot slot_ = -1;
  // Must stay declared before model_, which keeps a reference to it; members are initialized in
  // declaration order.
  KeySet keys_;
  Model model_;
  // Starts at 1 because 0 stands for no entry in the index calls.
  RecNo next_rec_ = 1;
  long op_ = 0;
  int max_depth_seen_ = 0;
};

// The node cache at each size that changes what reaches the file when: none (every
// node written through), a few nodes (an eviction on nearly every step), the default.
struct CacheSize {
  const char* name;
  std::size_t bytes;
};
constexpr CacheSize kCacheSizes[] = {
    {"NoCache", 0}, {"TinyCache", 16 * 1024}, {"DefaultCache", kDefaultCacheBytes}};
void PrintTo(const CacheSize& c, std::ostream* os) {
  *os << c.name;
}

class IndexModel : public IndexTest,
                   public ::testing::WithParamInterface<std::tuple<Profile, CacheSize>> {};

TEST_P(IndexModel, InsertionsAndRemovalsKeepTheTreeEqualToTheModel) {
  const auto& [profile, cache] = GetParam();
  set_cache_limit(cache.bytes);
  const char* fixed = std::getenv("LOGBOOK_SEED");
  // The default seed depends on the key length alone, 20245 for length 5, so all three cache sizes
  // go through the same operations. LOGBOOK_SEED replaces it for every combination.
  const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                         : 20240 + static_cast<unsigned>(profile.key_len);
  ModelRun(profile, seed, path("model.x01")).run();
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, IndexModel,
                         ::testing::Combine(::testing::Values(Profile{2, 8000, 28000, 200000},
                                                              Profile{5, 3000, 11000, 200000},
                                                              Profile{25, 2000, 8000, 200000},
                                                              Profile{76, 1200, 6000, 200000}),
                                            ::testing::ValuesIn(kCacheSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<Profile, CacheSize>>& p) {
                           return "KeyLen" + std::to_string(std::get<0>(p.param).key_len) +
                                  std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace logbook::testing
