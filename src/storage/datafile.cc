#include "storage/datafile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/fatal.h"
#include "platform/scratch.h"
#include "storage/block_cache.h"

namespace logbook {

std::array<DataFile, kMaxDataFiles> data_files{};

namespace {

// The record of an open slot; nullptr, with errno EBADF, for a slot out of range or
// not open.
DataFile* file_of_slot(DataSlot slot) {
  if (slot >= 0 && slot < kMaxDataFiles) {
    DataFile& f = data_files[static_cast<std::size_t>(slot)];
    if (f.handle != kFreeSlot) return &f;
  }
  errno = EBADF;
  return nullptr;
}

// The record of an open slot that may be written; nullptr, with errno EBADF as
// file_of_slot, or EROFS for a slot opened read-only.
DataFile* writable_file(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr || !f->readonly) return f;
  errno = EROFS;
  return nullptr;
}

// Records 1 to record_limit - 1 exist; nothing else may be addressed.
bool in_record_range(const DataFileHeader& h, RecNo rec) {
  return rec >= 1 && rec < h.record_limit;
}

// Reads exactly n bytes at offset from the file name itself, or ends the program with
// DISK_ERROR.
void read_file_exact(Handle h, const char* name, std::int64_t offset, void* buffer, std::size_t n) {
  if (host_read(h, offset, buffer, n) != static_cast<long>(n)) report_fatal(DISK_ERROR, name);
}

constexpr int kReadAheadBlocks = 8;
constexpr std::int64_t kBlock = kCacheBlockSize;

// Reads blocks of f from block b on (at most kReadAheadBlocks, up to the first one
// held) in one transfer and holds those read whole. Returns how many were read whole
// (fewer at the end of the file); a refused transfer ends the process with DISK_ERROR.
std::int64_t read_ahead(DataFile& f, std::int64_t b) {
  int count = 1;
  while (count < kReadAheadBlocks &&
         block_cache_find(f, static_cast<std::int32_t>(b + count)) == nullptr) {
    ++count;
  }
  std::array<std::uint8_t, kReadAheadBlocks * kCacheBlockSize> run{};
  const auto want = static_cast<std::size_t>(count) * kCacheBlockSize;
  const long got = host_read(f.handle, b * kBlock, run.data(), want);
  if (got < 0) report_fatal(DISK_ERROR, f.name.data());
  const std::int64_t whole = got > 0 ? got / kBlock : 0;
  for (std::int64_t i = 0; i < whole; ++i) {
    if (!block_cache_store(f, static_cast<std::int32_t>(b + i), run.data() + i * kBlock, false,
                           nullptr)) {
      return i;
    }
  }
  return whole;
}

// Reads exactly n bytes at offset of an open file as read_file_exact does, but through
// the block cache: from blocks held there, missing ones read ahead and held; what the
// cache cannot give is read from the file.
void read_held(DataFile& f, std::int64_t offset, void* buffer, std::size_t n) {
  const std::int64_t last = (offset + static_cast<std::int64_t>(n) - 1) / kBlock;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t at = offset;
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  if (block_cache_limit() != 0 && last < std::numeric_limits<std::int32_t>::max()) {
    for (std::int64_t b = offset / kBlock; b <= last; ++b) {
      const std::uint8_t* held = block_cache_find(f, static_cast<std::int32_t>(b));
      if (held == nullptr && read_ahead(f, b) > 0) {
        held = block_cache_find(f, static_cast<std::int32_t>(b));
      }
      if (held == nullptr) break;
      const std::int64_t stop = std::min(end, (b + 1) * kBlock);
      std::memcpy(out + (at - offset), held + (at - b * kBlock),
                  static_cast<std::size_t>(stop - at));
      at = stop;
    }
  }
  if (at < end) {
    read_file_exact(f.handle, f.name.data(), at, out + (at - offset),
                    static_cast<std::size_t>(end - at));
  }
}

// Brings the held blocks of f that bytes [offset, offset + n) fall in up to date with
// them.
void update_held(const DataFile& f, std::int64_t offset, const void* bytes, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  for (std::int64_t b = offset / kBlock; b * kBlock < end && b < block_cache_extent(f); ++b) {
    std::uint8_t* held = block_cache_find(f, static_cast<std::int32_t>(b));
    if (held == nullptr) continue;
    const std::int64_t from = std::max(offset, b * kBlock);
    const std::int64_t stop = std::min(end, (b + 1) * kBlock);
    std::memcpy(held + (from - b * kBlock), in + (from - offset),
                static_cast<std::size_t>(stop - from));
  }
}

// Writes exactly n bytes at offset of f, or ends the program with DISK_ERROR, and
// brings its held blocks and its scan window up to date. The file counts as changed
// from the first attempt on.
void write_exact(DataFile& f, std::int64_t offset, const void* buffer, std::size_t n) {
  f.written = true;
  if (host_write(f.handle, offset, buffer, n) != static_cast<long>(n)) {
    report_fatal(DISK_ERROR, f.name.data());
  }
  update_held(f, offset, buffer, n);
  window_update(f.window, offset, buffer, n);
}

// Writes the header of f at offset 0; false unless all of it is written.
bool write_header(const DataFile& f) {
  std::array<std::uint8_t, kDataHeaderSize> image{};
  encode_data_header(f.header, image.data());
  return host_write(f.handle, 0, image.data(), image.size()) == kDataHeaderSize;
}

// Empties the slot of f for the next open and closes its handle; the host's result of
// the close.
int vacate_slot(DataFile& f) {
  block_cache_drop(f);
  window_release(f.window);
  const Handle h = f.handle;
  f.handle = kFreeSlot;
  f.header = DataFileHeader{};
  return host_close(h);
}

// A header that can steer no transfer outside the file's records.
bool header_possible(const DataFileHeader& h) {
  return h.rec_size >= kMinRecordSize && h.record_limit >= 1 && h.free_head >= 0 &&
         h.free_head < h.record_limit;
}

std::size_t record_bytes(const DataFileHeader& h) {
  return static_cast<std::size_t>(h.rec_size);
}

DataSlot refuse_open(Handle h) {
  (void)host_close(h);
  errno = EINVAL;
  return kNoSlot;
}

// The header of the file name open at h, checked as possible; false (errno EINVAL)
// when the file is shorter than a header or its header is impossible.
bool read_header(Handle h, const char* name, DataFileHeader& header) {
  if (host_file_size(h) < kDataHeaderSize) {
    errno = EINVAL;
    return false;
  }
  std::array<std::uint8_t, kDataHeaderSize> image{};
  read_file_exact(h, name, 0, image.data(), image.size());
  header = decode_data_header(image.data());
  if (header_possible(header)) return true;
  errno = EINVAL;
  return false;
}

}  // namespace

