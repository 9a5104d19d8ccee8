// `logbook import FILE`: stores the contacts of an ADIF (ADI) file. A record without a
// usable call, date or start time is not stored: it goes, with the reason, to
// NAME.rejected.adi beside FILE; a record that is the same QSO as a stored contact
// (same_qso.h; an earlier record of the file included) is a duplicate, not stored
// again: it goes, with the stored contact it matches, to NAME.duplicates.adi; a record
// stored with a value dropped or changed goes, with what was changed, to
// NAME.changed.adi. Another QSO with the date, start time and call of a stored contact
// is stored with its start moved on to the first free second, and noted as changed.
// NAME.problems.txt lists what in the file a reader of the ADIF standard would call
// wrong, one a line with its line and byte offset. No side file writes over an earlier
// one (NAME.rejected-2.adi, ...), none is made when it would be empty, and each appears
// whole or not at all (whole_file.h). Where they go is settled before anything is
// stored: beside FILE when it is a regular file outside /dev and /proc and its folder
// takes them, else in the log's folder (named after FILE's base name: /dev/stdin gives
// stdin.rejected.adi), and when neither takes them nothing is stored (exit 1). They are
// written as the import goes, and FILE is mapped (a pipe is copied to an unnamed file
// first), so that memory follows the block cache, not the input. SIGINT, SIGTERM and
// SIGHUP (and SIGXFSZ, stop_signals.h) stop the import between two records and close
// the log; the command's StopSignals keeps them caught until the last side file has its
// name and the summary is out. A problem of the file that may
// have cost records (adif_reader.h) makes the import fail (exit 1) after storing what it
// read.
//
// Output (standard output), one line each:
//   Read: N records from FILE
//   Stored: S (C of them with a change: FIELD n, ...)
//   Duplicates: D
//   Rejected: R (REASON n, ...)
//   Left aside: U fields the log does not hold; P problems in the file
//   Records may be missing: N of the problems may have cost records; ...  (when any)
//   Side files in the log's folder DIR, as they cannot go beside FILE (WHY)
//                                            (when so, and any side file was made)
//   Rejected records: PATH / Changed records: PATH / Duplicate records: PATH /
//   Problems: PATH                                      (each when made)
//   Stopped by a signal after N records.                (when stopped)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "console/console.h"
#include "log/adif_changes.h"
#include "log/adif_import.h"
#include "log/adif_reader.h"
#include "log/adif_writer.h"
#include "log/contact_view.h"
#include "log/input_map.h"
#include "log/qso_clash.h"
#include "log/whole_file.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/progress.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

// The engine's message of an error code, else the system's.
std::string refusal_text(int code) {
  if (code >= 1 && code <= static_cast<int>(error_messages.size())) {
    return error_messages[static_cast<std::size_t>(code - 1)];
  }
  return std::strerror(code);
}

// "n a, m b" of counts by name.
std::string counts_text(const std::map<std::string, long>& counts) {
  std::string text;
  for (const auto& [name, n] : counts) {
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(n);
  }
  return text;
}

// A side file, written as the import goes: the header when opened, then each record set
// aside with the lines that say why before it; given its name only at the end.
struct SideFile {
  const char* suffix;     // ".rejected", ...
  const char* extension;  // ".adi" or ".txt"
  WholeFile file;
  long records = 0;
  bool failed = false;  // a write failed (errno in error)
  int error = 0;

  void put(std::string_view bytes) {
    if (!failed && !file.write(bytes)) {
      failed = true;
      error = errno;
    }
  }
  // Each line of why goes before the record, with every '<' in it written as '(' and
  // every control byte as a space, so that no reader takes a tag from it and the file
  // reads back as the records alone.
  void add(const AdifRecord& record, const std::vector<std::string>& why) {
    std::string text;
    for (const std::string& line : why) {
      for (const char ch : line) {
        text += ch == '<' ? '(' : static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
      }
      text += '\n';
    }
    static_cast<void>(adif_write_record(text, record.fields));
    put(text);
    ++records;
  }
};

// NAME<suffix><extension> in folder, NAME being the base name of input, and
// NAME<suffix>-2<extension>, ... for n > 1.
std::string side_name(const std::filesystem::path& folder, const std::filesystem::path& input,
                      const SideFile& side, int n) {
  return (folder / input.stem()).string() + side.suffix + (n == 1 ? "" : "-" + std::to_string(n)) +
         side.extension;
}

// Starts every side file in folder; false (the reason in why, none left started) when
// the folder cannot take one.
bool start_side_files(std::vector<SideFile*>& sides, const std::filesystem::path& folder,
                      const std::filesystem::path& input, std::string& why) {
  for (SideFile* side : sides) {
    if (!side->file.open(side_name(folder, input, *side, 1))) {
      why = std::strerror(errno);
      for (SideFile* s : sides) s->file.abandon();
      return false;
    }
  }
  return true;
}

