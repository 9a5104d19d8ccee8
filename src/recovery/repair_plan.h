// What repair will do to one schema file, decided from a read-only look at it before
// anything is written: the data file's recovered form, the records set aside because
// they repeat a key 1 value, and for each index whether it is kept or built anew.
//
// Rules
//  (0) A live record the program's rule faults is set aside, whatever its key values.
//  (1) Of the other live records that share a key 1 value, the one the key 1 index names is
//      kept when that tree is sound and has an entry of that value naming one of
//      them; otherwise the lowest RecNo. The others are set aside (and freed).
//  (2) An index is kept when its tree is sound and agrees with the data file as it
//      will be (set-aside records freed); a stale in_use mark is then all that
//      changes, so its entries, and the order of equal keys, stay byte for byte. Any
//      other index is rebuilt, a missing one made.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_REPAIR_PLAN_H_
#define LOGBOOK_RECOVERY_REPAIR_PLAN_H_

#include <string>
#include <vector>

#include "recovery/data_rewrite.h"
#include "recovery/data_scan.h"
#include "recovery/folder.h"

namespace logbook {

enum class IndexAction { Keep, ClearInUse, Rebuild, Make };

struct IndexPlan {
  std::string name;
  IndexAction action = IndexAction::Keep;
  std::string reason;  // for Rebuild of a damaged index: what was wrong, as a phrase
};

struct SetAside {
  RecNo rec = 0;
  RecNo kept = 0;      // the record with the same key 1 value that stays; 0 for a fault
  bool named = false;  // kept because the key 1 index names it
  std::string fault;   // what the rule said of the record, "" for a repeated key 1 value
};

struct FilePlan {
  SchemaNames names;
  DataScan scan;
  DataPlan data;
  std::vector<SetAside> set_aside;  // in ascending RecNo
  std::vector<IndexPlan> indexes;   // in KeyNo order

  bool changes() const;
};

// Reads the data file and the indexes of file in folder and decides, rule (when given)
// judging every live record. 0, or -1 with errno when a file cannot be read.
int plan_file(const std::string& folder, FileNo file, FilePlan& plan, const ProgressFn& progress,
              const RecordRule& rule);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_REPAIR_PLAN_H_
