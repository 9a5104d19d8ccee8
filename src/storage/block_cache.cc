// The block cache: per owner a paged table from block number to held image (in the
// owner's record), one list of every held image in the order it is queued for eviction (a use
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

// The table entry of block n of owner, or nullptr when its page was never made.
CachedBlock** entry(const BlockOwner& owner, std::int32_t n) {
  if (n < 0) return nullptr;
  const auto page = static_cast<std::size_t>(n) / kBlockPageEntries;
  if (page >= owner.cached_pages.size() || owner.cached_pages[page] == nullptr) return nullptr;
  return &(*owner.cached_pages[page])[static_cast<std::size_t>(n) % kBlockPageEntries];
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
  *entry(*c->owner, c->block) = nullptr;
  return c;
}

void forget(CachedBlock* c) {
  unlink(c);
  bytes_held -= kBlockCost;
  delete c;
}

// The bytes of owner's table: its list of pages and the pages made.
std::size_t table_size(const BlockOwner& owner) {
  std::size_t bytes = owner.cached_pages.capacity() * sizeof(std::unique_ptr<BlockPage>);
  for (const auto& page : owner.cached_pages) {
    if (page != nullptr) bytes += sizeof(BlockPage);
  }
  return bytes;
}

// Makes room in the table of an owner for block n: its page, and a place for the page in
// the list; false when memory is refused or the tables with one image would no longer
// fit the limit (so that a damaged file's block number far beyond its end cannot make a
// table large). Images are evicted afterwards for the rest.
bool table_room(BlockOwner& owner, std::int32_t n, std::size_t limit) {
  auto& pages = owner.cached_pages;
  const std::size_t page = static_cast<std::size_t>(n) / kBlockPageEntries;
  if (page < pages.size() && pages[page] != nullptr) return true;
  const std::size_t before = pages.capacity();
  std::size_t slots = page < pages.size() ? before : std::max(page + 1, pages.size() * 2);
  const auto cost = [&](std::size_t capacity) {
    return (capacity - before) * sizeof(std::unique_ptr<BlockPage>) + sizeof(BlockPage);
  };
  if (cost(slots) + table_bytes + kBlockCost > limit) slots = std::max(before, page + 1);
  if (cost(slots) + table_bytes + kBlockCost > limit) return false;
  try {
    if (page >= pages.size()) {
      pages.reserve(slots);
      pages.resize(page + 1);
    }
    pages[page] = std::make_unique<BlockPage>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  pages[page]->fill(nullptr);
  const std::size_t grown =
      (pages.capacity() - before) * sizeof(std::unique_ptr<BlockPage>) + sizeof(BlockPage);
  table_bytes += grown;
  bytes_held += grown;
  return true;
}

// Releases the table of an owner that holds nothing any more.
void release_table(BlockOwner& owner) {
  const std::size_t table = table_size(owner);
  table_bytes -= table;
  bytes_held -= table;
  std::vector<std::unique_ptr<BlockPage>>().swap(owner.cached_pages);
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
  CachedBlock** at = entry(owner, n);
  CachedBlock* c = at != nullptr ? *at : nullptr;
  if (c == nullptr) return nullptr;
  c->referenced = true;
  return c->image.data();
}

std::uint8_t* block_cache_change(BlockOwner& owner, std::int32_t n, BlockWriter write) {
  CachedBlock** at = entry(owner, n);
  CachedBlock* c = at != nullptr ? *at : nullptr;
  if (c == nullptr) return nullptr;
  c->referenced = true;
  c->dirty = true;
  c->writer = write;
  return c->image.data();
}

bool block_cache_store(BlockOwner& owner, std::int32_t n, const std::uint8_t* image, bool dirty,
                       BlockWriter write) {
  CachedBlock** at = entry(owner, n);
  CachedBlock* c = at != nullptr ? *at : nullptr;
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
    *entry(owner, n) = c;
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
  bool written = true;
  for (const auto& page : owner.cached_pages) {
    if (page == nullptr) continue;
    for (CachedBlock*& c : *page) {
      if (c == nullptr) continue;
      if (c->dirty && !write(owner, c->block, c->image.data())) written = false;
      CachedBlock* const done = c;
      c = nullptr;
      forget(done);
    }
  }
  release_table(owner);
  return written;
}

void block_cache_drop(BlockOwner& owner) {
  for (const auto& page : owner.cached_pages) {
    if (page == nullptr) continue;
    for (CachedBlock*& c : *page) {
      if (c == nullptr) continue;
      forget(c);
      c = nullptr;
    }
  }
  release_table(owner);
}

std::int32_t block_cache_extent(const BlockOwner& owner) {
  return static_cast<std::int32_t>(owner.cached_pages.size() * kBlockPageEntries);
}

std::size_t block_cache_bytes() {
  return bytes_held;
}

}  // namespace logbook
