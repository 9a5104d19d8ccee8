// The block cache: per owner a paged table from block number to the slot that holds the
// image, the slots in slabs of kSlabSlots (a 20-byte record and the 512-byte image each,
// no allocation per block), one list of every held slot in the order it is queued for
// eviction (a use gives it a second chance), and a byte count kept against the limit.
#include "storage/block_cache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/host.h"

namespace logbook {
namespace {

constexpr std::uint32_t kNoSlotNumber = 0xFFFFFFFF;  // ends a list

}  // namespace

// A slot: what the cache knows of one held image, and the image. Slots are numbered
// slab * kSlabSlots + place; the lists link them by number.
struct CachedBlock {
  std::uint32_t newer = kNoSlotNumber;  // towards the most recently used; for a free slot,
                                        // the next free one
  std::uint32_t older = kNoSlotNumber;
  std::uint32_t number = 0;  // its own
  std::int32_t block = 0;
  std::uint16_t owner = 0;  // the owner's number, an index into owners
  std::uint8_t flags = 0;   // kDirty, kReferenced
  std::uint8_t writer = 0;  // how a dirty image reaches its file, an index into writers
  std::array<std::uint8_t, kCacheBlockSize> image;
};
static_assert(sizeof(CachedBlock) == 20 + kCacheBlockSize);

namespace {

using Slot = CachedBlock;

constexpr std::uint8_t kDirty = 1;
constexpr std::uint8_t kReferenced = 2;  // used since it last came up for eviction
constexpr std::uint32_t kSlabSlots = 64;
constexpr std::size_t kSlotCost = sizeof(Slot);
constexpr std::size_t kMostOwners = 256;  // owner numbers, 0 being none
constexpr std::size_t kMostWriters = 16;  // writers of dirty images, 0 being none

// A slab is one block from the host: kSlabSlots slots, fewer only when the limit leaves
// no room for more. Slot numbers stay below kNoSlotNumber: 2^32 slots would hold 2 TiB.
constexpr std::uint32_t kMostSlabs = kNoSlotNumber / kSlabSlots;

// Plain data, which the end of the process leaves as it is: the slabs stay reachable to
// the last, whatever runs at exit.
Slot** slabs = nullptr;
std::uint32_t slab_count = 0;
std::uint32_t slab_room = 0;  // slabs has room for this many
std::array<BlockOwner*, kMostOwners> owners{};
std::array<BlockWriter, kMostWriters> writers{};
std::uint32_t newest = kNoSlotNumber;
std::uint32_t oldest = kNoSlotNumber;
std::uint32_t free_slots = kNoSlotNumber;  // slots of the slabs that hold nothing
std::size_t held = 0;                      // slots that hold an image
std::size_t table_bytes = 0;               // the owners' tables
std::optional<std::size_t> limit_set;

Slot& slot(std::uint32_t id) {
  return slabs[id / kSlabSlots][id % kSlabSlots];
}

std::size_t bytes_now() {
  return held * kSlotCost + table_bytes;
}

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
  // A negative n, taken as unsigned, is beyond every table.
  const auto page = std::size_t{static_cast<std::uint32_t>(n)} / kBlockPageEntries;
  if (page >= owner.cached_pages.size() || owner.cached_pages[page] == nullptr) return nullptr;
  return &(*owner.cached_pages[page])[static_cast<std::uint32_t>(n) % kBlockPageEntries];
}

Slot* held_slot(const BlockOwner& owner, std::int32_t n) {
  CachedBlock* const* at = entry(owner, n);
  return at != nullptr ? *at : nullptr;
}

void unlink(std::uint32_t id) {
  Slot& s = slot(id);
  (s.newer != kNoSlotNumber ? slot(s.newer).older : newest) = s.older;
  (s.older != kNoSlotNumber ? slot(s.older).newer : oldest) = s.newer;
  s.newer = kNoSlotNumber;
  s.older = kNoSlotNumber;
}

void link_newest(std::uint32_t id) {
  Slot& s = slot(id);
  s.older = newest;
  s.newer = kNoSlotNumber;
  if (newest != kNoSlotNumber) slot(newest).newer = id;
  newest = id;
  if (oldest == kNoSlotNumber) oldest = id;
}

// Takes a held slot out of the queue and gives it to the free slots.
void forget(std::uint32_t id) {
  unlink(id);
  slot(id).newer = free_slots;
  free_slots = id;
  --held;
}

// Takes the oldest slot out of the cache, writing its image first when dirty. The write
// happens while the image is still held, so that a writer that ends the process leaves
// every image where block_cache_drop finds it.
void evict_oldest() {
  const std::uint32_t id = oldest;
  Slot& s = slot(id);
  BlockOwner& owner = *owners[s.owner];
  if ((s.flags & kDirty) != 0) {
    static_cast<void>(writers[s.writer](owner, s.block, s.image.data()));
    s.flags = static_cast<std::uint8_t>(s.flags & ~kDirty);
  }
  *entry(owner, s.block) = nullptr;
  forget(id);
}

// Evicts the oldest images, each used one spared once, until one more image fits the
// limit and, when a free slot is wanted, one is free.
void make_room(std::size_t limit, bool want_free_slot) {
  while (oldest != kNoSlotNumber &&
         (bytes_now() + kSlotCost > limit || (want_free_slot && free_slots == kNoSlotNumber))) {
    Slot& s = slot(oldest);
    if ((s.flags & kReferenced) != 0) {  // used since it was queued: a second chance
      s.flags = static_cast<std::uint8_t>(s.flags & ~kReferenced);
      const std::uint32_t spared = oldest;
      unlink(spared);
      link_newest(spared);
      continue;
    }
    evict_oldest();
  }
}

// Makes room for twice as many slabs; false when the host refuses the memory.
bool grow_slabs() {
  const std::uint32_t room = std::max<std::uint32_t>(64, slab_room * 2);
  auto* grown = static_cast<Slot**>(host_alloc(room * sizeof(Slot*)));
  if (grown == nullptr) return false;
  std::copy_n(slabs, slab_count, grown);
  host_free(slabs);
  slabs = grown;
  slab_room = room;
  return true;
}

// A free slot: one given back, else one of a new slab of as many slots as the limit
// leaves room for (at most kSlabSlots); kNoSlotNumber when the host refuses the memory.
std::uint32_t take_slot(std::size_t limit) {
  if (free_slots == kNoSlotNumber) {
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(kSlabSlots, (limit - bytes_now()) / kSlotCost));
    if (slab_count == kMostSlabs || (slab_count == slab_room && !grow_slabs())) {
      return kNoSlotNumber;
    }
    void* block = host_alloc(count * sizeof(Slot));
    if (block == nullptr) return kNoSlotNumber;
    slabs[slab_count] = static_cast<Slot*>(block);
    std::uninitialized_default_construct_n(slabs[slab_count], count);
    const std::uint32_t first = slab_count++ * kSlabSlots;
    for (std::uint32_t i = count; i-- > 0;) {
      slot(first + i).number = first + i;
      slot(first + i).newer = free_slots;
      free_slots = first + i;
    }
  }
  const std::uint32_t id = free_slots;
  free_slots = slot(id).newer;
  return id;
}

