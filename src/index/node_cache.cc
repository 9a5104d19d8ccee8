// The node cache: per tree a table from NodeNo to held image, one list of every held
// image in order of use, and a byte count kept against the limit.
#include "index/node_cache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "index/index.h"

namespace logbook {
namespace {

struct CachedNode {
  TreeSlot tree = 0;
  NodeNo node = 0;
  bool dirty = false;
  CachedNode* newer = nullptr;  // towards the most recently used
  CachedNode* older = nullptr;
  std::array<std::uint8_t, kBlockSize> image{};
};

struct TreeCache {
  std::vector<CachedNode*> by_node;  // index NodeNo; nullptr where nothing is held
  std::size_t held = 0;
};

std::array<TreeCache, kMaxTrees> caches;
CachedNode* newest = nullptr;
CachedNode* oldest = nullptr;
std::size_t bytes_held = 0;
std::optional<std::size_t> limit_set;

constexpr std::size_t kNodeCost = sizeof(CachedNode) + sizeof(CachedNode*);

// The environment's bound: digits with an optional K, M or G; nothing else counts.
std::optional<std::size_t> limit_from_environment() {
  const char* text = std::getenv("LOGBOOK_NODE_CACHE");
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift != 0) ++end;
  if (*end != '\0' || n > (~0ull >> shift)) return std::nullopt;
  return static_cast<std::size_t>(n << shift);
}

TreeCache& cache_of(TreeSlot tree) {
  return caches[static_cast<std::size_t>(tree)];
}

void unlink(CachedNode* c) {
  (c->newer != nullptr ? c->newer->older : newest) = c->older;
  (c->older != nullptr ? c->older->newer : oldest) = c->newer;
  c->newer = nullptr;
  c->older = nullptr;
}

void link_newest(CachedNode* c) {
  c->older = newest;
  c->newer = nullptr;
  if (newest != nullptr) newest->newer = c;
  newest = c;
  if (oldest == nullptr) oldest = c;
}

// Takes c out of the cache, writing it first when dirty, and returns it for reuse.
CachedNode* evict(CachedNode* c, NodeWriter write) {
  unlink(c);
  cache_of(c->tree).by_node[static_cast<std::size_t>(c->node)] = nullptr;
  --cache_of(c->tree).held;
  if (c->dirty) {
    c->dirty = false;
    static_cast<void>(write(c->tree, c->node, c->image.data()));
  }
  return c;
}

void forget(CachedNode* c) {
  unlink(c);
  bytes_held -= kNodeCost;
  delete c;
}

// Makes room in the table of tree for node n; false when memory is refused.
bool table_room(TreeCache& t, NodeNo n) {
  const auto need = static_cast<std::size_t>(n) + 1;
  if (t.by_node.size() >= need) return true;
  const std::size_t before = t.by_node.capacity();
  try {
    t.by_node.resize(std::max(need, t.by_node.size() * 2), nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bytes_held += (t.by_node.capacity() - before) * sizeof(CachedNode*);
  return true;
}

// Releases the table of a tree that holds nothing any more.
void release_table(TreeCache& t) {
  bytes_held -= t.by_node.capacity() * sizeof(CachedNode*);
  std::vector<CachedNode*>().swap(t.by_node);
}

}  // namespace

void set_node_cache_limit(std::size_t bytes) {
  limit_set = bytes;
}

std::size_t node_cache_limit() {
  if (!limit_set) limit_set = limit_from_environment().value_or(kDefaultNodeCacheBytes);
  return *limit_set;
}

const std::uint8_t* node_cache_find(TreeSlot tree, NodeNo n) {
  const TreeCache& t = cache_of(tree);
  if (n < 0 || static_cast<std::size_t>(n) >= t.by_node.size()) return nullptr;
  CachedNode* c = t.by_node[static_cast<std::size_t>(n)];
  if (c == nullptr) return nullptr;
  if (c != newest) {
    unlink(c);
    link_newest(c);
  }
  return c->image.data();
}

bool node_cache_store(TreeSlot tree, NodeNo n, const std::uint8_t* image, bool dirty,
                      NodeWriter write) {
  TreeCache& t = cache_of(tree);
  CachedNode* c = static_cast<std::size_t>(n) < t.by_node.size()
                      ? t.by_node[static_cast<std::size_t>(n)]
                      : nullptr;
  if (c != nullptr) {
    unlink(c);
  } else {
    const std::size_t limit = node_cache_limit();
    if (limit < kNodeCost || !table_room(t, n)) return false;
    std::size_t uncounted = kNodeCost;  // the new image's share, until it is counted
    while (oldest != nullptr && bytes_held + uncounted > limit) {
      CachedNode* victim = evict(oldest, write);
      if (c == nullptr) {
        c = victim;  // its memory and its share serve the new image
        uncounted = 0;
      } else {
        bytes_held -= kNodeCost;
        delete victim;
      }
    }
    if (c == nullptr) {
      if (bytes_held + kNodeCost > limit) return false;
      c = new (std::nothrow) CachedNode;
      if (c == nullptr) return false;
      bytes_held += kNodeCost;
    }
    c->tree = tree;
    c->node = n;
    c->dirty = false;
    t.by_node[static_cast<std::size_t>(n)] = c;
    ++t.held;
  }
  std::memcpy(c->image.data(), image, kBlockSize);
  c->dirty = c->dirty || dirty;
  link_newest(c);
  return true;
}

bool node_cache_flush(TreeSlot tree, NodeWriter write) {
  TreeCache& t = cache_of(tree);
  bool written = true;
  for (std::size_t n = 0; n < t.by_node.size(); ++n) {
    CachedNode* c = t.by_node[n];
    if (c == nullptr) continue;
    t.by_node[n] = nullptr;
    --t.held;
    if (c->dirty && !write(tree, c->node, c->image.data())) written = false;
    forget(c);
  }
  release_table(t);
  return written;
}

void node_cache_drop(TreeSlot tree) {
  TreeCache& t = cache_of(tree);
  for (CachedNode*& c : t.by_node) {
    if (c == nullptr) continue;
    forget(c);
    c = nullptr;
  }
  t.held = 0;
  release_table(t);
}

std::size_t node_cache_extent(TreeSlot tree) {
  return cache_of(tree).by_node.size();
}

std::size_t node_cache_bytes() {
  return bytes_held;
}

}  // namespace logbook
