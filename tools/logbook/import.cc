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
// whole or not at all (whole_file.h). SIGINT and SIGTERM stop the import between two
// records and close the log.
//
// Output (standard output), one line each:
//   Read: N records from FILE
//   Stored: S (C of them with a change: FIELD n, ...)
//   Duplicates: D
//   Rejected: R (REASON n, ...)
//   Left aside: U fields the log does not hold; P problems in the file
//   Rejected records: PATH / Changed records: PATH / Duplicate records: PATH /
//   Problems: PATH                                      (each when made)
//   Stopped by a signal after N records.                (when stopped)
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "log/qso_clash.h"
#include "log/whole_file.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/progress.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
  stop_requested = 1;
}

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

// Writes bytes as a whole new file beside input named NAME<suffix><extension>, or
// NAME<suffix>-2<extension>, ... when taken; the path, or "" (a message on standard
// error, and failed set) when it failed.
std::string write_beside(const std::filesystem::path& input, const char* suffix,
                         const char* extension, const std::string& bytes, bool& failed) {
  const std::string base = (input.parent_path() / input.stem()).string() + suffix;
  const auto name_of = [&](int n) {
    return base + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
  };
  WholeFile file;
  std::string path;
  if (file.open(name_of(1)) && file.write(bytes) && file.finish_first_free(name_of, 999, path)) {
    return path;
  }
  std::fprintf(stderr, "logbook: cannot write %s: %s\n", name_of(1).c_str(), std::strerror(errno));
  failed = true;
  return "";
}

// Records set aside for the user, with the lines that say why before each.
struct SideFile {
  std::string title;
  std::string text;
  long records = 0;

  // Each line of why goes before the record, with every '<' in it written as '(' and
  // every control byte as a space, so that the file reads back as the records alone.
  void add(const AdifRecord& record, const std::vector<std::string>& why) {
    for (const std::string& line : why) {
      for (const char ch : line) {
        text += ch == '<' ? '(' : static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
      }
      text += '\n';
    }
    static_cast<void>(adif_write_record(text, record.fields));
    ++records;
  }
  // Writes the records to a new file beside input named NAME<suffix>.adi (-2, -3 ...
  // when taken); the path, or "" when there was nothing to write or it failed (failed
  // set).
  std::string write(const std::filesystem::path& input, const char* suffix, bool& failed) const {
    if (records == 0) return "";
    std::string whole;
    AdifHeaderOut header;
    header.text = title;
    header.program_id = "LOGBOOK";
    header.program_version = LOGBOOK_VERSION;
    adif_write_header(whole, header);
    whole += text;
    return write_beside(input, suffix, ".adi", whole, failed);
  }
};

// Writes the problems of the file, one a line with where each starts, to a new file
// beside input named NAME.problems.txt (-2, -3 ... when taken); the path, or "" when
// there were none or it failed (failed set).
std::string write_problems(const std::filesystem::path& input, const std::string& file,
                           const std::vector<AdifProblem>& problems, bool& failed) {
  if (problems.empty()) return "";
  std::string lines = "Problems logbook found in " + file +
                      ", one a line: where each starts, what it is, and what was done with it\n";
  for (const AdifProblem& p : problems) {
    lines += "line " + std::to_string(p.line) + ", byte " + std::to_string(p.offset) + ": " +
             p.text + "\n";
  }
  return write_beside(input, ".problems", ".txt", lines, failed);
}

int run_import(const FileArgument& argument) {
  const std::string& file = argument.given;
  std::ifstream in(argument.absolute, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "logbook: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  AdifScan scan = adif_open(text);
  if (!open_log()) return kExitFailed;
  const bool prefixes = open_prefix_tables();
  stop_requested = 0;
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);

  long stored = 0;
  long with_change = 0;
  long unknown = 0;
  long done = 0;
  std::map<std::string, long> changed_fields;
  std::map<std::string, long> reasons;
  SideFile rejected{"Records of " + file + " that logbook could not store", "", 0};
  SideFile changed{"Records of " + file + " that logbook stored with a change", "", 0};
  SideFile duplicates{"Records of " + file + " that are the same QSO as a contact in the log", "",
                      0};
  {
    ProgressBar bar;
    const ProgressFn progress = bar.callback();
    const auto total = static_cast<long>(text.size());
    AdifRecord record;
    while (stop_requested == 0 && adif_next(scan, record)) {
      ++done;
      if (done % 1000 == 0 && progress) progress("importing", static_cast<long>(scan.pos), total);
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
  close_database();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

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
         std::to_string(scan.problems.size()) + " problems in the file\n";
  const std::filesystem::path input(argument.absolute);
  bool side_failed = false;
  const std::string rejected_path = rejected.write(input, ".rejected", side_failed);
  const std::string changed_path = changed.write(input, ".changed", side_failed);
  const std::string duplicates_path = duplicates.write(input, ".duplicates", side_failed);
  const std::string problems_path = write_problems(input, file, scan.problems, side_failed);
  if (!rejected_path.empty()) out += "Rejected records: " + rejected_path + "\n";
  if (!changed_path.empty()) out += "Changed records: " + changed_path + "\n";
  if (!duplicates_path.empty()) out += "Duplicate records: " + duplicates_path + "\n";
  if (!problems_path.empty()) out += "Problems: " + problems_path + "\n";
  if (stop_requested != 0) {
    out += "Stopped by a signal after " + std::to_string(done) + " records.\n";
  }
  std::fputs(out.c_str(), stdout);
  return stop_requested != 0 || side_failed ? kExitFailed : kExitOk;
}

}  // namespace

Command add_import_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("import", "Store the contacts of an ADIF (ADI) file");
  auto file = std::make_shared<FileArgument>();
  add_file_argument(command, "FILE", *file, "The ADIF file, e.g. june.adi")->required();
  return {command, [file] { return run_import(*file); }};
}

}  // namespace logbook
