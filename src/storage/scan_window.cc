#include "storage/scan_window.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/fatal.h"
#include "storage/block_cache.h"
#include "storage/format.h"

namespace logbook {

namespace {

// 1 when the slot image at p is not live, else 0.
std::uint64_t not_live(const std::uint8_t* p) {
  return slot_state(p) == SlotState::Live ? 0 : 1;
}

bool holds(const ScanWindow& w, std::int64_t offset, std::size_t n) {
  const std::int64_t from = offset - w.start;
  return from >= 0 && from + static_cast<std::int64_t>(n) <= w.length;
}

// Fills the window with kScanWindowBytes of the file from offset on: the blocks owner
// holds in the cache from there, the rest read in one transfer (fewer at the end of
// the file, none past it, or after a short transfer); leaves it empty when the host
// refuses the memory.
void fill(ScanWindow& w, const BlockOwner& owner, Handle h, const char* name, std::int64_t offset) {
  w.length = 0;
  w.marked = 0;
  if (w.bytes == nullptr) w.bytes = static_cast<std::uint8_t*>(host_alloc(kScanWindowBytes));
  if (w.bytes == nullptr) return;
  constexpr std::int64_t kBlock = kCacheBlockSize;
  const std::int64_t end = offset + static_cast<std::int64_t>(kScanWindowBytes);
  std::int64_t at = offset;
  while (at < end && at / kBlock < std::numeric_limits<std::int32_t>::max()) {
    const std::int64_t b = at / kBlock;
    const std::uint8_t* held = block_cache_peek(owner, static_cast<std::int32_t>(b));
    if (held == nullptr) break;
    const std::int64_t stop = std::min(end, (b + 1) * kBlock);
    std::memcpy(w.bytes + (at - offset), held + (at - b * kBlock),
                static_cast<std::size_t>(stop - at));
    at = stop;
  }
  w.start = offset;
  w.length = at - offset;
  if (at == end) return;
  const long got = host_read(h, at, w.bytes + w.length, static_cast<std::size_t>(end - at));
  if (got < 0) report_fatal(DISK_ERROR, name);
  w.length += got;
}

}  // namespace

std::int64_t window_mark(ScanWindow& w, const BlockOwner& owner, Handle h, const char* name,
                         std::int64_t first, std::int64_t offset, std::size_t stride,
                         std::int64_t count) {
  w.marked = 0;
  if (!holds(w, offset, stride)) fill(w, owner, h, name, offset);
  if (!holds(w, offset, stride)) return 0;
  const auto whole = (w.start + w.length - offset) / static_cast<std::int64_t>(stride);
  const std::int64_t n = std::min({count, whole, std::int64_t{kMarkedSlots}});
  // From the last slot down, a bit for each that is not live.
  const std::uint8_t* const slots = w.bytes + (offset - w.start);
  std::uint64_t dead = 0;
  for (const std::uint8_t* slot = slots + static_cast<std::size_t>(n - 1) * stride;;
       slot -= stride) {
    dead = dead << 1 | not_live(slot);
    if (slot == slots) break;
  }
  const std::uint64_t all = n == kMarkedSlots ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  w.first = first;
  w.marked = n;
  w.marked_at = offset;
  w.stride = stride;
  w.live = ~dead & all;
  return n;
}

void window_update(ScanWindow& w, std::int64_t offset, const void* bytes, std::size_t n) {
  const std::int64_t from = std::max(offset, w.start);
  const std::int64_t stop = std::min(offset + static_cast<std::int64_t>(n), w.start + w.length);
  if (from >= stop) return;
  std::memcpy(w.bytes + (from - w.start), static_cast<const std::uint8_t*>(bytes) + (from - offset),
              static_cast<std::size_t>(stop - from));
  // The marks of the slots the write reached, told again from the bytes held now.
  const auto stride = static_cast<std::int64_t>(w.stride);
  const std::int64_t lo = std::max(from, w.marked_at);
  const std::int64_t hi = std::min(stop, w.marked_at + w.marked * stride);
  if (lo >= hi) return;
  for (std::int64_t k = (lo - w.marked_at) / stride; k <= (hi - 1 - w.marked_at) / stride; ++k) {
    const std::uint64_t live = not_live(window_slot(w, w.first + k)) ^ 1U;
    w.live = (w.live & ~(std::uint64_t{1} << k)) | live << k;
  }
}

void window_forget(ScanWindow& w) {
  w.length = 0;
  w.marked = 0;
}

void window_release(ScanWindow& w) {
  host_free(w.bytes);
  w = ScanWindow{};
}

}  // namespace logbook
