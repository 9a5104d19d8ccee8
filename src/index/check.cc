// The tree checker: a read-only walk over the whole index that names every broken
// rule instead of acting on it. It reads blocks itself, so a damaged file yields lines
// of text, never a fatal report; every walk is bounded by the nodes it has seen.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "index/index.h"
#include "index/node.h"
#include "index/search.h"
#include "storage/block_cache.h"

namespace logbook {
namespace {

constexpr std::size_t kMaxProblems = 200;
constexpr NodeNo kCachedBlocks = 1 << 16;  // 32 MB of a file read in one go
constexpr std::uint8_t kUnseen = 0;
constexpr std::uint8_t kInTree = 1;
constexpr std::uint8_t kReleased = 2;

using Block = std::array<std::uint8_t, kBlockSize>;

struct LevelNode {
  NodeNo node;
  NodeNo left;
  NodeNo right;
};

class Checker {
 public:
  Checker(const Tree& t, std::vector<std::string>& problems, TreeWalk* walk)
      : t_(t), h_(t.header), problems_(problems), walk_(walk) {}

  void run() {
    if (!header_shape_sound(h_)) {
      report("header: impossible key_len " + std::to_string(h_.key_len) + ", max_keys " +
             std::to_string(h_.max_keys) + " or next_node " + std::to_string(h_.next_node));
      return;
    }
    // Only blocks inside the file can hold nodes; the tables cover those.
    const std::int64_t blocks = host_file_size(t_.handle) / kBlockSize;
    // Nodes held in the block cache may lie past the file's end until they are written.
    file_blocks_ = static_cast<NodeNo>(std::min<std::int64_t>(h_.next_node, blocks));
    const auto held = static_cast<std::int64_t>(block_cache_extent(t_));
    limit_ = static_cast<NodeNo>(
        std::min<std::int64_t>(h_.next_node, std::max<std::int64_t>({blocks, held, 1})));
    state_.assign(static_cast<std::size_t>(limit_), kUnseen);
    leaf_counts_.assign(static_cast<std::size_t>(limit_), -1);
    cache_blocks();
    if (walk_ != nullptr) *walk_ = TreeWalk{0, 0, EntryList{h_.key_len, {}, {}}};
    if (h_.root != 0) visit(h_.root, 0, 0);
    if (walk_ != nullptr) {
      walk_->height = leaf_depth_ + 1;
      walk_->nodes = tree_nodes_;
    }
    check_levels();
    check_leaf_ends();
    check_released_chain();
    check_cursor();
  }

 private:
  void report(const std::string& line) {
    if (problems_.size() < kMaxProblems) problems_.push_back(line);
  }
  static std::string node_name(NodeNo n) { return "node " + std::to_string(n); }

  // Reads block n into b; false (reported) when n is no node of the file. via() names
  // the link that led here.
  template <typename Via>
  bool read(NodeNo n, Block& b, const Via& via) {
    if (n < 1 || n >= h_.next_node) {
      report(via() + " names node " + std::to_string(n) + ", outside 1.." +
             std::to_string(h_.next_node - 1));
      return false;
    }
    if (const std::uint8_t* held = block_cache_find(t_, n)) {
      std::copy(held, held + kBlockSize, b.begin());
      return true;
    }
    if (n >= file_blocks_) {
      report(node_name(n) + ": beyond the end of the file");
      return false;
    }
    if (n < cached_) {
      const auto at = image_.begin() + static_cast<std::ptrdiff_t>(n) * kBlockSize;
      std::copy(at, at + kBlockSize, b.begin());
      return true;
    }
    if (!read_blocks(n, 1, b.data())) {
      report(node_name(n) + ": cannot be read");
      return false;
    }
    return true;
  }

  // Reads count blocks from block n in one transfer; false when it falls short.
  bool read_blocks(NodeNo n, NodeNo count, std::uint8_t* dest) const {
    const auto size = static_cast<std::size_t>(count) * kBlockSize;
    return host_read(t_.handle, block_offset(n), dest, size) == static_cast<long>(size);
  }

  // Holds the first blocks of the file in memory, so that a walk costs one transfer.
  void cache_blocks() {
    const NodeNo count = std::min(file_blocks_, kCachedBlocks);
    image_.resize(static_cast<std::size_t>(count) * kBlockSize);
    if (read_blocks(0, count, image_.data())) {
      cached_ = count;
    } else {
      image_.clear();
    }
  }

