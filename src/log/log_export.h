// Exporting the open LOGBOOK as ADIF (ADI, or ADX): the header this program writes, then every
// contact in calendar order (log_walk.h) within the days asked for, each as
// adif_export.h maps it, handed to the caller's writer piece by piece. An export of the
// whole log counts the records of the data file too, so that one the index does not
// reach shows.
//
// Invariants
//  (1) Each contact is handed over whole, in one piece; nothing is handed over after a
//      piece the writer refused, or once a stop was asked for.
//  (2) Nothing is written to the log; the cursors of key 1 and the current record move.
// Requires: LOGBOOK (FileNo 0) is open. Nothing here writes to standard output or
// standard error.
#ifndef LOGBOOK_LOG_LOG_EXPORT_H_
#define LOGBOOK_LOG_LOG_EXPORT_H_

#include <chrono>
#include <functional>
#include <string>

#include "log/adif_export.h"

namespace logbook {

// What an export asks of its caller.
struct ExportControl {
  std::function<bool(const std::string&)> put;  // writes a piece; false once writing failed
  std::function<bool()> stop;                   // true: stop before the next contact; may be empty
};

// What an export did.
struct ExportReport {
  long contacts = 0;    // contacts handed over
  long stored = 0;      // the data file's records for a whole export walked to its end,
                        // else contacts: the two differ only when the index misses some
  long undated = 0;     // contacts among them whose DT is no date (handed over last)
  bool written = true;  // every piece was taken by put
};

// Exports the contacts from the DT value from to the DT value to (either "" for no
// bound; from not after to), the header stamped created, in form (ADI or ADX; an ADX
// document is closed after the last contact, unless a piece was refused or a stop asked).
[[nodiscard]] ExportReport log_export(const std::string& from, const std::string& to,
                                      std::chrono::system_clock::time_point created,
                                      const ExportControl& control, AdifForm form = AdifForm::adi);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_EXPORT_H_