namespace {

// The lowest free slot, or kMaxDataFiles when every slot is taken.
DataSlot lowest_free_slot() {
  DataSlot slot = 0;
  while (slot < kMaxDataFiles && data_files[static_cast<std::size_t>(slot)].handle != kFreeSlot) {
    ++slot;
  }
  return slot;
}

// datafile_open, through a handle open for reading only when readonly.
DataSlot open_slot(const char* name, bool readonly) {
  const DataSlot slot = lowest_free_slot();
  if (slot == kMaxDataFiles) {
    errno = EMFILE;
    return kNoSlot;
  }
  const Handle h = readonly ? host_open_readonly(name) : host_open(name);
  if (h == kNoHandle) return kNoSlot;
  DataFileHeader header;
  if (!read_header(h, name, header)) return refuse_open(h);

  DataFile& f = data_files[static_cast<std::size_t>(slot)];
  f.handle = h;
  f.header = header;
  f.opened = header;
  f.written = false;
  f.readonly = readonly;
  std::strncpy(f.name.data(), name, f.name.size() - 1);
  f.name.back() = '\0';
  return slot;
}

}  // namespace

DataSlot datafile_open(const char* name) {
  return open_slot(name, false);
}

DataSlot datafile_open_readonly(const char* name) {
  return open_slot(name, true);
}

int datafile_reread(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return -1;
  DataFileHeader header;
  if (!read_header(f->handle, f->name.data(), header)) return -1;
  block_cache_drop(*f);
  window_forget(f->window);
  f->header = header;
  f->opened = header;
  return 0;
}

int datafile_close(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return -1;
  if (f->readonly) return vacate_slot(*f);
  f->written = true;
  if (!write_header(*f)) report_fatal(DISK_ERROR, f->name.data());
  return vacate_slot(*f);
}

int datafile_write_header(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return -1;
  if (f->readonly) return 0;
  return write_header(*f) ? 0 : -1;
}

bool datafile_changed(DataSlot slot) {
  const int saved = errno;
  const DataFile* f = file_of_slot(slot);
  errno = saved;
  if (f == nullptr) return false;
  const DataFileHeader& now = f->header;
  const DataFileHeader& then = f->opened;
  return f->written || now.free_head != then.free_head || now.record_limit != then.record_limit ||
         now.rec_size != then.rec_size;
}

int datafile_release(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return -1;
  static_cast<void>(vacate_slot(*f));
  return 0;
}

int datafile_close_quietly(DataSlot slot) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return -1;
  const bool written = f->readonly || write_header(*f);
  const int closed = vacate_slot(*f);
  return written && closed == 0 ? 0 : -1;
}

std::int16_t datafile_rec_size(DataSlot slot) {
  const DataFile* f = file_of_slot(slot);
  return f == nullptr ? 0 : f->header.rec_size;
}

RecNo datafile_record_limit(DataSlot slot) {
  const DataFile* f = file_of_slot(slot);
  return f == nullptr ? 0 : f->header.record_limit;
}