// Gives side its name (the first free of NAME<suffix>.EXT, -2, ...) when it holds
// records, else drops it; the path, or "" when there was nothing or it failed (a
// message on standard error, failed set).
std::string finish_side_file(SideFile& side, const std::filesystem::path& folder,
                             const std::filesystem::path& input, bool& failed) {
  if (side.records == 0) {
    side.file.abandon();
    return "";
  }
  std::string path;
  if (!side.failed && side.file.finish_first_free(
                          [&](int n) { return side_name(folder, input, side, n); }, 999, path)) {
    return path;
  }
  const int code = side.failed ? side.error : errno;
  side.file.abandon();
  std::fprintf(stderr, "logbook: cannot write %s: %s\n", side_name(folder, input, side, 1).c_str(),
               std::strerror(code));
  failed = true;
  return "";
}

// The header of a side file of ADIF records.
std::string side_header(const std::string& title) {
  std::string text;
  AdifHeaderOut header;
  header.text = title;
  header.program_id = "LOGBOOK";
  header.program_version = LOGBOOK_VERSION;
  adif_write_header(text, header);
  return text;
}

// Writes the problems scan can hand over, one a line with where each starts, and counts
// them: all in count, those that may have cost records in doubtful.
void put_problems(SideFile& side, AdifScan& scan, std::size_t& count, std::size_t& doubtful) {
  std::string lines;
  for (const AdifProblem& p : adif_take_problems(scan)) {
    lines += "line " + std::to_string(p.line) + ", byte " + std::to_string(p.offset) + ": " +
             p.text + "\n";
    ++side.records;
    ++count;
    doubtful += p.may_cost_records ? 1 : 0;
  }
  if (!lines.empty()) side.put(lines);
}

// True for /dev and /proc and the folders in them, which name open files
// (/dev/stdin, /dev/fd/N, /proc/self/fd/N) and are no place for side files.
bool system_folder(const std::filesystem::path& folder) {
  const std::string f = folder.string() + "/";
  return f.rfind("/dev/", 0) == 0 || f.rfind("/proc/", 0) == 0;
}

// Bytes read between two releases of the input's pages.
constexpr std::size_t kReleaseBytes = std::size_t{1} << 20;

