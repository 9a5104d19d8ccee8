// Importing an ADIF file into the open LOGBOOK, with a report of what became of each
// record, for a command to show. The file is ADX, the XML form (adx_reader.h), when its
// content says so (adx_looks_like) or its name ends in .adx, else ADI; both give their
// records to the same rules, and the side files are ADI either way. An ADX document is
// read whole once before anything is stored: one that is not ADX (malformed, another
// root, a DTD) is refused and nothing is stored.
//
// A record without a usable call, date or start time is not stored: it goes, with the
// reason, to the rejected side file (side_files.h). A record that is the same QSO as a
// stored contact (same_qso.h; an earlier record of the file included) is a duplicate,
// not stored again: it goes, with the stored contact it matches, to the duplicates file.
// Another QSO with the date, start time and call of a stored contact is stored with its
// start moved on to the first free second (qso_clash.h), and noted as changed; a record
// stored with a value dropped or changed goes, with what was changed, to the changed
// file. What the reader finds wrong in the file goes to the problems file as it is met.
//
// An import runs in three steps, so that the caller opens and closes the log between
// them: import_start reads the input and settles where the side files go before
// anything is stored; import_records stores the records; import_finish, after the log is
// closed, gives the side files their names. The input is mapped (a pipe is copied to an
// unnamed file first) and its pages let go of as it is read, so that memory follows the
// block cache, not the input.
//
// Invariants
//  (1) Every record read is counted once: stored, a duplicate or rejected.
//  (2) A stop asked for comes between two records: the record begun is finished, the
//      rest is left unread, and what was stored and set aside stays so.
// Nothing here writes to standard output or standard error.
#ifndef LOGBOOK_LOG_LOG_IMPORT_H_
#define LOGBOOK_LOG_LOG_IMPORT_H_

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_reader.h"
#include "log/adx_reader.h"
#include "log/input_map.h"
#include "log/side_files.h"

namespace logbook {

// What an import asks of its caller while it stores.
struct ImportControl {
  ProgressFn progress;              // ("importing", bytes read, input size), each 1000 records
  std::function<bool()> stop;       // true: stop before the next record; may be empty
  std::function<void(char*)> fill;  // completes each contact taken (a LOGBOOK record)
                                    // before it is compared and stored; may be empty
};

// What an import did, filled step by step.
struct ImportReport {
  long read = 0;                               // records read
  long stored = 0;                             // of them stored
  long with_change = 0;                        // of those stored with a value changed or left out
  std::map<std::string, long> changed_fields;  // per ADIF field, the stored records it changed in
  long duplicates = 0;                         // records that are a stored contact's QSO
  long rejected = 0;                           // records not stored
  std::map<std::string, long> reasons;         // per reason in short ("CALL missing"), rejected
  long unknown = 0;                            // fields the log does not hold, left aside
  std::size_t problems = 0;                    // problems of the file
  std::size_t doubtful = 0;                    // of them those that may have cost records
  bool stopped = false;                        // a stop was asked for before the end
  int error = 0;                               // the errno of an input that could not be read
  std::string not_adx;                         // why an input taken for ADX is none
  SidePlace place;                             // where the side files went
  std::array<SideFileOutcome, kSideKinds> side_files;  // per SideKind, after import_finish
};

// One import from its start to its finish: what the steps hand on to each other. A
// caller only holds it; its end drops every side file not finished.
struct ImportRun {
  InputMap input;
  SideFiles sides;
  AdifScan scan;
  std::size_t released_at = 0;  // the input's pages before this were let go of
  bool adx = false;             // the input is ADX, read by adx rather than scan
  AdxScan adx_scan;
};

enum class ImportStart {
  started,         // the side files are started; the records may be stored
  unreadable,      // the input cannot be read (report.error)
  no_side_folder,  // neither beside the input nor in log_folder can side files go
  not_adx,         // the input is taken for ADX and is none (report.not_adx says why)
};

// Opens the input at path (given: its name as the user gave it) and starts its side
// files (side_files.h), log_folder being the log's folder ("" when not known) and the
// folder for a copy of an input that is no regular file. Nothing is stored.
[[nodiscard]] ImportStart import_start(ImportRun& run, const std::string& path,
                                       const std::string& given, const std::string& log_folder,
                                       ImportReport& report);

// Stores the records of a started import, until the input ends or control.stop says to
// stop. Requires: LOGBOOK (FileNo 0) is open; control.fill may ask what else is open.
void import_records(ImportRun& run, const ImportControl& control, ImportReport& report);

// Writes the problems still waiting, and gives each side file that holds records its
// name (report.side_files); stopped is set too when control.stop says so by now.
void import_finish(ImportRun& run, const ImportControl& control, ImportReport& report);

// What became of one record read, for a caller that keeps side files of its own.
enum class RecordEnd { stored, duplicate, rejected };
struct RecordFate {
  RecordEnd end = RecordEnd::rejected;
  // The side file the record goes to (rejected, duplicates, or changed for a record
  // stored with a change) with the lines before it there; why is empty for a record
  // stored as read, which goes to none.
  SideKind side = SideKind::rejected;
  std::vector<std::string> why;
  std::vector<char> contact;  // the contact stored, or the stored one it is the same QSO as
};

// Stores the contact of record by the rules above, or not, and counts it in report as
// import_records does (all but read). import_records stores each record so.
// Requires: LOGBOOK is open; fill (may be empty) as ImportControl::fill.
[[nodiscard]] RecordFate import_record(const AdifRecord& record,
                                       const std::function<void(char*)>& fill,
                                       ImportReport& report);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_IMPORT_H_
