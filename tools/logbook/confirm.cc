// `logbook confirm FILE...`: marks the contacts that confirmation reports confirm (LoTW's
// lotwreport.adi, other QSL services' and logbooks' ADIF downloads; log_confirm.h says
// how each record is matched and what it changes) and prints a summary per file. Side
// files go beside each FILE, else in the log's folder. SIGINT, SIGTERM and SIGHUP stop
// between two records and close the log (exit 1); what was marked stays so.
//
// Output (standard output), per FILE, one line each:
//   Read: N records from FILE
//   Confirmed now: C
//   Confirmed already: A
//   Left as marked I: K                                       (when any)
//   Unmatched: U
//   Ambiguous: M
//   Not confirmations: K (no QSL_RCVD, ...)                   (when any)
//   Problems in the file: P                                    (when any)
//   Next LoTW download: qso_qslsince=LASTQSL                  (a LoTW report)
//   Side files in the log's folder DIR, ...                    (when so)
//   Unmatched records: PATH / Ambiguous records: PATH          (each when made)
//   Stopped by a signal after N records.                       (when stopped)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/log_confirm.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/progress.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

struct ConfirmArgs {
  std::vector<std::string> given;
  std::vector<FileArgument> files;  // as given, and resolved where the command was run
  long minutes = 30;
  std::string source;
};

std::string summary_text(const ConfirmReport& r, const std::string& file) {
  std::string out = "Read: " + std::to_string(r.read) + " records from " + file + "\n";
  out += "Confirmed now: " + std::to_string(r.confirmed_now) + "\n";
  out += "Confirmed already: " + std::to_string(r.confirmed_already) + "\n";
  if (r.left_ignored > 0) out += "Left as marked I: " + std::to_string(r.left_ignored) + "\n";
  out += "Unmatched: " + std::to_string(r.unmatched) + "\n";
  out += "Ambiguous: " + std::to_string(r.ambiguous) + "\n";
  if (r.not_confirmations > 0) {
    out += "Not confirmations: " + std::to_string(r.not_confirmations) +
           " (no QSL_RCVD, LOTW_QSL_RCVD or EQSL_QSL_RCVD Y; --source takes every record as "
           "confirmed)\n";
  }
  if (r.problems > 0) out += "Problems in the file: " + std::to_string(r.problems) + "\n";
  if (r.lotw && !r.last_qsl.empty()) {
    out += "Next LoTW download: qso_qslsince=" + r.last_qsl + "\n";
  }
  static constexpr const char* kTitles[kConfirmSides] = {"Unmatched records", "Ambiguous records"};
  out += side_files_lines(r.side_files, kTitles, r.place, file);
  if (r.stopped) out += "Stopped by a signal after " + std::to_string(r.read) + " records.\n";
  return out;
}

// Confirms from one file; the exit status of that part.
int confirm_file(const FileArgument& file, const ConfirmOptions& options,
                 const std::string& log_folder) {
  const std::string& given = file.given;
  ConfirmRun run;
  ConfirmReport report;
  switch (confirm_start(run, file.absolute, given, log_folder, report)) {
    case ConfirmStart::started:
      break;
    case ConfirmStart::unreadable:
      std::fprintf(stderr, "logbook: cannot read %s: %s\n", given.c_str(),
                   std::strerror(report.error));
      return kExitFailed;
    case ConfirmStart::no_side_folder:
      std::fprintf(stderr,
                   "logbook: cannot write the side files of %s beside it (%s) nor in the log's "
                   "folder (%s); nothing changed. Confirm from a copy of the file in a folder "
                   "you may write to.\n",
                   given.c_str(), report.place.beside_why.c_str(),
                   report.place.log_why.empty() ? "unknown" : report.place.log_why.c_str());
      return kExitFailed;
  }
  if (!open_log()) return kExitFailed;
  ProgressBar bar;
  ConfirmOptions with_bar = options;
  with_bar.progress = bar.callback();
  confirm_records(run, with_bar, report);
  bar.finish();
  close_log();
  confirm_finish(run, report);
  bool side_failed = false;
  for (const SideFileOutcome& side : report.side_files) {
    if (side.failed.empty()) continue;
    std::fprintf(stderr, "logbook: cannot write %s: %s\n", side.failed.c_str(),
                 std::strerror(side.error));
    side_failed = true;
  }
  write_out(summary_text(report, given));
  return report.stopped || side_failed ? kExitFailed : kExitOk;
}

int run_confirm(const ConfirmArgs& args) {
  ConfirmOptions options;
  options.window = static_cast<long long>(args.minutes) * 60;
  if (!args.source.empty()) options.source = qsl_source_named(args.source);
  options.stop = [] { return stop_requested(); };
  std::error_code error;
  const std::string log_folder = std::filesystem::current_path(error).string();
  int status = kExitOk;
  for (const FileArgument& file : args.files) {
    if (confirm_file(file, options, log_folder) != kExitOk) status = kExitFailed;
    if (stop_requested()) break;
  }
  return status;
}

}  // namespace

Command add_confirm_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("confirm", "Mark the contacts that confirmation reports (ADIF) confirm");
  auto args = std::make_shared<ConfirmArgs>();
  command->add_option("FILE", args->given, "The reports, e.g. lotwreport.adi")
      ->required()
      ->each([files = &args->files](const std::string& given) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        files->push_back({given, error ? given : absolute.string()});
      });
  command->add_option("--window", args->minutes, "How many minutes two starts may be apart")
      ->check(CLI::Range(1, 1440))
      ->default_val(30);
  command
      ->add_option("--source", args->source,
                   "Where every record's confirmation came from: card, lotw or eqsl")
      ->check(CLI::IsMember({"card", "lotw", "eqsl"}, CLI::ignore_case));
  return {command, [args] { return run_confirm(*args); }};
}

}  // namespace logbook
