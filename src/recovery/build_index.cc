#include "recovery/build_index.h"

#include <array>
#include <cstring>
#include <numeric>

#include "index/node.h"

namespace logbook {
namespace {

constexpr std::size_t kBlocksPerWrite = 256;

// One level of the tree: the keys of its nodes as entry numbers, in order, and how
// many of them each node holds.
struct Level {
  std::vector<std::uint32_t> keys;
  std::vector<int> counts;
  NodeNo first = 0;  // number of the level's leftmost node
};

// Spreads n items over the nodes of a level of at most m keys each, every node but the
// last followed by one separator that goes up a level. Returns the keys per node.
std::vector<int> spread(std::size_t n, int m) {
  const std::size_t per = static_cast<std::size_t>(m) + 1;
  const std::size_t nodes = (n + 1 + per - 1) / per;
  const auto keys = static_cast<long>(n - (nodes - 1));
  if (nodes == 1) return {static_cast<int>(keys)};
  std::vector<int> counts(nodes, m);
  const long rest = keys - static_cast<long>(nodes - 2) * m;
  counts[nodes - 2] = static_cast<int>(rest / 2);
  counts[nodes - 1] = static_cast<int>(rest - rest / 2);
  return counts;
}

// The levels from the leaves up to the root, keys assigned and nodes numbered.
std::vector<Level> plan_levels(std::size_t entries, int m) {
  std::vector<Level> levels(1);
  levels[0].keys.resize(entries);
  std::iota(levels[0].keys.begin(), levels[0].keys.end(), 0u);
  NodeNo next = 1;
  for (;;) {
    Level& level = levels.back();
    level.counts = spread(level.keys.size(), m);
    level.first = next;
    next += static_cast<NodeNo>(level.counts.size());
    if (level.counts.size() == 1) break;
    Level up;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < level.counts.size(); ++i) {
      at += static_cast<std::size_t>(level.counts[i]);
      up.keys.push_back(level.keys[at++]);
    }
    levels.push_back(std::move(up));
  }
  // Only the separators of the levels above stay in a level's node keys.
  for (Level& level : levels) {
    std::vector<std::uint32_t> held;
    held.reserve(level.keys.size());
    std::size_t at = 0;
    for (const int c : level.counts) {
      held.insert(held.end(), level.keys.begin() + static_cast<std::ptrdiff_t>(at),
                  level.keys.begin() + static_cast<std::ptrdiff_t>(at) + c);
      at += static_cast<std::size_t>(c) + 1;
    }
    level.keys = std::move(held);
  }
  return levels;
}

// Collects node images and writes them in large transfers, in node order.
class BlockWriter {
 public:
  explicit BlockWriter(Handle h) : h_(h) { buffer_.reserve(kBlocksPerWrite * kBlockSize); }
  // Appends block n (the one after the last appended).
  std::uint8_t* next_block() {
    if (buffer_.size() == kBlocksPerWrite * kBlockSize && flush() != 0) failed_ = true;
    buffer_.resize(buffer_.size() + kBlockSize, 0);
    return buffer_.data() + buffer_.size() - kBlockSize;
  }
  int flush() {
    if (buffer_.empty()) return failed_ ? -1 : 0;
    if (write_all(h_, offset_, buffer_.data(), buffer_.size()) != 0) failed_ = true;
    offset_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    return failed_ ? -1 : 0;
  }

 private:
  Handle h_;
  std::int64_t offset_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool failed_ = false;
};

}  // namespace

int build_index(Handle h, const EntryList& sorted, IndexHeader& header, Progress& progress) {
  const int len = sorted.key_len;
  const int m = max_keys_for(len);
  const int e = len + 4;
  header = IndexHeader{};
  header.key_len = static_cast<std::int16_t>(len);
  header.max_keys = static_cast<std::int16_t>(m);
  BlockWriter out(h);
  std::uint8_t* block0 = out.next_block();
  if (sorted.size() == 0) {
    encode_index_header(header, block0);
    return out.flush();
  }
  const std::vector<Level> levels = plan_levels(sorted.size(), m);
  header.root = levels.back().first;
  header.next_node = levels.back().first + 1;
  header.first_leaf = levels[0].first;
  header.last_leaf = levels[0].first + static_cast<NodeNo>(levels[0].counts.size()) - 1;
  encode_index_header(header, block0);

  const Level& leaves = levels[0];
  long written = 0;
  for (std::size_t d = 0; d < levels.size(); ++d) {
    const Level& level = levels[d];
    const auto nodes = static_cast<NodeNo>(level.counts.size());
    std::size_t key = 0;  // first key of the node in level.keys
    NodeNo child = d == 0 ? 0 : levels[d - 1].first;
    std::size_t parent = 0;  // node of the level above holding this one
    int left_in_parent = d + 1 < levels.size() ? levels[d + 1].counts[0] + 1 : 0;
    for (NodeNo i = 0; i < nodes; ++i) {
      const int count = level.counts[static_cast<std::size_t>(i)];
      std::uint8_t* img = out.next_block();
      set_node_branch(img, d == 0 ? 0 : 1);
      if (d + 1 < levels.size()) {
        if (left_in_parent == 0) {
          ++parent;
          left_in_parent = levels[d + 1].counts[parent] + 1;
        }
        --left_in_parent;
        set_node_parent(img, levels[d + 1].first + static_cast<NodeNo>(parent));
      }
      set_node_left(img, i == 0 ? 0 : level.first + i - 1);
      set_node_right(img, i + 1 == nodes ? 0 : level.first + i + 1);
      set_node_key_count(img, count);
      if (d == 0) {
        // The separator before a leaf is the entry just before its first key.
        set_node_slot0(img, i == 0 ? 0 : sorted.recs[leaves.keys[key] - 1]);
      } else {
        set_node_slot0(img, child++);
      }
      for (int k = 1; k <= count; ++k) {
        const std::uint32_t entry = level.keys[key++];
        std::memcpy(img + entry_key_offset(e, k), sorted.key(entry), static_cast<std::size_t>(len));
        put_i32(img + entry_slot_offset(e, k), d == 0 ? sorted.recs[entry] : child++);
      }
      written += count;
      progress.at(written);
    }
  }
  return out.flush();
}

}  // namespace logbook