// Gives every slab back once nothing is held.
void release_slabs_when_empty() {
  if (held != 0) return;
  for (std::uint32_t i = 0; i < slab_count; ++i) host_free(slabs[i]);
  host_free(slabs);
  slabs = nullptr;
  slab_count = 0;
  slab_room = 0;
  free_slots = kNoSlotNumber;
}

// The number of write among the writers, which it joins when new; false when there is
// no room.
bool writer_number(BlockWriter write, std::uint8_t& number) {
  auto at = std::find(writers.begin() + 1, writers.end(), write);
  if (at == writers.end()) at = std::find(writers.begin() + 1, writers.end(), nullptr);
  if (at == writers.end()) return false;
  *at = write;
  number = static_cast<std::uint8_t>(at - writers.begin());
  return true;
}

// Gives owner a number among the owners; false when there is no room.
bool number_owner(BlockOwner& owner) {
  if (owner.cache_number != 0) return true;
  const auto at = std::find(owners.begin() + 1, owners.end(), nullptr);
  if (at == owners.end()) return false;
  *at = &owner;
  owner.cache_number = static_cast<std::uint32_t>(at - owners.begin());
  return true;
}

// The bytes of owner's table: its list of pages and the pages made.
std::size_t table_size(const BlockOwner& owner) {
  std::size_t bytes = owner.cached_pages.capacity() * sizeof(std::unique_ptr<BlockPage>);
  for (const auto& page : owner.cached_pages) {
    if (page != nullptr) bytes += sizeof(BlockPage);
  }
  return bytes;
}

