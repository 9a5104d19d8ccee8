/*
 * Turns the records of an ADI or ADX input into stored contacts and sorts those refused, repeated
 * or altered into side files. ImportRun carries the mapped input, the reader in use and the side
 * files from import_start through import_records to import_finish, while ImportReport gathers the
 * counts. import_record decides the fate of a single record but writes to no side file;
 * import_records does that from the RecordFate returned. Reader problems pass through
 * put_problems, before each record is imported and once more at the finish.
 */
#include "log/log_import.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_changes.h"
#include "log/adif_import.h"
#include "log/contact_fields.h"
#include "log/contact_view.h"
#include "log/qso_clash.h"

namespace logbook {
namespace {

// Bytes read between two releases of the input's pages.
constexpr std::size_t kReleaseBytes = std::size_t{1} << 20;

// The engine's message of an error code, else the system's.
std::string refusal_text(int code) {
  const char* message = error_message(code);
  return message != nullptr ? message : std::strerror(code);
}

// Writes the problems the reader of run can hand over, one a line with where each
// starts, and counts them: all in report.problems, those that may have cost records in
// report.doubtful.
void put_problems(SideFile& side, ImportRun& run, ImportReport& report) {
  // Gathered into one text for a single put; side.records counts problems here, not contacts.
  std::string lines;
  for (const AdifProblem& p :
       run.adx ? adx_take_problems(run.adx_scan) : adif_take_problems(run.scan)) {
    lines += "line " + std::to_string(p.line) + ", byte " + std::to_string(p.offset) + ": " +
             p.text + "\n";
    ++side.records;
    ++report.problems;
    report.doubtful += p.may_cost_records ? 1 : 0;
  }
  if (!lines.empty()) side.put(lines);
}

// control.stop may be empty, and calling an empty std::function throws, so it is tested first.
bool stop_asked(const ImportControl& control) {
  return control.stop && control.stop();
}

}  // namespace

ImportStart import_start(ImportRun& run, const std::string& path, const std::string& given,
                         const std::string& log_folder, ImportReport& report) {
  if (!run.input.open(path, log_folder.empty() ? "." : log_folder)) {
    report.error = errno;
    return ImportStart::unreadable;
  }
  const std::string_view bytes = run.input.bytes();
  run.adx = adx_looks_like(bytes) || std::filesystem::path(given).extension() == ".adx";
  if (run.adx) {
    // The whole document is checked before anything is stored, its pages let go of as
    // the check passes them.
    report.not_adx = adx_check(bytes, [&](std::size_t at) { run.input.release_before(at); });
    // The check has gone through the input once; adx_open below starts again from its beginning,
    // so run.released_at stays 0.
    run.input.release_all();
    if (!report.not_adx.empty()) {
      // Only the .adx name brought such an input here, so the message of adx_check gives way to
      // one that says how to have it read as ADI.
      if (!adx_looks_like(bytes)) {
        report.not_adx =
            "it does not start as XML does (<?xml or <ADX>); an ADI file is read as one when "
            "named .adi";
      }
      return ImportStart::not_adx;
    }
  }
  // Comes after the ADX check, so a refused document starts no side files.
  if (!side_files_start(run.sides, path, run.input.regular(), given, log_folder, report.place)) {
    return ImportStart::no_side_folder;
  }
  if (run.adx) {
    run.adx_scan = adx_open(bytes);
  } else {
    run.scan = adif_open(bytes);
  }
  return ImportStart::started;
}

void import_records(ImportRun& run, const ImportControl& control, ImportReport& report) {
  const auto total = static_cast<long>(run.input.bytes().size());
  AdifRecord record;
  for (;;) {
    if (stop_asked(control)) {
      report.stopped = true;
      break;
    }
    if (!(run.adx ? adx_next(run.adx_scan, record) : adif_next(run.scan, record))) break;
    ++report.read;
    if (report.read % 1000 == 0 && control.progress) {
      control.progress("importing", static_cast<long>(run.adx ? run.adx_scan.pos : run.scan.pos),
                       total);
    }
    // Pages go in steps of at least 1 MiB: with released_at 0, a record at offset 1,050,000
    // releases what lies before it, and the next release waits for a record at offset 2,098,576 or
    // beyond.
    if (record.offset >= run.released_at + kReleaseBytes) {
      run.input.release_before(record.offset);
      run.released_at = record.offset;
    }
    put_problems(run.sides[SideKind::problems], run, report);
    const RecordFate fate = import_record(record, control.fill, report);
    if (!fate.why.empty()) run.sides[fate.side].add(record, fate.why);
  }
}

void import_finish(ImportRun& run, const ImportControl& control, ImportReport& report) {
  // A scan stopped early may still wait for a count: the problems go as they are.
  run.scan.cuts.clear();
  // Must precede the loop below, which finishes the problems file along with the others.
  put_problems(run.sides[SideKind::problems], run, report);
  for (std::size_t kind = 0; kind < kSideKinds; ++kind) {
    report.side_files[kind] = side_file_finish(run.sides, static_cast<SideKind>(kind));
  }
  report.stopped = report.stopped || stop_asked(control);
}

RecordFate import_record(const AdifRecord& record, const std::function<void(char*)>& fill,
                         ImportReport& report) {
  RecordFate fate;
  const auto refuse = [&](const std::string& kind, const std::string& why) {
    ++report.rejected;
    ++report.reasons[kind];
    fate.why = {"Rejected: " + why};
    return fate;
  };
  ImportedContact c = adif_contact(record);
  // Filled before find_clash, so that the comparison sees the completed contact; one already
  // rejected is not filled.
  if (fill && c.rejected.empty()) fill(c.record.data());
  report.unknown += c.unknown;
  if (!c.rejected.empty()) return refuse(c.rejected_kind, c.rejected);
  const Clash clash = find_clash(c.record.data(), nullptr);
  if (clash.kind == ClashKind::same_qso) {
    ++report.duplicates;
    fate.end = RecordEnd::duplicate;
    fate.side = SideKind::duplicates;
    fate.why = {"Duplicate: the same QSO as " + qso_named(clash.stored.data())};
    fate.contact = clash.stored;
    return fate;
  }
  if (clash.kind == ClashKind::same_key) {
    // Changes the start inside c.record, so contact_view below reads the new date and time. A
    // start of 23:59:59 can only move past midnight, which is why QSO_DATE gets a reason as well
    // as TIME_ON.
    if (!move_to_free_second(c.record.data(), nullptr)) {
      return refuse("TIME_ON taken",
                    "a contact with the same date, time and call is stored, and no later "
                    "second is free");
    }
    const std::string where = band_and_mode(clash.stored.data());
    const ContactView v = contact_view(c.record.data());
    c.reasons["TIME_ON"] = "moved: a contact with the same date, time and call is stored " +
                           (where.empty() ? "with no band or mode" : "on " + where) +
                           "; this one is stored at " + v.date + " " + v.time;
    c.reasons["QSO_DATE"] = "moved on to " + v.date + " with TIME_ON";
  }
  if (record_add(kLogbook, c.record.data()) != 0) {
    // errno is kept at once, since building the strings below could change it.
    const int code = errno;
    return refuse("not stored", "the log refused it: " + refusal_text(code));
  }
  ++report.stored;
  fate.end = RecordEnd::stored;
  fate.side = SideKind::changed;
  fate.contact = std::move(c.record);
  // A record with two changed fields adds one to each field's count and two lines to fate.why, but
  // only one to with_change.
  for (const AdifChange& change : adif_changes(record, fate.contact.data(), c.reasons)) {
    ++report.changed_fields[change.field];
    fate.why.push_back("Changed: " + change.line);
  }
  if (!fate.why.empty()) ++report.with_change;
  return fate;
}

}  // namespace logbook
