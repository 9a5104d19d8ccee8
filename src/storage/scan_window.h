// The scan window: a run of a data file's bytes read in one transfer, from which a
// scan in RecNo order takes record after record with no host call and no block cache
// lookup of its own. Each open data file has one; it is empty until its file is first
// scanned and holds its bytes until the file is closed.
//
// Invariants
//  (1) When length > 0, bytes[0 .. length) is what the file held at offsets
//      [start, start + length) when it was read, brought up to date by window_update
//      with every write of the file made since: the window is write-through, as the
//      block cache is for data files, and never holds anything the file does not.
//  (2) 0 <= length <= kScanWindowBytes; bytes is nullptr or kScanWindowBytes from the
//      host, obtained at the first fill and given back by window_release.
//  (3) A window of a file read again from its disk (another writer may have changed
//      it) is emptied first: window_forget.
// Memory the host refuses leaves the window empty, never fails: the scan then reads
// through the block cache. A failed transfer is the fatal DISK_ERROR report.
#ifndef LOGBOOK_STORAGE_SCAN_WINDOW_H_
#define LOGBOOK_STORAGE_SCAN_WINDOW_H_

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

namespace logbook {

// 64 KiB: large enough that a scan makes one host call per 670 records of the log,
// small enough to stay in the processor's second-level cache while they are copied.
constexpr std::size_t kScanWindowBytes = std::size_t{64} * 1024;

struct ScanWindow {
  std::uint8_t* bytes = nullptr;  // kScanWindowBytes, or nullptr before the first fill
  std::int64_t start = 0;         // the file offset of bytes[0]
  std::int64_t length = 0;        // the bytes held; 0 when empty
};

// The held image of the n bytes at offset, when the window holds all of them; nullptr
// otherwise.
[[nodiscard]] inline const std::uint8_t* window_at(const ScanWindow& w, std::int64_t offset,
                                                   std::size_t n) {
  const std::int64_t from = offset - w.start;
  if (from < 0 || from + static_cast<std::int64_t>(n) > w.length) return nullptr;
  return w.bytes + from;
}

// Fills the window with the file's bytes from offset on, as many as one transfer of
// kScanWindowBytes at h gives (fewer at the end of the file, none past it, or after a
// short transfer). Leaves it empty when the host refuses the memory; a failed transfer
// ends the process with the fatal DISK_ERROR report naming name.
void window_fill(ScanWindow& w, Handle h, const char* name, std::int64_t offset);

// Brings the held bytes that [offset, offset + n) overlaps up to date with bytes.
void window_update(ScanWindow& w, std::int64_t offset, const void* bytes, std::size_t n);

// Empties the window, keeping its memory.
void window_forget(ScanWindow& w);

// Empties the window and gives its memory back.
void window_release(ScanWindow& w);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_SCAN_WINDOW_H_
