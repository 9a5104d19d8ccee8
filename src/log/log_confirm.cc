/*
 * Marks logged contacts as confirmed from the records of an ADIF report, and sets aside in two
 * side files the records that fit no contact or several equally well. confirm_start opens the
 * input, finds a folder that takes both side files and reads the report's header; confirm_records
 * then handles one record at a time; confirm_finish completes the side files. They must run in
 * that order on the same ConfirmRun and ConfirmReport, which carry the scan, the side files and
 * the counts between them. For each record the source is settled first, then the QSO it names,
 * then the candidates from the log, and last the match.
 */
#include "log/log_confirm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <logbook/logbook.h>

#include "log/adif_export.h"
#include "log/bands.h"
#include "log/confirm_match.h"
#include "log/contact_fields.h"
#include "log/contact_rules.h"
#include "log/log_walk.h"
#include "log/modes.h"
#include "log/qso_clash.h"
#include "log/text.h"

namespace logbook {
namespace {

// Bytes read between two releases of the input's pages.
constexpr std::size_t kReleaseBytes = std::size_t{1} << 20;

// Both arrays are indexed by the same number as run.sides, which confirm_one takes from
// ConfirmSide, so their order must follow that enum.
constexpr std::array<const char*, kConfirmSides> kSuffixes = {".unmatched", ".ambiguous"};
constexpr std::array<const char*, kConfirmSides> kTitles = {
    " that match no contact in the log", " that match two contacts in the log equally well"};

// Uses run.folder, which must be set before. For an input lotw.adi the unmatched side is
// lotw.unmatched.adi, and with n = 2 lotw.unmatched-2.adi; stem drops only the last extension.
std::string side_name(const ConfirmRun& run, std::size_t kind, int n) {
  std::string name = (run.folder / run.input_path.stem()).string() + kSuffixes[kind];
  if (n > 1) name += "-" + std::to_string(n);
  return name + ".adi";
}

// Starts both side files in folder; false (the reason in why, none left started) when
// the folder cannot take one.
bool start_in(ConfirmRun& run, const std::filesystem::path& folder, std::string& why) {
  run.folder = folder;
  for (std::size_t kind = 0; kind < kConfirmSides; ++kind) {
    if (!run.sides[kind].file.open(side_name(run, kind, 1))) {
      // The reason is taken before abandon, which may change errno. Both files are given up even
      // if only the second failed, so that the two always share one folder.
      why = std::strerror(errno);
      for (SideFile& s : run.sides) s.file.abandon();
      return false;
    }
  }
  return true;
}

// A field that is absent and one that holds only blanks both give "", so callers treat them alike.
std::string value_of(const AdifRecord& record, const char* key) {
  const AdifField* f = adif_find(record.fields, key);
  return f == nullptr ? "" : std::string(trim(f->value, " \t\r\n"));
}

// HHMM or HHMMSS as TIME_ON gives it, as TIME holds it (HH:MM:SS), read as import reads it.
Checked start_time(const std::string& t) {
  if (t.size() != 4 && t.size() != 6) return {"", "TIME_ON " + t + " is neither HHMM nor HHMMSS"};
  return field_row(ContactField::time).from_adif(t);
}

// The source record confirms by (see the header), or nullopt.
std::optional<QslSource> record_source(const AdifRecord& record, const ConfirmOptions& options,
                                       bool lotw) {
  // A source given in the options settles it without a look at the record's own QSL fields.
  if (options.source) return options.source;
  if (lotw) {
    const bool yes = adif_says_confirmed(value_of(record, "QSL_RCVD")) ||
                     adif_says_confirmed(value_of(record, "LOTW_QSL_RCVD"));
    return yes ? std::optional(QslSource::lotw) : std::nullopt;
  }
  // The order of kQslSources decides when a record is confirmed by several sources: the first row
  // wins.
  for (const QslSourceRow& row : kQslSources) {
    if (adif_says_confirmed(value_of(record, row.adif))) return row.source;
  }
  return std::nullopt;
}

// The QSO a confirmation names, or why it names none.
struct Named {
  QsoPoint qso;
  std::string error;
  std::string when;  // its start as messages show it
};

Named named_qso(const AdifRecord& record) {
  Named n;
  // Keeps the first error only, so a record lacking both CALL and BAND is reported for CALL. An
  // empty value is called missing whatever the check said: without TIME_ON, start_time complains
  // of the length, but the message is "TIME_ON is missing".
  const auto need = [&](const Checked& c, const char* field) {
    if (!c.ok() && n.error.empty()) {
      const std::string v = value_of(record, field);
      n.error =
          v.empty() ? std::string(field) + " is missing" : std::string(field) + ": " + c.error;
    }
    return c.text;
  };
  n.qso.call = need(call_sign_text(value_of(record, "CALL")), "CALL");
  const std::string dt = need(adif_date_text(value_of(record, "QSO_DATE")), "QSO_DATE");
  const std::string time = need(start_time(value_of(record, "TIME_ON")), "TIME_ON");
  n.qso.band = need(band_text(value_of(record, "BAND")), "BAND");
  // The date and time are usable only if all checks passed, so the start is worked out after this.
  if (!n.error.empty()) return n;
  n.qso.start = stored_start(dt, time).value_or(0);
  n.when = dt_date(dt) + " " + time;
  const std::string mode = value_of(record, "MODE");
  const std::string submode = value_of(record, "SUBMODE");
  // An unknown mode is no error: mode and group stay empty, and the group may still come from the
  // steps below.
  if (const Checked m = mode_text(mode, submode); m.ok()) {
    n.qso.mode = m.text;
    n.qso.group = mode_group(m.text);
  }
  // A report may give the group as the mode (PHONE, DATA; CW is a mode of its own).
  if (!n.qso.group && submode.empty() && mode_group_named(mode)) {
    n.qso.mode.clear();
    n.qso.group = mode_group_named(mode);
  }
  // Comes last, so that a group named here replaces the one derived from MODE, while the mode
  // itself stays.
  if (const auto group = mode_group_named(value_of(record, "APP_LOTW_MODEGROUP"))) {
    n.qso.group = group;
  }
  return n;
}

// The two vectors run in parallel: points[i] is what matching sees of the contact whose bytes are
// records[i]. An index from match_confirmation is used on both, so they must grow together.
struct Candidates {
  std::vector<QsoPoint> points;
  std::vector<std::vector<char>> records;
};

// The stored contacts of the confirmation's call that may be the QSO it names, in the
// order of key 2; the cheap tests first, as a call may have many contacts.
Candidates candidates_of(const QsoPoint& confirmation, long long window) {
  Candidates c;
  const std::string key = key_bound(2, confirmation.call, ' ');
  std::string next = key;  // the least key after it
  ++next.back();
  walk_key(2, key, next, false, [&](const char* r) {
    QsoPoint p;
    p.band = contact_field(r, ContactField::band);
    // Each way out returns true, so that a contact that does not fit is passed over without ending
    // the walk.
    if (p.band != confirmation.band) return true;
    const std::optional<long long> start =
        stored_start(contact_field(r, ContactField::date), contact_field(r, ContactField::time));
    // The limit itself counts as inside: with a window of 1800 seconds, a contact 1800 seconds
    // away stays and one 1801 away is dropped, whether earlier or later. A contact whose start
    // cannot be read is dropped too.
    if (!start || std::llabs(*start - confirmation.start) > window) return true;
    p.start = *start;
    p.call = contact_field(r, ContactField::call);
    p.mode = contact_field(r, ContactField::mode);
    p.group = mode_group(p.mode);
    if (!may_confirm(confirmation, p, window)) return true;
    c.points.push_back(std::move(p));
    // The whole record is copied, since mark and the messages need it after the walk is over.
    c.records.emplace_back(r, r + record_size(kLogbook));
    return true;
  });
  return c;
}

// Sets CFM of the stored contact record to cfm; false when the log refused it.
bool mark(const std::vector<char>& record, char cfm) {
  // The copy from the walk serves only to build key 1. The record is then read again from the log
  // and CFM set in that, so that the update writes back the other fields as they now stand.
  char key[kKeyBufferSize];
  static_cast<void>(record_key(kLogbook, 1, record.data(), key));
  std::vector<char> stored(record.size());
  if (record_find(kLogbook, 1, key, stored.data()) != 0) return false;
  if (!contact_put(stored.data(), ContactField::qsl, std::string(1, cfm))) return false;
  return record_update(kLogbook, stored.data()) == 0;
}

std::string group_words(const QsoPoint& q) {
  return q.group ? std::string(" of the ") + mode_group_name(*q.group) + " group" : "";
}

// What becomes of one record: counted in report, set aside in run's side files.
void confirm_one(ConfirmRun& run, const AdifRecord& record, const ConfirmOptions& options,
                 ConfirmReport& report) {
  // Settled before the QSO is looked at, so a record that confirms nothing is only counted, even
  // if its call or date is malformed.
  const std::optional<QslSource> source = record_source(record, options, report.lotw);
  if (!source) {
    ++report.not_confirmations;
    return;
  }
  const auto set_aside = [&](ConfirmSide side, std::vector<std::string> why) {
    ++(side == ConfirmSide::unmatched ? report.unmatched : report.ambiguous);
    run.sides[static_cast<std::size_t>(side)].add(record, why);
  };
  const Named named = named_qso(record);
  if (!named.error.empty()) {
    set_aside(ConfirmSide::unmatched, {"Unmatched: " + named.error});
    return;
  }
  const Candidates c = candidates_of(named.qso, options.window);
  const ConfirmMatch match = match_confirmation(named.qso, c.points, options.window);
  if (match.kind == MatchKind::none) {
    // band_adif may give no name for a band; the message then shows the band as the log holds it.
    const char* band = band_adif(named.qso.band);
    set_aside(ConfirmSide::unmatched,
              {"Unmatched: no contact with " + named.qso.call + " on " +
               (band != nullptr ? band : named.qso.band) + group_words(named.qso) + " within " +
               std::to_string(options.window / 60) + " minutes of " + named.when});
    return;
  }
  if (match.kind == MatchKind::ambiguous) {
    std::vector<std::size_t> tied = match.tied;
    // Sorts indexes, not contacts, so that the message lists the tied contacts by their start,
    // earliest first.
    std::sort(tied.begin(), tied.end(),
              [&](std::size_t a, std::size_t b) { return c.points[a].start < c.points[b].start; });
    std::string line = "Ambiguous: as good as each other:";
    for (std::size_t i = 0; i < tied.size(); ++i) {
      line += (i == 0 ? " " : "; ") + qso_named(c.records[tied[i]].data());
    }
    set_aside(ConfirmSide::ambiguous, {line});
    return;
  }
  const std::vector<char>& stored = c.records[match.chosen];
  const std::string cfm = contact_field(stored.data(), ContactField::qsl);
  // Tested first, so that a contact marked "I" keeps its mark whatever the source. Of the
  // remaining records, those the log refuses go to the unmatched side, so none drops out of the
  // report.
  if (cfm == "I") {
    ++report.left_ignored;
  } else if (!confirmation_replaces(cfm, *source)) {
    ++report.confirmed_already;
  } else if (mark(stored, qsl_source_row(*source).cfm)) {
    ++report.confirmed_now;
  } else {
    set_aside(ConfirmSide::unmatched,
              {"Unmatched: the log refused the change of " + qso_named(stored.data())});
  }
}

bool stop_asked(const ConfirmOptions& options) {
  return options.stop && options.stop();
}

}  // namespace

ConfirmStart confirm_start(ConfirmRun& run, const std::string& path, const std::string& given,
                           const std::string& log_folder, ConfirmReport& report) {
  if (!run.input.open(path, log_folder.empty() ? "." : log_folder)) {
    report.error = errno;
    return ConfirmStart::unreadable;
  }
  run.input_path = path;
  SidePlace& place = report.place;
  // Empty for a bare file name such as lotw.adi; the side files then get relative names and land
  // in the current folder.
  const std::filesystem::path beside = run.input_path.parent_path();
  const bool regular = run.input.regular();
  // Set ahead of the attempt, and replaced by start_in's reason if that fails. It means something
  // only when place.in_log_folder is set.
  place.beside_why = regular && system_folder(beside) ? "a system folder" : "not a regular file";
  if (!regular || system_folder(beside) || !start_in(run, beside, place.beside_why)) {
    place.in_log_folder = true;
    // The last resort; without a log folder log_why stays as it was.
    if (log_folder.empty() || !start_in(run, log_folder, place.log_why)) {
      return ConfirmStart::no_side_folder;
    }
  }
  place.folder = run.folder.string();
  for (std::size_t kind = 0; kind < kConfirmSides; ++kind) {
    std::string header;
    adif_append_header(header, "Records of " + given + kTitles[kind], "");
    run.sides[kind].put(header);
  }
  // The scan is given a view of the mapped bytes, so run.input must stay open while records are
  // read.
  run.scan = adif_open(run.input.bytes());
  const std::vector<AdifField>& header = run.scan.header.fields;
  const AdifField* program = adif_find(header, "PROGRAMID");
  // Decides how record_source reads each record: by the two LoTW fields alone, or by the table of
  // sources.
  report.lotw = program != nullptr && same_ignoring_case(trim(program->value, " "), "LoTW");
  if (const AdifField* last = adif_find(header, "APP_LOTW_LASTQSL")) {
    report.last_qsl = std::string(trim(last->value, " \t\r\n"));
  }
  return ConfirmStart::started;
}

void confirm_records(ConfirmRun& run, const ConfirmOptions& options, ConfirmReport& report) {
  AdifRecord record;
  for (;;) {
    // Asked between records, so a stop does not leave one half handled; contacts marked up to then
    // stay marked.
    if (stop_asked(options)) {
      report.stopped = true;
      break;
    }
    if (!adif_next(run.scan, record)) break;
    ++report.read;
    if (report.read % 1000 == 0 && options.progress) {
      options.progress("confirming", static_cast<long>(run.scan.pos),
                       static_cast<long>(run.input.bytes().size()));
    }
    // Pages are released in steps of at least 1 MiB, to spare a system call for each record, and
    // only up to the start of the current record, which is still to be used.
    if (record.offset >= run.released_at + kReleaseBytes) {
      run.input.release_before(record.offset);
      run.released_at = record.offset;
    }
    confirm_one(run, record, options, report);
    report.problems += adif_take_problems(run.scan).size();
  }
}

void confirm_finish(ConfirmRun& run, ConfirmReport& report) {
  run.scan.cuts.clear();
  // Picks up what the scan noted after the last record: confirm_records leaves its loop before
  // taking the problems when adif_next finds no more.
  report.problems += adif_take_problems(run.scan).size();
  for (std::size_t kind = 0; kind < kConfirmSides; ++kind) {
    report.side_files[kind] =
        side_file_finish(run.sides[kind], [&](int n) { return side_name(run, kind, n); });
  }
}

}  // namespace logbook
