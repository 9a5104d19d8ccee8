// Marking the contacts of the open LOGBOOK that a confirmation report confirms: LoTW's
// report (lotwreport.adi) or another QSL service's or logbook's ADIF download. Each
// record is a confirmation of one QSO; it is matched to a stored contact
// (confirm_match.h, candidates of its call read by key 2), and a match's CFM becomes
// the confirmation's source when that is stronger than what CFM holds (qsl_sources.h).
// Nothing else of a contact changes and no contact is added, so a second run over the
// same report changes nothing.
//
// The source of a record is the one given (--source), else, in a LoTW report (header
// PROGRAMID LoTW), LoTW when its QSL_RCVD (or LOTW_QSL_RCVD) says confirmed, else the
// strongest of QSL_RCVD, LOTW_QSL_RCVD and EQSL_QSL_RCVD that says so; a record with
// none is no confirmation and is left as it is.
//
// Side files, beside the report (else in the log's folder, as the import's):
//   NAME.unmatched.adi   confirmations that match no stored contact, each after why
//   NAME.ambiguous.adi   those that match two equally good ones, after the candidates
// each under the first free name (NAME.unmatched-2.adi, ...) and whole or not at all.
//
// Invariants
//  (1) Every record read is counted once: confirmed now, confirmed already, left as I,
//      unmatched, ambiguous or no confirmation.
//  (2) A stop asked for comes between two records; what was marked stays so.
// Nothing here writes to standard output or standard error.
#ifndef LOGBOOK_LOG_LOG_CONFIRM_H_
#define LOGBOOK_LOG_LOG_CONFIRM_H_

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_reader.h"
#include "log/input_map.h"
#include "log/qsl_sources.h"
#include "log/side_files.h"

namespace logbook {

struct ConfirmOptions {
  long long window = 30 * 60;       // seconds two starts may be apart
  std::optional<QslSource> source;  // the source of every record; nullopt: read it
  std::function<bool()> stop;       // true: stop before the next record; may be empty
  ProgressFn progress;  // ("confirming", bytes read, input size) each 1000 records; may be empty
};

// The side files of a confirmation run.
enum class ConfirmSide { unmatched, ambiguous };
constexpr std::size_t kConfirmSides = 2;

struct ConfirmReport {
  long read = 0;
  long confirmed_now = 0;
  long confirmed_already = 0;  // matched a contact confirmed by this source or a stronger
  long left_ignored = 0;       // matched a contact marked I, left so
  long unmatched = 0;
  long ambiguous = 0;
  long not_confirmations = 0;  // records that say no source confirmed them
  std::size_t problems = 0;    // problems the reader found in the file
  bool lotw = false;           // the file is a LoTW report
  std::string last_qsl;        // its APP_LoTW_LASTQSL, for the next download
  bool stopped = false;
  int error = 0;  // the errno of an input that could not be read
  SidePlace place;
  std::array<SideFileOutcome, kConfirmSides> side_files;
};

// One run over one report, from its start to its finish.
struct ConfirmRun {
  InputMap input;
  AdifScan scan;
  std::array<SideFile, kConfirmSides> sides;
  std::filesystem::path folder;  // where the side files go
  std::filesystem::path input_path;
  std::size_t released_at = 0;  // the input's pages before this were let go of
};

enum class ConfirmStart { started, unreadable, no_side_folder };

// Opens the report at path (given: as the user named it) and starts its side files
// beside it, else in log_folder. Nothing is changed.
[[nodiscard]] ConfirmStart confirm_start(ConfirmRun& run, const std::string& path,
                                         const std::string& given, const std::string& log_folder,
                                         ConfirmReport& report);

// Matches the records of a started run and marks the contacts they confirm, until the
// input ends or options.stop says to stop. Requires: LOGBOOK (FileNo 0) is open for
// writing.
void confirm_records(ConfirmRun& run, const ConfirmOptions& options, ConfirmReport& report);

// Gives each side file that holds records its name (report.side_files).
void confirm_finish(ConfirmRun& run, ConfirmReport& report);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_CONFIRM_H_
