// The scan window: a run of a data file's bytes, from which a scan in RecNo order takes
// record after record with no host call and no block cache lookup of its own. A fill
// copies the blocks the block cache holds from its start on and reads the rest in one
// transfer, which the cache does not keep. Each open data file has one; it is empty
// until its file is first scanned and holds its bytes until the file is closed. Beside
// the bytes it keeps the live marks: which of up to 64 consecutive record slots it
// holds are live, told once for all of them, so that a step of a scan finds the next
// live record from one word.
//
// Invariants
//  (1) When length > 0, bytes[0 .. length) is what the file held at offsets
//      [start, start + length) when it was filled (a data file's held blocks are what
//      it holds: block_cache.h), brought up to date by window_update with every write
//      of the file made since: the window is write-through, as the block cache is for
//      data files, and never holds anything the file does not.
//  (2) 0 <= length <= kScanWindowBytes; bytes is nullptr or kScanWindowBytes from the
//      host, obtained at the first fill and given back by window_release.
//  (3) A window of a file read again from its disk (another writer may have changed
//      it) is emptied first: window_forget.
//  (4) When marked > 0, the window holds whole the marked slots: slot first + k of
//      stride bytes at file offset marked_at + k * stride, for k from 0 to marked - 1;
//      bit k of live is set exactly when that slot is live as slot_state tells it from
//      the bytes held now, and the bits from marked on are clear. Filling or emptying
//      the window clears the marks (marked = 0); a write over marked slots tells them
//      again from the bytes it leaves.
// Memory the host refuses leaves the window empty, never fails: the scan then reads
// through the block cache. A failed transfer is the fatal DISK_ERROR report.
#ifndef LOGBOOK_STORAGE_SCAN_WINDOW_H_
#define LOGBOOK_STORAGE_SCAN_WINDOW_H_

#include <cstddef>
#include <cstdint>

#include "platform/host.h"
#include "storage/block_owner.h"

namespace logbook {

// 64 KiB: large enough that a scan of blocks the cache does not hold makes one host
// call per 670 records of the log, small enough to stay in the processor's
// second-level cache while they are copied.
constexpr std::size_t kScanWindowBytes = std::size_t{64} * 1024;

// The most slots told apart at once: one bit each in a word.
constexpr int kMarkedSlots = 64;

struct ScanWindow {
  std::uint8_t* bytes = nullptr;  // kScanWindowBytes, or nullptr before the first fill
  std::int64_t start = 0;         // the file offset of bytes[0]
  std::int64_t length = 0;        // the bytes held; 0 when empty
  std::int64_t first = 0;         // the number of the first marked slot
  std::int64_t marked = 0;        // the slots marked; 0 when none
  std::int64_t marked_at = 0;     // the file offset of the first marked slot
  std::size_t stride = 0;         // the marked slots' length in bytes
  std::uint64_t live = 0;         // bit k: slot first + k is live
};

// Marks the slots numbered first, first + 1, ... of stride bytes from offset on (at
// most count of them, at most kMarkedSlots, and only those the window holds whole),
// filling the window from offset first when it does not hold that slot whole: with
// kScanWindowBytes from the held blocks of owner, the file open at h, and from one
// transfer at h for the rest (fewer at the end of the file, or after a short
// transfer). Returns the number marked: 0 when the file does not hold slot first whole
// or the host refuses the window's memory. A failed transfer ends the process with the
// fatal DISK_ERROR report naming name. Requires: count >= 1, stride >= 4.
std::int64_t window_mark(ScanWindow& w, const BlockOwner& owner, Handle h, const char* name,
                         std::int64_t first, std::int64_t offset, std::size_t stride,
                         std::int64_t count);

// The held image of marked slot n. Requires: first <= n < first + marked.
[[nodiscard]] inline const std::uint8_t* window_slot(const ScanWindow& w, std::int64_t n) {
  return w.bytes + (w.marked_at - w.start) + static_cast<std::size_t>(n - w.first) * w.stride;
}

// Brings the held bytes that [offset, offset + n) overlaps up to date with bytes.
void window_update(ScanWindow& w, std::int64_t offset, const void* bytes, std::size_t n);

// Empties the window, keeping its memory.
void window_forget(ScanWindow& w);

// Empties the window and gives its memory back.
void window_release(ScanWindow& w);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_SCAN_WINDOW_H_
