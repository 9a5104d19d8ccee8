// The block cache: per owner a table from block number to held image, one list of
// every held image in the order it is queued for eviction (a use gives it a second
// chance), and a byte count kept against the limit.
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
namespace {

struct CachedBlock {
  int owner = 0;
  std::int32_t block = 0;
  bool dirty = false;
  bool referenced = false;       // used since it last came up for eviction
  BlockWriter writer = nullptr;  // how a dirty image reaches its file
  CachedBlock* newer = nullptr;  // towards the most recently used
  CachedBlock* older = nullptr;
  std::array<std::uint8_t, kCacheBlockSize> image{};
};

struct OwnerCache {
  std::vector<CachedBlock*> by_block;  // nullptr where nothing is held
  std::size_t held = 0;
};

std::array<OwnerCache, kCacheOwners> caches;
CachedBlock* newest = nullptr;
CachedBlock* oldest = nullptr;
std::size_t bytes_held = 0;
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

OwnerCache& cache_of(int owner) {
  return caches[static_cast<std::size_t>(owner)];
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
    static_cast<void>(c->writer(c->owner, c->block, c->image.data()));
    c->dirty = false;
  }
  unlink(c);
  cache_of(c->owner).by_block[static_cast<std::size_t>(c->block)] = nullptr;
  --cache_of(c->owner).held;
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
bool table_room(OwnerCache& t, std::int32_t n, std::size_t limit) {
  const auto need = static_cast<std::size_t>(n) + 1;
  if (t.by_block.size() >= need) return true;
  const std::size_t before = t.by_block.capacity();
  std::size_t tables = 0;
  for (const OwnerCache& c : caches) tables += c.by_block.capacity() * sizeof(CachedBlock*);
  const auto fits = [&](std::size_t entries) {
    return entries <= before ||
           (entries - before) * sizeof(CachedBlock*) + tables + kBlockCost <= limit;
  };
  std::size_t entries = std::max(need, t.by_block.size() * 2);
  if (!fits(entries)) entries = need;
  if (!fits(entries)) return false;
  try {
    t.by_block.reserve(entries);
    t.by_block.resize(entries, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bytes_held += (t.by_block.capacity() - before) * sizeof(CachedBlock*);
  return true;
}

// Releases the table of an owner that holds nothing any more.
void release_table(OwnerCache& t) {
  bytes_held -= t.by_block.capacity() * sizeof(CachedBlock*);
  std::vector<CachedBlock*>().swap(t.by_block);
}

}  // namespace

void set_cache_limit(std::size_t bytes) {
  limit_set = bytes;
}

std::size_t block_cache_limit() {
  if (!limit_set) limit_set = limit_from_environment().value_or(kDefaultCacheBytes);
  return *limit_set;
}

std::uint8_t* block_cache_find(int owner, std::int32_t n) {
  const OwnerCache& t = cache_of(owner);
  if (n < 0 || static_cast<std::size_t>(n) >= t.by_block.size()) return nullptr;
  CachedBlock* c = t.by_block[static_cast<std::size_t>(n)];
  if (c == nullptr) return nullptr;
  c->referenced = true;
  return c->image.data();
}

bool block_cache_store(int owner, std::int32_t n, const std::uint8_t* image, bool dirty,
                       BlockWriter write) {
  OwnerCache& t = cache_of(owner);
  CachedBlock* c = static_cast<std::size_t>(n) < t.by_block.size()
                       ? t.by_block[static_cast<std::size_t>(n)]
                       : nullptr;
  if (c != nullptr) {
    // Held already: it keeps its place in the queue and is marked used, which spares
    // it once when it comes up, as a find does.
    c->referenced = true;
  } else {
    const std::size_t limit = block_cache_limit();
    if (limit < kBlockCost || !table_room(t, n, limit)) return false;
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
    c->owner = owner;
    c->block = n;
    c->dirty = false;
    c->referenced = false;
    c->writer = nullptr;
    t.by_block[static_cast<std::size_t>(n)] = c;
    ++t.held;
    link_newest(c);
  }
  std::memcpy(c->image.data(), image, kCacheBlockSize);
  if (dirty) {
    c->dirty = true;
    c->writer = write;
  }
  return true;
}

bool block_cache_flush(int owner, BlockWriter write) {
  OwnerCache& t = cache_of(owner);
  bool written = true;
  for (std::size_t n = 0; n < t.by_block.size(); ++n) {
    CachedBlock* c = t.by_block[n];
    if (c == nullptr) continue;
    if (c->dirty && !write(owner, c->block, c->image.data())) written = false;
    t.by_block[n] = nullptr;
    --t.held;
    forget(c);
  }
  release_table(t);
  return written;
}

void block_cache_drop(int owner) {
  OwnerCache& t = cache_of(owner);
  for (CachedBlock*& c : t.by_block) {
    if (c == nullptr) continue;
    forget(c);
    c = nullptr;
  }
  t.held = 0;
  release_table(t);
}

std::int32_t block_cache_extent(int owner) {
  return static_cast<std::int32_t>(cache_of(owner).by_block.size());
}

std::size_t block_cache_bytes() {
  return bytes_held;
}

}  // namespace logbook