  void visit(NodeNo n, NodeNo parent, int depth) {
    const auto via = [parent] { return parent == 0 ? std::string("root") : node_name(parent); };
    if (depth >= kMaxDepth) {
      report(node_name(n) + ": more than " + std::to_string(kMaxDepth) + " levels deep");
      return;
    }
    if (n >= 1 && n < limit_ && state_[static_cast<std::size_t>(n)] != kUnseen) {
      report(via() + " names " + node_name(n) + ", which is already in the tree");
      return;
    }
    Block b;
    if (!read(n, b, via)) return;
    state_[static_cast<std::size_t>(n)] = kInTree;
    ++tree_nodes_;
    const int count = node_key_count(b.data());
    if (count < 0 || count > h_.max_keys) {
      report(node_name(n) + ": key_count " + std::to_string(count) + " outside 0.." +
             std::to_string(h_.max_keys));
      return;
    }
    if (node_parent(b.data()) != parent) {
      report(node_name(n) + ": parent " + std::to_string(node_parent(b.data())) + ", expected " +
             std::to_string(parent));
    }
    if (parent == 0 && count == 0) report("root " + node_name(n) + " holds no keys");
    if (parent != 0 && count < h_.max_keys / 2) {
      report(node_name(n) + ": " + std::to_string(count) + " keys, fewer than " +
             std::to_string(h_.max_keys / 2));
    }
    if (levels_.size() <= static_cast<std::size_t>(depth))
      levels_.resize(static_cast<std::size_t>(depth) + 1);
    levels_[static_cast<std::size_t>(depth)].push_back(
        {n, node_left(b.data()), node_right(b.data())});

    if (!node_is_branch(b.data())) {
      visit_leaf(n, b, depth, count);
      return;
    }
    for (int s = 0; s <= count; ++s) {
      visit(node_slot(t_, b.data(), s), n, depth + 1);
      next_keys(b, s + 1, std::min(s + 1, count), n);
    }
  }

  void visit_leaf(NodeNo n, const Block& b, int depth, int count) {
    if (leaf_depth_ < 0) leaf_depth_ = depth;
    if (depth != leaf_depth_) {
      report("leaf " + std::to_string(n) + " at depth " + std::to_string(depth) + ", others at " +
             std::to_string(leaf_depth_));
    }
    const std::int32_t slot0 = node_slot0(b.data());
    if (leaves_.empty() && slot0 != 0) {
      report("leftmost leaf " + std::to_string(n) + ": slot0 " + std::to_string(slot0) +
             ", expected 0");
    }
    if (!leaves_.empty() && slot0 < 1) {
      report("leaf " + std::to_string(n) + ": slot0 " + std::to_string(slot0) +
             " is no RecNo of the separator before it");
    }
    for (int j = 1; j <= count; ++j) {
      // A RecNo below 1 reads as "no key": every walk would stop there.
      if (node_slot(t_, b.data(), j) < 1) {
        report("leaf " + std::to_string(n) + ": entry " + std::to_string(j) + " names RecNo " +
               std::to_string(node_slot(t_, b.data(), j)));
      }
    }
    leaves_.push_back(n);
    leaf_counts_[static_cast<std::size_t>(n)] = count;
    if (walk_ != nullptr && pending_separator_) {
      walk_->entries.recs.back() = slot0;
      pending_separator_ = false;
    }
    next_keys(b, 1, count, n);
  }

  // Keys first .. last of node n (image b) come next in the in-order walk; they must
  // not sort before the keys met so far.
  void next_keys(const Block& b, int first, int last, NodeNo n) {
    if (first > last) return;
    const std::uint8_t* before = has_previous_ ? previous_.data() : nullptr;
    const int e = h_.key_len + 4;
    const bool branch = node_is_branch(b.data());
    for (int j = first; j <= last; ++j) {
      const std::uint8_t* key = b.data() + entry_key_offset(e, j);
      if (before != nullptr && compare_keys(before, key, h_.key_len) > 0) {
        report(node_name(n) + " entry " + std::to_string(j) + ": key sorts before the key ahead");
      }
      if (walk_ != nullptr) {
        // A branch key's RecNo is slot0 of the next leaf the walk reaches.
        walk_->entries.push_back(key, branch ? 0 : get_i32(b.data() + entry_slot_offset(e, j)));
        pending_separator_ = branch;
      }
      before = key;
    }
    std::copy(before, before + h_.key_len, previous_.begin());
    has_previous_ = true;
  }

