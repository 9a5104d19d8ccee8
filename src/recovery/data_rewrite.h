// Making a data file sound again from what a DataScan found in it: the header is
// recovered from the file itself and the freed records are chained anew, while every
// live record keeps its slot and its bytes.
//
// The recovered header: record_limit one past the last whole record slot (records a
// run added after the header was last written are kept), rec_size the schema's, and
// free_head the head of the freed chain. A run that ended without closing leaves the
// links inside the freed records right and only free_head stale, so when the marked
// records' links form one chain over all of them, that chain and its head are kept, in
// the order the engine itself had; otherwise the marked records are chained in
// ascending RecNo order. Damaged slots (FF FF without the mark) and records set aside
// are then freed as the engine frees, each at the head of the chain, in ascending
// RecNo order. A partial record after the last whole one is cut off.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_DATA_REWRITE_H_
#define LOGBOOK_RECOVERY_DATA_REWRITE_H_

#include <vector>

#include "recovery/data_scan.h"

namespace logbook {

struct DataPlan {
  DataFileHeader header;         // the recovered header
  std::vector<SlotState> state;  // per slot afterwards: Live or Freed
  std::vector<RecNo> link;       // per slot: the link a freed record carries afterwards
  bool chain_kept = false;       // the file's own links were one chain over every mark
  long live = 0;
  long freed = 0;
  long recovered = 0;      // live records at or past the old record_limit
  long damaged_freed = 0;  // damaged slots turned into freed records
  bool changes = false;    // the new file differs from the one on disk

  bool live_at(RecNo r) const { return state[static_cast<std::size_t>(r - 1)] == SlotState::Live; }
};

// The plan for scan's file with the live records set_aside (ascending RecNos) freed.
DataPlan plan_data_file(const DataScan& scan, const std::vector<RecNo>& set_aside);

// Writes the planned file to the new file to, reading the records of from: the header,
// then every slot, live ones as they are and freed ones as freed records carrying
// their planned link. 0, or -1 with errno when a read or write fails (EIO when short).
int write_data_file(Handle from, Handle to, const DataScan& scan, const DataPlan& plan,
                    Progress& progress);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_DATA_REWRITE_H_