int run_import(const FileArgument& argument) {
  const std::string& file = argument.given;
  std::error_code error;
  const std::filesystem::path log_folder = std::filesystem::current_path(error);
  InputMap input_map;
  if (!input_map.open(argument.absolute, log_folder.empty() ? "." : log_folder.string())) {
    std::fprintf(stderr, "logbook: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  const std::filesystem::path input(argument.absolute);
  SideFile rejected{".rejected", ".adi", {}, 0, false, 0};
  SideFile changed{".changed", ".adi", {}, 0, false, 0};
  SideFile duplicates{".duplicates", ".adi", {}, 0, false, 0};
  SideFile problems{".problems", ".txt", {}, 0, false, 0};
  std::vector<SideFile*> sides{&rejected, &changed, &duplicates, &problems};
  // Where the side files go is settled before anything is stored.
  std::filesystem::path folder = input.parent_path();
  std::string beside_why = "not a regular file";
  if (input_map.regular() && system_folder(folder)) beside_why = "a system folder";
  std::string note;
  if (!input_map.regular() || system_folder(folder) ||
      !start_side_files(sides, folder, input, beside_why)) {
    std::string log_why;
    folder = log_folder;
    if (log_folder.empty() || !start_side_files(sides, folder, input, log_why)) {
      std::fprintf(stderr,
                   "logbook: cannot write the side files of %s beside it (%s) nor in the log's "
                   "folder (%s); nothing stored. Import a copy of the file from a folder you "
                   "may write to.\n",
                   file.c_str(), beside_why.c_str(), log_why.empty() ? "unknown" : log_why.c_str());
      return kExitFailed;
    }
    note = "Side files in the log's folder " + folder.string() + ", as they cannot go beside " +
           file + " (" + beside_why + ")\n";
  }
  rejected.put(side_header("Records of " + file + " that logbook could not store"));
  changed.put(side_header("Records of " + file + " that logbook stored with a change"));
  duplicates.put(
      side_header("Records of " + file + " that are the same QSO as a contact in the log"));
  problems.put("Problems logbook found in " + file +
               ", one a line: where each starts, what it is, and what was done with it\n");

  const std::string_view text = input_map.bytes();
  AdifScan scan = adif_open(text);
  if (!open_log()) return kExitFailed;
  const bool prefixes = open_prefix_tables();

  long stored = 0;
  long with_change = 0;
  long unknown = 0;
  long done = 0;
  std::size_t problem_count = 0;
  std::size_t doubtful = 0;
  std::size_t released_at = 0;
  std::map<std::string, long> changed_fields;
  std::map<std::string, long> reasons;
  {
    ProgressBar bar;
    const ProgressFn progress = bar.callback();
    const auto total = static_cast<long>(text.size());
    AdifRecord record;
    while (!stop_requested() && adif_next(scan, record)) {
      ++done;
      if (done % 1000 == 0 && progress) progress("importing", static_cast<long>(scan.pos), total);
      if (record.offset >= released_at + kReleaseBytes) {
        input_map.release_before(record.offset);
        released_at = record.offset;
      }
      put_problems(problems, scan, problem_count, doubtful);
      ImportedContact c = adif_contact(record);
      if (prefixes && c.rejected.empty()) fill_from_prefixes(c.record.data(), true);
      unknown += c.unknown;
      if (!c.rejected.empty()) {
        ++reasons[c.rejected_kind];
        rejected.add(record, {"Rejected: " + c.rejected});
        continue;
      }
      const Clash clash = find_clash(c.record.data(), nullptr);
      if (clash.kind == ClashKind::same_qso) {
        duplicates.add(record, {"Duplicate: the same QSO as " + qso_named(clash.stored.data())});
        continue;
      }
      if (clash.kind == ClashKind::same_key) {
        if (!move_to_free_second(c.record.data(), nullptr)) {
          ++reasons["TIME_ON taken"];
          rejected.add(record, {"Rejected: a contact with the same date, time and call is "
                                "stored, and no later second is free"});
          continue;
        }
        const std::string where = band_and_mode(clash.stored.data());
        const ContactView v = contact_view(c.record.data());
        c.reasons["TIME_ON"] = "moved: a contact with the same date, time and call is stored " +
                               (where.empty() ? "with no band or mode" : "on " + where) +
                               "; this one is stored at " + v.date + " " + v.time;
        c.reasons["QSO_DATE"] = "moved on to " + v.date + " with TIME_ON";
      }
      if (record_add(kLogbook, c.record.data()) != 0) {
        const int code = errno;
        ++reasons["not stored"];
        rejected.add(record, {"Rejected: the log refused it: " + refusal_text(code)});
        continue;
      }
      ++stored;
      const std::vector<AdifChange> changes = adif_changes(record, c.record.data(), c.reasons);
      if (!changes.empty()) {
        ++with_change;
        std::vector<std::string> why;
        for (const AdifChange& change : changes) {
          ++changed_fields[change.field];
          why.push_back("Changed: " + change.line);
        }
        changed.add(record, why);
      }
    }
  }
  close_log();
  // A scan stopped by a signal may still wait for a count: the problems go as they are.
  scan.cuts.clear();
  put_problems(problems, scan, problem_count, doubtful);

  std::string out = "Read: " + std::to_string(done) + " records from " + file + "\n";
  out += "Stored: " + std::to_string(stored);
  if (with_change > 0) {
    out += " (" + std::to_string(with_change) +
           " of them with a change: " + counts_text(changed_fields) + ")";
  }
  out += "\nDuplicates: " + std::to_string(duplicates.records);
  out += "\nRejected: " + std::to_string(rejected.records);
  if (!reasons.empty()) out += " (" + counts_text(reasons) + ")";
  out += "\nLeft aside: " + std::to_string(unknown) + " fields the log does not hold; " +
         std::to_string(problem_count) + " problems in the file\n";
  if (doubtful > 0) {
    out += "Records may be missing: " + std::to_string(doubtful) +
           " of the problems may have cost records; see the problems file\n";
  }
  bool side_failed = false;
  const std::string rejected_path = finish_side_file(rejected, folder, input, side_failed);
  const std::string changed_path = finish_side_file(changed, folder, input, side_failed);
  const std::string duplicates_path = finish_side_file(duplicates, folder, input, side_failed);
  const std::string problems_path = finish_side_file(problems, folder, input, side_failed);
  const bool any = !(rejected_path + changed_path + duplicates_path + problems_path).empty();
  if (any) out += note;
  if (!rejected_path.empty()) out += "Rejected records: " + rejected_path + "\n";
  if (!changed_path.empty()) out += "Changed records: " + changed_path + "\n";
  if (!duplicates_path.empty()) out += "Duplicate records: " + duplicates_path + "\n";
  if (!problems_path.empty()) out += "Problems: " + problems_path + "\n";
  if (stop_requested()) {
    out += "Stopped by a signal after " + std::to_string(done) + " records.\n";
  }
  write_out(out);
  return stop_requested() || side_failed || doubtful > 0 ? kExitFailed : kExitOk;
}

}  // namespace

Command add_import_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("import", "Store the contacts of an ADIF (ADI) file");
  auto file = std::make_shared<FileArgument>();
  add_file_argument(command, "FILE", *file, "The ADIF file, e.g. june.adi")->required();
  return {command, [file] { return run_import(*file); }};
}

}  // namespace logbook