  void check_levels() {
    for (std::size_t d = 0; d < levels_.size(); ++d) {
      const std::vector<LevelNode>& level = levels_[d];
      for (std::size_t i = 0; i < level.size(); ++i) {
        const NodeNo left = i == 0 ? 0 : level[i - 1].node;
        const NodeNo right = i + 1 == level.size() ? 0 : level[i + 1].node;
        if (level[i].left != left || level[i].right != right) {
          report(node_name(level[i].node) + ": links left " + std::to_string(level[i].left) +
                 " right " + std::to_string(level[i].right) + ", expected " + std::to_string(left) +
                 " and " + std::to_string(right));
        }
      }
    }
  }

  void check_leaf_ends() {
    const NodeNo first = leaves_.empty() ? 0 : leaves_.front();
    const NodeNo last = leaves_.empty() ? 0 : leaves_.back();
    if (h_.first_leaf != first) {
      report("first_leaf " + std::to_string(h_.first_leaf) + ", expected " + std::to_string(first));
    }
    if (h_.last_leaf != last) {
      report("last_leaf " + std::to_string(h_.last_leaf) + ", expected " + std::to_string(last));
    }
  }

  void check_released_chain() {
    NodeNo via = 0;
    long chain_nodes = 0;
    for (NodeNo n = h_.free_nodes; n != 0;) {
      const auto from = [via] {
        return via == 0 ? std::string("free_nodes") : "released " + node_name(via);
      };
      if (n >= 1 && n < limit_ && state_[static_cast<std::size_t>(n)] == kReleased) {
        report(from() + " names " + node_name(n) + " again: the released chain has a cycle");
        break;
      }
      if (n >= 1 && n < limit_ && state_[static_cast<std::size_t>(n)] == kInTree) {
        report(from() + " names " + node_name(n) + ", which is in the tree");
        break;
      }
      Block b;
      if (!read(n, b, from)) break;
      // Handing the node out again reads it as a node: its key_count must be possible.
      if (node_key_count(b.data()) < 0 || node_key_count(b.data()) > h_.max_keys) {
        report("released " + node_name(n) + ": key_count " +
               std::to_string(node_key_count(b.data())) + " outside 0.." +
               std::to_string(h_.max_keys));
      }
      state_[static_cast<std::size_t>(n)] = kReleased;
      ++chain_nodes;
      via = n;
      n = node_parent(b.data());
    }
    const long accounted = tree_nodes_ + chain_nodes;
    if (accounted < static_cast<long>(h_.next_node) - 1) {
      report(std::to_string(static_cast<long>(h_.next_node) - 1 - accounted) +
             " nodes are neither in the tree nor released");
    }
  }

  void check_cursor() {
    const NodeNo n = t_.cursor_node;
    const int pos = t_.cursor_pos;
    if (n == 0) return;
    if (h_.root == 0) {
      if (pos != 0) report("cursor at position " + std::to_string(pos) + " of an empty tree");
      return;
    }
    const int count = n >= 1 && n < limit_ ? leaf_counts_[static_cast<std::size_t>(n)] : -1;
    if (count < 0) {
      report("cursor on " + node_name(n) + ", which is no leaf of the tree");
    } else if (pos < 0 || pos > count) {
      report("cursor at position " + std::to_string(pos) + " of leaf " + std::to_string(n) +
             " with " + std::to_string(count) + " keys");
    }
  }

  const Tree& t_;
  IndexHeader h_;
  std::vector<std::string>& problems_;
  NodeNo limit_ = 0;        // nodes below this lie inside the file or the block cache
  NodeNo file_blocks_ = 0;  // nodes below this lie inside the file
  NodeNo cached_ = 0;       // blocks below this are in image_
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> state_;  // per node: kUnseen, kInTree, kReleased
  long tree_nodes_ = 0;
  std::vector<std::vector<LevelNode>> levels_;
  std::vector<NodeNo> leaves_;
  std::vector<int> leaf_counts_;  // per node: its keys when it is a leaf, else -1
  int leaf_depth_ = -1;
  std::array<std::uint8_t, kKeyBufferSize> previous_{};
  bool has_previous_ = false;
  TreeWalk* walk_;
  bool pending_separator_ = false;  // the last entry of walk_ is a branch key
};

}  // namespace

std::vector<std::string> index_check(TreeSlot slot, TreeWalk* walk) {
  std::vector<std::string> problems;
  const Tree* t = open_tree(slot);
  if (t == nullptr) {
    problems.push_back("slot " + std::to_string(slot) + " holds no open index");
    return problems;
  }
  Checker(*t, problems, walk).run();
  return problems;
}

}  // namespace logbook
