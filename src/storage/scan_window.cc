#include "storage/scan_window.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal.h"

namespace logbook {

void window_fill(ScanWindow& w, Handle h, const char* name, std::int64_t offset) {
  w.length = 0;
  if (w.bytes == nullptr) w.bytes = static_cast<std::uint8_t*>(host_alloc(kScanWindowBytes));
  if (w.bytes == nullptr) return;
  const long got = host_read(h, offset, w.bytes, kScanWindowBytes);
  if (got < 0) report_fatal(DISK_ERROR, name);
  w.start = offset;
  w.length = got;
}

void window_update(ScanWindow& w, std::int64_t offset, const void* bytes, std::size_t n) {
  const std::int64_t from = std::max(offset, w.start);
  const std::int64_t stop = std::min(offset + static_cast<std::int64_t>(n), w.start + w.length);
  if (from >= stop) return;
  std::memcpy(w.bytes + (from - w.start), static_cast<const std::uint8_t*>(bytes) + (from - offset),
              static_cast<std::size_t>(stop - from));
}

void window_forget(ScanWindow& w) {
  w.length = 0;
}

void window_release(ScanWindow& w) {
  host_free(w.bytes);
  w = ScanWindow{};
}

}  // namespace logbook