// Makes room in the table of an owner for block n: its number, its page, and a place for
// the page in the list; false when memory is refused or the tables with one image would
// no longer fit the limit (so that a damaged file's block number far beyond its end
// cannot make a table large). Images are evicted afterwards for the rest.
bool table_room(BlockOwner& owner, std::int32_t n, std::size_t limit) {
  auto& pages = owner.cached_pages;
  const std::size_t page = static_cast<std::size_t>(n) / kBlockPageEntries;
  if (page < pages.size() && pages[page] != nullptr) return true;
  const std::size_t before = pages.capacity();
  std::size_t slots = page < pages.size() ? before : std::max(page + 1, pages.size() * 2);
  const auto cost = [&](std::size_t capacity) {
    return (capacity - before) * sizeof(std::unique_ptr<BlockPage>) + sizeof(BlockPage);
  };
  if (cost(slots) + table_bytes + kSlotCost > limit) slots = std::max(before, page + 1);
  if (cost(slots) + table_bytes + kSlotCost > limit || !number_owner(owner)) return false;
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
  table_bytes +=
      (pages.capacity() - before) * sizeof(std::unique_ptr<BlockPage>) + sizeof(BlockPage);
  return true;
}

// Releases the table and the number of an owner that holds nothing any more.
void release_table(BlockOwner& owner) {
  table_bytes -= table_size(owner);
  std::vector<std::unique_ptr<BlockPage>>().swap(owner.cached_pages);
  if (owner.cache_number != 0) owners[owner.cache_number] = nullptr;
  owner.cache_number = 0;
  release_slabs_when_empty();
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
  Slot* const c = held_slot(owner, n);
  if (c == nullptr) return nullptr;
  c->flags |= kReferenced;
  return c->image.data();
}

const std::uint8_t* block_cache_peek(const BlockOwner& owner, std::int32_t n) {
  const Slot* const c = held_slot(owner, n);
  return c != nullptr ? c->image.data() : nullptr;
}

std::uint8_t* block_cache_change(BlockOwner& owner, std::int32_t n, BlockWriter write) {
  Slot* c = held_slot(owner, n);
  if (c == nullptr) return nullptr;
  std::uint8_t writer = c->writer;
  if (writers[writer] != write && !writer_number(write, writer)) return nullptr;
  c->writer = writer;
  c->flags |= kReferenced | kDirty;
  return c->image.data();
}

bool block_cache_store(BlockOwner& owner, std::int32_t n, const std::uint8_t* image, bool dirty,
                       BlockWriter write) {
  Slot* c = held_slot(owner, n);
  if (c != nullptr && (!dirty || writers[c->writer] == write)) {
    // Held already, with this writer when dirty: it keeps its place in the queue and is
    // marked used, which spares it once when it comes up, as a find does.
    c->flags |= dirty ? kReferenced | kDirty : kReferenced;
    std::memcpy(c->image.data(), image, kCacheBlockSize);
    return true;
  }
  std::uint8_t writer = 0;
  if (dirty && !writer_number(write, writer)) {
    // The caller writes the image itself; a held one would be out of date.
    if (c != nullptr) {
      *entry(owner, n) = nullptr;
      forget(c->number);
    }
    return false;
  }
  if (c != nullptr) {
    c->flags |= kReferenced;
  } else {
    const std::size_t limit = block_cache_limit();
    if (limit < kSlotCost || !table_room(owner, n, limit)) return false;
    make_room(limit, false);
    if (bytes_now() + kSlotCost > limit) return false;
    std::uint32_t id = take_slot(limit);
    if (id == kNoSlotNumber) {  // no memory for a slab: an image held leaves instead
      make_room(limit, true);
      if (free_slots == kNoSlotNumber) return false;
      id = take_slot(limit);
    }
    c = &slot(id);
    c->block = n;
    c->owner = static_cast<std::uint16_t>(owner.cache_number);
    c->flags = 0;
    c->writer = 0;
    ++held;
    *entry(owner, n) = c;
    link_newest(id);
  }
  std::memcpy(c->image.data(), image, kCacheBlockSize);
  if (dirty) {
    c->flags |= kDirty;
    c->writer = writer;
  }
  return true;
}

bool block_cache_flush(BlockOwner& owner, BlockWriter write) {
  bool written = true;
  for (const auto& page : owner.cached_pages) {
    if (page == nullptr) continue;
    for (Slot*& c : *page) {
      if (c == nullptr) continue;
      if ((c->flags & kDirty) != 0 && !write(owner, c->block, c->image.data())) written = false;
      const std::uint32_t done = c->number;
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
    for (Slot*& c : *page) {
      if (c == nullptr) continue;
      forget(c->number);
      c = nullptr;
    }
  }
  release_table(owner);
}

std::int32_t block_cache_extent(const BlockOwner& owner) {
  return static_cast<std::int32_t>(owner.cached_pages.size() * kBlockPageEntries);
}

std::size_t block_cache_bytes() {
  return bytes_now();
}

}  // namespace logbook
