// The block cache: per owner a table from block number to held image (in the owner's
// record), one list of every held image in the order it is queued for eviction (a use
// gives it a second chance), and a byte count kept against the limit.
#include "storage/block_cache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace logbook {

// One held image, listed in its owner's table and in the eviction queue.
struct CachedBlock {
  BlockOwner* owner = nullptr;
  std::int32_t block = 0;
  bool dirty = false;
  bool referenced = false;       // used since it last came up for eviction
  BlockWriter writer = nullptr;  // how a dirty image reaches its file
  CachedBlock* newer = nullptr;  // towards the most recently used
  CachedBlock* older = nullptr;
  std::array<std::uint8_t, kCacheBlockSize> image{};
};

namespace {

CachedBlock* newest = nullptr;
CachedBlock* oldest = nullptr;
std::size_t bytes_held = 0;
std::size_t table_bytes = 0;  // the owners' tables, a part of bytes_held
std::optional<std::size_t> limit_set;

constexpr std::size_t kBlockCost = sizeof(CachedBlock) + sizeof(CachedBlock*);

// The environment's bound: digits with an optional K, M or G; nothing else counts.
std::optional<std::size_t> limit_from_environment() {
  const char* text = std::getenv("LOGBOOK_CACHE");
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

void unlink(CachedBlock* c) {
  (c->newer != nullptr ? c->newer->older : newest) = c->older;
  (c->older != nullptr ? c->older->newer : oldest) = c->newer;
  c->newer = nullptr;
  c->older = nullptr;
}

void link_newest(CachedBlock* c) {
  c->older = newest;
  c->newer = nullptr;
  if (newest != nullptr) newest->newer = c;
  newest = c;
  if (oldest == nullptr) oldest = c;
}

// Takes c out of the cache, writing it first when dirty, and returns it for reuse; its
// share stays counted. The write happens while c is still held, so that a writer that
// ends the process leaves every image where block_cache_drop finds it.
CachedBlock* evict(CachedBlock* c) {
  if (c->dirty) {
    static_cast<void>(c->writer(*c->owner, c->block, c->image.data()));
    c->dirty = false;
  }
  unlink(c);
  c->owner->cached_blocks[static_cast<std::size_t>(c->block)] = nullptr;
  return c;
}

void forget(CachedBlock* c) {
  unlink(c);
  bytes_held -= kBlockCost;
  delete c;
}

// Makes room in the table of an owner for block n; false when memory is refused or
// the tables with one image would no longer fit the limit (so that a damaged file's
// block number far beyond its end cannot make a table large). Images are evicted
// afterwards for the rest.
bool table_room(BlockOwner& owner, std::int32_t n, std::size_t limit) {
  std::vector<CachedBlock*>& t = owner.cached_blocks;
  const auto need = static_cast<std::size_t>(n) + 1;
  if (t.size() >= need) return true;
  const std::size_t before = t.capacity();
  const auto fits = [&](std::size_t entries) {
    return entries <= before ||
           (entries - before) * sizeof(CachedBlock*) + table_bytes + kBlockCost <= limit;
  };
  std::size_t entries = std::max(need, t.size() * 2);
  if (!fits(entries)) entries = need;
  if (!fits(entries)) return false;
  try {
    t.reserve(entries);
    t.resize(entries, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t grown = (t.capacity() - before) * sizeof(CachedBlock*);
  table_bytes += grown;
  bytes_held += grown;
  return true;
}

// Releases the table of an owner that holds nothing any more.
void release_table(BlockOwner& owner) {
  const std::size_t table = owner.cached_blocks.capacity() * sizeof(CachedBlock*);
  table_bytes -= table;
  bytes_held -= table;
  std::vector<CachedBlock*>().swap(owner.cached_blocks);
}

}  // namespace

void set_cache_limit(std::size_t bytes) {
  limit_set = bytes;
}

std::size_t block_cache_limit() {
  if (!limit_set) limit_set = limit_from_environment().value_or(kDefaultCacheBytes);
  return *limit_set;
}

std::uint8_t* block_cache_find(const BlockOwner& owner, std::int32_t n) {
  const std::vector<CachedBlock*>& t = owner.cached_blocks;
  if (n < 0 || static_cast<std::size_t>(n) >= t.size()) return nullptr;
  CachedBlock* c = t[static_cast<std::size_t>(n)];
  if (c == nullptr) return nullptr;
  c->referenced = true;
  return c->image.data();
}

bool block_cache_store(BlockOwner& owner, std::int32_t n, const std::uint8_t* image, bool dirty,
                       BlockWriter write) {
  std::vector<CachedBlock*>& t = owner.cached_blocks;
  CachedBlock* c =
      static_cast<std::size_t>(n) < t.size() ? t[static_cast<std::size_t>(n)] : nullptr;
  if (c != nullptr) {
    // Held already: it keeps its place in the queue and is marked used, which spares
    // it once when it comes up, as a find does.
    c->referenced = true;
  } else {
    const std::size_t limit = block_cache_limit();
    if (limit < kBlockCost || !table_room(owner, n, limit)) return false;
    // The new image's block, uncounted until it is held: the first victim's memory, or
    // new memory. Owned here, so that a writer ending the process cannot lose it.
    std::unique_ptr<CachedBlock> fresh;
    while (oldest != nullptr && bytes_held + kBlockCost > limit) {
      if (oldest->referenced) {  // used since it was queued: a second chance
        CachedBlock* spared = oldest;
        spared->referenced = false;
        unlink(spared);
        link_newest(spared);
        continue;
      }
      std::unique_ptr<CachedBlock> victim(evict(oldest));
      bytes_held -= kBlockCost;
      if (fresh == nullptr) fresh = std::move(victim);
    }
    if (fresh == nullptr) {
      if (bytes_held + kBlockCost > limit) return false;
      fresh.reset(new (std::nothrow) CachedBlock);
      if (fresh == nullptr) return false;
    }
    c = fresh.release();
    bytes_held += kBlockCost;
    c->owner = &owner;
    c->block = n;
    c->dirty = false;
    c->referenced = false;
    c->writer = nullptr;
    t[static_cast<std::size_t>(n)] = c;
    link_newest(c);
  }
  std::memcpy(c->image.data(), image, kCacheBlockSize);
  if (dirty) {
    c->dirty = true;
    c->writer = write;
  }
  return true;
}

bool block_cache_flush(BlockOwner& owner, BlockWriter write) {
  std::vector<CachedBlock*>& t = owner.cached_blocks;
  bool written = true;
  for (std::size_t n = 0; n < t.size(); ++n) {
    CachedBlock* c = t[n];
    if (c == nullptr) continue;
    if (c->dirty && !write(owner, c->block, c->image.data())) written = false;
    t[n] = nullptr;
    forget(c);
  }
  release_table(owner);
  return written;
}

void block_cache_drop(BlockOwner& owner) {
  for (CachedBlock*& c : owner.cached_blocks) {
    if (c == nullptr) continue;
    forget(c);
    c = nullptr;
  }
  release_table(owner);
}

std::int32_t block_cache_extent(const BlockOwner& owner) {
  return static_cast<std::int32_t>(owner.cached_blocks.size());
}

std::size_t block_cache_bytes() {
  return bytes_held;
}

}  // namespace logbook
