// `logbook import FILE`: stores the contacts of an ADIF (ADI) file. A record without a
// usable call, date or start time is not stored: it goes, with the reason, to
// NAME.rejected.adi beside FILE; a record whose date, time and call are in the log
// already is a duplicate, counted and listed; a record stored with a value dropped or
// changed goes, with what was changed, to NAME.changed.adi. Neither file writes over
// an earlier one (NAME.rejected-2.adi, ...), and neither is made when it would be
// empty. SIGINT and SIGTERM stop the import between two records and close the log.
//
// Output (standard output), one line each:
//   Read: N records from FILE
//   Stored: S (C of them with a change: FIELD n, ...)
//   Duplicates: D (CALL DATE TIME, ...)
//   Rejected: R (REASON n, ...)
//   Left aside: U fields the log does not hold; P problems in the file
//   Rejected records: PATH / Changed records: PATH      (when made)
//   Stopped by a signal after N records.                (when stopped)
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

#include "log/adif_import.h"
#include "log/adif_reader.h"
#include "log/adif_writer.h"
#include "log/contact_view.h"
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

// "n a, m b" of counts by name.
std::string counts_text(const std::map<std::string, long>& counts) {
  std::string text;
  for (const auto& [name, n] : counts) {
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(n);
  }
  return text;
}

// Records set aside for the user, with the lines that say why before each.
struct SideFile {
  std::string title;
  std::string text;
  long records = 0;

  void add(const AdifRecord& record, const std::vector<std::string>& why) {
    for (const std::string& line : why) text += line + "\n";
    static_cast<void>(adif_write_record(text, record.fields));
    ++records;
  }
  // Writes the records to a new file beside input named NAME<suffix>.adi (-2, -3 ...
  // when taken); the path, or "" when there was nothing to write or it failed.
  std::string write(const std::filesystem::path& input, const char* suffix) const {
    if (records == 0) return "";
    const std::filesystem::path folder = input.parent_path();
    const std::string stem = input.stem().string();
    std::string whole;
    AdifHeaderOut header;
    header.text = title;
    header.program_id = "LOGBOOK";
    header.program_version = LOGBOOK_VERSION;
    adif_write_header(whole, header);
    whole += text;
    for (int n = 1; n < 1000; ++n) {
      const std::string name = stem + suffix + (n == 1 ? "" : "-" + std::to_string(n)) + ".adi";
      const std::filesystem::path path = folder / name;
      std::FILE* f = std::fopen(path.string().c_str(), "wx");
      if (f == nullptr) {
        if (errno == EEXIST) continue;
        break;
      }
      const bool ok = std::fwrite(whole.data(), 1, whole.size(), f) == whole.size();
      if (std::fclose(f) == 0 && ok) return path.string();
      break;
    }
    std::fprintf(stderr, "logbook: cannot write the %s records beside %s\n", suffix + 1,
                 input.string().c_str());
    return "";
  }
};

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
  std::vector<std::string> duplicates;
  SideFile rejected{"Records of " + file + " that logbook could not store", "", 0};
  SideFile changed{"Records of " + file + " that logbook stored with a change", "", 0};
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
      char key[kKeyBufferSize];
      static_cast<void>(record_key(kLogbook, 1, c.record.data(), key));
      if (record_exists(kLogbook, 1, key) == 0) {
        const ContactView v = contact_view(c.record.data());
        duplicates.push_back(v.call + " " + v.date + " " + v.time);
        continue;
      }
      if (record_add(kLogbook, c.record.data()) != 0) {
        duplicates.push_back(contact_view(c.record.data()).call);
        continue;
      }
      ++stored;
      if (!c.changes.empty()) {
        ++with_change;
        for (const std::string& f : c.fields_changed) ++changed_fields[f];
        std::vector<std::string> why;
        for (const std::string& line : c.changes) why.push_back("Changed: " + line);
        changed.add(record, why);
      }
    }
  }
  close_log();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  std::string out = "Read: " + std::to_string(done) + " records from " + file + "\n";
  out += "Stored: " + std::to_string(stored);
  if (with_change > 0) {
    out += " (" + std::to_string(with_change) +
           " of them with a change: " + counts_text(changed_fields) + ")";
  }
  out += "\nDuplicates: " + std::to_string(duplicates.size());
  if (!duplicates.empty()) {
    std::string list;
    for (std::size_t i = 0; i < duplicates.size() && i < 20; ++i) {
      list += (i == 0 ? "" : ", ") + duplicates[i];
    }
    if (duplicates.size() > 20) list += ", ...";
    out += " (" + list + ")";
  }
  out += "\nRejected: " + std::to_string(rejected.records);
  if (!reasons.empty()) out += " (" + counts_text(reasons) + ")";
  out += "\nLeft aside: " + std::to_string(unknown) + " fields the log does not hold; " +
         std::to_string(scan.problems.size()) + " problems in the file\n";
  const std::filesystem::path input(argument.absolute);
  const std::string rejected_path = rejected.write(input, ".rejected");
  const std::string changed_path = changed.write(input, ".changed");
  if (!rejected_path.empty()) out += "Rejected records: " + rejected_path + "\n";
  if (!changed_path.empty()) out += "Changed records: " + changed_path + "\n";
  if (stop_requested != 0) {
    out += "Stopped by a signal after " + std::to_string(done) + " records.\n";
  }
  std::fputs(out.c_str(), stdout);
  return stop_requested != 0 ? kExitFailed : kExitOk;
}

}  // namespace

Command add_import_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("import", "Store the contacts of an ADIF (ADI) file");
  auto file = std::make_shared<FileArgument>();
  add_file_argument(command, "FILE", *file, "The ADIF file, e.g. june.adi")->required();
  return {command, [file] { return run_import(*file); }};
}

}  // namespace logbook
