// The data-file manager: up to 21 open data files of fixed-length records, addressed
// by RecNo. It hands out record numbers, reusing the most recently freed record before
// it extends the file, and knows nothing of fields or keys.
//
// Each slot is one DataFile record; every operation turns its DataSlot into a reference
// to that record once and works on the reference.
//
// Invariants
//  (1) A slot is open exactly when its handle is not kFreeSlot.
//  (2) While a file is open, its header field is the valid header and holds
//      rec_size >= 8, record_limit >= 1 and 0 <= free_head < record_limit; the header
//      on disk is rewritten only by datafile_close and datafile_write_header.
//  (3) Records 1 to record_limit - 1 exist, where storage/format.h places them, and
//      every transfer of one is one positioned host call of exactly rec_size bytes,
//      but for a scan's, which reads many records in one call (datafile_next_live).
//  (4) Freed records (laid out as storage/format.h says) form the chain that starts at
//      free_head, last freed first.
//  (5) opened is the header as it was on disk at opening (or when it was last read
//      again, datafile_reread); a file is changed once a
//      record has been written (written) or its header differs from opened.
//  (6) A slot opened read-only (datafile_open_readonly) reads through a handle open
//      for reading only and writes nothing, not even its header at close: every
//      operation that would write refuses it with errno EROFS, and it never changes.
//  (7) What a file's scan window holds is what the file holds there (scan_window.h):
//      every write of the file reaches the window as it reaches the block cache, and
//      datafile_reread empties it.
// A failed or short transfer of a record or a header is the fatal DISK_ERROR report, as
// is a freed chain that leads to a record which is not freed (a short transfer into a
// scan window only leaves fewer records there); refused temporary memory is the fatal
// NO_MEMORY report. A slot outside 0 to 20 or not open is refused.
// Single-threaded.
#ifndef LOGBOOK_STORAGE_DATAFILE_H_
#define LOGBOOK_STORAGE_DATAFILE_H_

#include <array>

#include <logbook/logbook.h>

#include "platform/host.h"
#include "storage/block_owner.h"
#include "storage/format.h"
#include "storage/scan_window.h"

namespace logbook {

constexpr int kMaxDataFiles = 21;

// One open data file: what the manager keeps about it from datafile_open to close. Its
// blocks held in memory are in the block cache, which knows the file as the BlockOwner
// it is built on; what a scan of it read last is in its window.
struct DataFile : BlockOwner {
  Handle handle = kFreeSlot;    // host file handle; kFreeSlot marks a free slot
  DataFileHeader header;        // the valid copy of the file's header while it is open
  DataFileHeader opened;        // the header as it was on disk at opening
  bool written = false;         // a record or the header has been written since opening
  bool readonly = false;        // opened by datafile_open_readonly
  std::array<char, 64> name{};  // the path it was opened by, for reports
  ScanWindow window;            // the bytes datafile_next_live reads records from
};

extern std::array<DataFile, kMaxDataFiles> data_files;

// Opens the data file name in the lowest free slot and reads its header; the slot, or
// kNoSlot with the slot left free and the file closed: all slots taken (errno EMFILE), the
// file cannot be opened (the host's errno), or it is shorter than its header or its
// header is impossible (EINVAL).
[[nodiscard]] DataSlot datafile_open(const char* name);
// Opens the data file name as datafile_open does, for reading only: the file may be
// one the process may not write or on a read-only file system, and nothing is ever
// written to it (invariant 6).
[[nodiscard]] DataSlot datafile_open_readonly(const char* name);

// Reads the header of an open slot again from its file, as datafile_open read it, and
// forgets every block of it held in the block cache: what was read before a lock
// taken since then is not trusted. 0, or -1 with the slot left as it was when the file
// is now shorter than its header or its header is impossible (EINVAL) or the slot is
// bad (EBADF). A failed read is the fatal DISK_ERROR report.
[[nodiscard]] int datafile_reread(DataSlot slot);

// Writes the header back (not for a read-only slot), closes the file and frees the
// slot; 0, or -1 for a bad slot (errno EBADF) or when the host reports the close failed
// (the slot is free either way).
int datafile_close(DataSlot slot);

// Writes the header of an open slot back as datafile_close does, leaving the file open
// (nothing for a read-only slot); reports nothing. 0, or -1 for a bad slot (errno
// EBADF) or when the header could not be written whole. Whether the file has changed
// since opening (datafile_changed) is as it was: the file now holds the header kept.
[[nodiscard]] int datafile_write_header(DataSlot slot);

// True when the data file of an open slot differs from its state at opening, in
// memory or on disk.
bool datafile_changed(DataSlot slot);
// Closes an open slot without writing its header and without reporting anything; the
// file keeps the header it has on disk. 0, or -1 for a bad slot.
int datafile_release(DataSlot slot);
// Writes the header back and closes as datafile_close does, but reports nothing: -1
// when the slot is bad or the header could not be written (the slot is free either
// way).
int datafile_close_quietly(DataSlot slot);

// The record length and the next RecNo never handed out of an open slot; 0 for a bad
// slot.
std::int16_t datafile_rec_size(DataSlot slot);
RecNo datafile_record_limit(DataSlot slot);

// Stores record (rec_size bytes) in the most recently freed record, or else at
// record_limit, which then grows by one. Returns the RecNo used, or 0 for a bad slot
// (errno EBADF), a read-only one (EROFS) or a file that holds the largest RecNo
// already (errno EFBIG).
RecNo datafile_insert(DataSlot slot, const char* record);

// Reads record rec into buffer (rec_size bytes); 0, or -1 with nothing read for a bad
// slot or rec outside 1 to record_limit - 1.
int datafile_read(DataSlot slot, RecNo rec, char* buffer);

// For a scan in RecNo order: moves rec to the first live record from rec on, below
// record_limit, reads it into buffer (rec_size bytes) and returns true; when there is
// none, moves rec to record_limit (or leaves it, when it is not below record_limit
// already) and returns false with nothing read. A bad slot returns false, rec as it
// was. Records come from the slot's scan window, filled from the blocks of the file the
// block cache holds and else by one transfer of many records at a time, which the
// cache does not keep, the live ones found from its marks (up to 64 slots told apart at
// once); a record the file does not hold whole is read as datafile_read reads it.
// Requires: rec >= 1.
[[nodiscard]] bool datafile_next_live(DataSlot slot, RecNo& rec, char* buffer);

// Writes record over record rec; 0, or -1 with nothing written, as for datafile_read,
// or for a read-only slot (errno EROFS).
int datafile_write(DataSlot slot, RecNo rec, const char* record);

// Leaves the file as datafile_insert of a record followed by datafile_free of its
// RecNo would, without the record ever being live in the file: nothing changes when
// the chain of freed records has a head (which is checked as datafile_insert checks
// it), else a freed record is written at record_limit, which grows by one, and heads
// the chain. 0, or -1 as datafile_insert refuses (EBADF, EROFS, EFBIG).
int datafile_insert_refused(DataSlot slot);
// Turns record rec into a freed record at the head of the chain; 0, or -1 with nothing
// written, as for datafile_read or datafile_write. Requires: rec is live (freeing it twice loops
// the chain).
int datafile_free(DataSlot slot, RecNo rec);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_DATAFILE_H_
