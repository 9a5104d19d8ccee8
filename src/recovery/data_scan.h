// Reading a whole data file for check and repair: its header as it stands, every
// record slot the file holds (whatever record_limit says) told apart as live, freed or
// damaged, the links of the freed ones, and the value of every key of every live
// record. The file is read in large chunks of whole records, never by record.
//
// Each slot is told live, freed or damaged by the engine's own rule (slot_state,
// storage/format.h).
// Records are taken to be the schema's length, whatever the header's rec_size says.
//
// Invariants of a DataScan
//  (1) slots whole records lie after the header; tail bytes after them are a partial
//      record. state, link and every KeyColumn hold one element per slot.
//  (2) link[r - 1] is the int32 at offset 4 of a freed record r, 0 for other slots.
//  (3) keys[x] is the column of key x (KeyNo x + 1), built as the engine builds key
//      values; zeros in slots that are not live.
//  (4) faulted names, in ascending RecNo, the live records the scan's rule faulted.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_DATA_SCAN_H_
#define LOGBOOK_RECOVERY_DATA_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "platform/host.h"
#include "recovery/entries.h"
#include "recovery/folder.h"
#include "recovery/problems.h"
#include "storage/format.h"

namespace logbook {

// A live record that a RecordRule faulted, and what it said.
struct Faulted {
  RecNo rec = 0;
  std::string reason;
};

struct DataScan {
  FileNo file = 0;
  std::int16_t rec_size = 0;  // the schema's record length
  std::int64_t size = 0;      // bytes in the file
  bool has_header = false;    // the file holds at least the 10 header bytes
  DataFileHeader header;      // as on disk, when has_header
  RecNo slots = 0;
  std::int64_t tail = 0;
  std::vector<SlotState> state;  // slot r at r - 1
  std::vector<RecNo> link;
  std::vector<KeyColumn> keys;
  std::vector<Faulted> faulted;
  long live = 0;
  long freed = 0;
  long damaged = 0;

  SlotState at(RecNo r) const { return state[static_cast<std::size_t>(r - 1)]; }
  RecNo link_of(RecNo r) const { return link[static_cast<std::size_t>(r - 1)]; }
};

// Calls chunk(first, bytes, count) for record slots 1 .. slots of the data file h in
// RecNo order, count whole records of rec_size bytes at a time from first. 0, or -1
// with errno when a read fails or falls short (EIO).
int for_each_record_chunk(
    Handle h, int rec_size, RecNo slots,
    const std::function<void(RecNo first, const std::uint8_t* bytes, RecNo count)>& chunk);

// Reads the data file h of schema file file into scan, telling progress of the phase
// "reading NAME.dat" in record slots, and asks rule (when given) about every live
// record. 0, or -1 with errno: the host's for a failed read, EIO for a short one,
// EFBIG for a file of more slots than a RecNo can number.
int scan_data_file(Handle h, FileNo file, DataScan& scan, const ProgressFn& progress,
                   const RecordRule& rule = {});

// Adds a line about name (the data file) for each record in scan.faulted.
void report_faulted(const DataScan& scan, const std::string& name, ProblemList& problems);

// Adds a line about name (the data file) for each problem of its header against its
// size and the schema, and of its freed chain.
void check_data_file(const DataScan& scan, const std::string& name, ProblemList& problems);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_DATA_SCAN_H_
