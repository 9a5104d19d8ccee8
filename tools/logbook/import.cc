// `logbook import FILE`: stores the contacts of an ADIF file, ADI or ADX (log_import.h
// says which it takes it for and what becomes of each record) and prints what the
// import reports. An ADX file that is no ADX document is refused before anything is
// stored: "logbook: FILE is not an ADX document: WHY" (exit 1). Its side files
// (side_files.h) go beside FILE, else in the log's folder, and when neither takes them
// nothing is stored (exit 1). SIGINT, SIGTERM and SIGHUP (and SIGXFSZ, stop_signals.h)
// stop the import between two records and close the log; the command's StopSignals
// keeps them caught until the last side file has its name and the summary is out. A
// problem of the file that may have cost records (adif_reader.h) makes the import fail
// (exit 1) after storing what it read, as does a side file that cannot be written.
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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <logbook/logbook.h>

#include "log/log_import.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/progress.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

// "n a, m b" of counts by name.
std::string counts_text(const std::map<std::string, long>& counts) {
  std::string text;
  for (const auto& [name, n] : counts) {
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(n);
  }
  return text;
}

// The summary of a finished import of file, as the header above shows it.
std::string summary_text(const ImportReport& report, const std::string& file) {
  std::string out = "Read: " + std::to_string(report.read) + " records from " + file + "\n";
  out += "Stored: " + std::to_string(report.stored);
  if (report.with_change > 0) {
    out += " (" + std::to_string(report.with_change) +
           " of them with a change: " + counts_text(report.changed_fields) + ")";
  }
  out += "\nDuplicates: " + std::to_string(report.duplicates);
  out += "\nRejected: " + std::to_string(report.rejected);
  if (!report.reasons.empty()) out += " (" + counts_text(report.reasons) + ")";
  out += "\nLeft aside: " + std::to_string(report.unknown) + " fields the log does not hold; " +
         std::to_string(report.problems) + " problems in the file\n";
  if (report.doubtful > 0) {
    out += "Records may be missing: " + std::to_string(report.doubtful) +
           " of the problems may have cost records; see the problems file\n";
  }
  static constexpr const char* kTitles[kSideKinds] = {"Rejected records", "Changed records",
                                                      "Duplicate records", "Problems"};
  out += side_files_lines(report.side_files, kTitles, report.place, file);
  if (report.stopped) {
    out += "Stopped by a signal after " + std::to_string(report.read) + " records.\n";
  }
  return out;
}

int run_import(const FileArgument& argument) {
  const std::string& file = argument.given;
  std::error_code error;
  const std::string log_folder = std::filesystem::current_path(error).string();
  ImportRun run;
  ImportReport report;
  switch (import_start(run, argument.absolute, file, log_folder, report)) {
    case ImportStart::started:
      break;
    case ImportStart::unreadable:
      std::fprintf(stderr, "logbook: cannot read %s: %s\n", file.c_str(),
                   std::strerror(report.error));
      return kExitFailed;
    case ImportStart::not_adx:
      std::fprintf(stderr, "logbook: %s is not an ADX document: %s\n", file.c_str(),
                   report.not_adx.c_str());
      return kExitFailed;
    case ImportStart::no_side_folder:
      std::fprintf(stderr,
                   "logbook: cannot write the side files of %s beside it (%s) nor in the log's "
                   "folder (%s); nothing stored. Import a copy of the file from a folder you "
                   "may write to.\n",
                   file.c_str(), report.place.beside_why.c_str(),
                   report.place.log_why.empty() ? "unknown" : report.place.log_why.c_str());
      return kExitFailed;
  }
  if (!open_log()) return kExitFailed;
  ImportControl control;
  control.stop = [] { return stop_requested(); };
  control.fill = prefix_fill(open_prefix_tables());
  ProgressBar bar;
  control.progress = bar.callback();
  import_records(run, control, report);
  bar.finish();
  close_log();
  import_finish(run, control, report);
  bool side_failed = false;
  for (const SideFileOutcome& side : report.side_files) {
    if (side.failed.empty()) continue;
    std::fprintf(stderr, "logbook: cannot write %s: %s\n", side.failed.c_str(),
                 std::strerror(side.error));
    side_failed = true;
  }
  write_out(summary_text(report, file));
  return report.stopped || side_failed || report.doubtful > 0 ? kExitFailed : kExitOk;
}

}  // namespace

Command add_import_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("import", "Store the contacts of an ADIF file (ADI or ADX)");
  auto file = std::make_shared<FileArgument>();
  add_file_argument(command, "FILE", *file, "The ADIF file, e.g. june.adi or june.adx")->required();
  return {command, [file] { return run_import(*file); }};
}

}  // namespace logbook