namespace {

// The head of the chain of freed records of f, checked: a chain that leads to a slot
// that is not freed (a live or a damaged one) or out of the file is damaged, and reusing it would
// overwrite a record that is still in use (the fatal DISK_ERROR report). Returns the link it holds.
RecNo checked_free_link(DataFile& f) {
  const DataFileHeader& h = f.header;
  ScratchBlock freed(record_bytes(h));
  read_held(f, record_offset(h.rec_size, h.free_head), freed.data(), freed.size());
  const RecNo next = freed_link(freed.data());
  if (slot_state(freed.data()) != SlotState::Freed || next < 0 || next >= h.record_limit) {
    report_fatal(DISK_ERROR, f.name.data());
  }
  return next;
}

// Writes record rec of f as a freed record linking to the head of the chain, and
// makes it the head.
void write_freed(DataFile& f, RecNo rec) {
  DataFileHeader& h = f.header;
  ScratchBlock freed(record_bytes(h));
  make_freed(freed.data(), freed.size(), h.free_head);
  write_exact(f, record_offset(h.rec_size, rec), freed.data(), freed.size());
  h.free_head = rec;
}

}  // namespace

RecNo datafile_insert(DataSlot slot, const char* record) {
  DataFile* f = writable_file(slot);
  if (f == nullptr) return 0;
  DataFileHeader& h = f->header;
  RecNo rec = 0;
  if (h.free_head != 0) {
    rec = h.free_head;
    h.free_head = checked_free_link(*f);
  } else {
    if (h.record_limit == std::numeric_limits<RecNo>::max()) {
      errno = EFBIG;
      return 0;
    }
    rec = h.record_limit++;
  }
  write_exact(*f, record_offset(h.rec_size, rec), record, record_bytes(h));
  return rec;
}

int datafile_insert_refused(DataSlot slot) {
  DataFile* f = writable_file(slot);
  if (f == nullptr) return -1;
  DataFileHeader& h = f->header;
  if (h.free_head != 0) {
    static_cast<void>(checked_free_link(*f));
    return 0;
  }
  if (h.record_limit == std::numeric_limits<RecNo>::max()) {
    errno = EFBIG;
    return -1;
  }
  write_freed(*f, h.record_limit++);
  return 0;
}

int datafile_read(DataSlot slot, RecNo rec, char* buffer) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr || !in_record_range(f->header, rec)) return -1;
  read_held(*f, record_offset(f->header.rec_size, rec), buffer, record_bytes(f->header));
  return 0;
}

namespace {

// datafile_next_live from rec on, marking slots as the scan reaches them. Out of line,
// so that a step that finds its record among the marks saves and restores no registers.
[[gnu::noinline]] bool next_live_marking(DataFile& f, RecNo& rec, char* buffer) {
  ScanWindow& w = f.window;
  const RecNo limit = f.header.record_limit;
  const std::size_t size = record_bytes(f.header);
  RecNo at = rec;
  while (at < limit) {
    // The marks never pass record_limit: it only grows while the window holds them.
    const std::int64_t k = at - w.first;
    if (k >= 0 && k < w.marked) {
      const std::uint64_t ahead = w.live >> k;
      if (ahead == 0) {
        at = static_cast<RecNo>(w.first + w.marked);
        continue;
      }
      at += std::countr_zero(ahead);
      std::memcpy(buffer, window_slot(w, at), size);
      rec = at;
      return true;
    }
    rec = at;  // the number tried, should the read end the process
    const std::int64_t offset = record_offset(f.header.rec_size, at);
    if (window_mark(w, f, f.handle, f.name.data(), at, offset, size, limit - at) == 0) {
      // Not in the file whole (or no memory for the window): read as any record is,
      // which reports a record the file lacks.
      read_held(f, offset, buffer, size);
      if (slot_state(buffer) == SlotState::Live) return true;
      ++at;
    }
  }
  rec = at;
  return false;
}

}  // namespace

bool datafile_next_live(DataSlot slot, RecNo& rec, char* buffer) {
  DataFile* f = file_of_slot(slot);
  if (f == nullptr) return false;
  // Most steps find their record among the slots marked already.
  const ScanWindow& w = f->window;
  const std::int64_t k = rec - w.first;
  if (k >= 0 && k < w.marked) {
    const std::uint64_t ahead = w.live >> k;
    if (ahead != 0) {
      rec += std::countr_zero(ahead);
      std::memcpy(buffer, window_slot(w, rec), record_bytes(f->header));
      return true;
    }
  }
  return next_live_marking(*f, rec, buffer);
}

int datafile_write(DataSlot slot, RecNo rec, const char* record) {
  DataFile* f = writable_file(slot);
  if (f == nullptr || !in_record_range(f->header, rec)) return -1;
  write_exact(*f, record_offset(f->header.rec_size, rec), record, record_bytes(f->header));
  return 0;
}

int datafile_free(DataSlot slot, RecNo rec) {
  DataFile* f = writable_file(slot);
  if (f == nullptr) return -1;
  DataFileHeader& h = f->header;
  if (!in_record_range(h, rec)) return -1;
  write_freed(*f, rec);
  return 0;
}

}  // namespace logbook
