// `logbook export [FILE]`: writes the log as ADIF to FILE, or to standard output, as ADI
// or, with --format adx (or a FILE named .adx and no --format), as ADX, the XML form:
// a header naming the program, its version and the ADIF version, then every contact in
// calendar order (--from / --to, YYYY-MM-DD, keep the days between), each with only
// the fields that hold a value (log_export.h does it, adif_export.h gives the mapping). FILE must
// not exist yet: an export never writes over a file. FILE appears only when the whole export is
// written (see whole_file.h): a failure, or SIGINT, SIGTERM, SIGHUP or SIGXFSZ (which
// stop the walk and close the log, stop_signals.h), leaves no FILE and no part of one.
// To standard output, a reader that goes away ends the export silently with 141, and a
// write that fails otherwise is named with its reason. The count goes to standard error;
// an export of the whole log that wrote fewer or more contacts than LOGBOOK.dat holds
// fails so (exit 1, both numbers), and contacts without a date come last, said so.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <logbook/logbook.h>

#include "log/contact_rules.h"
#include "log/log_export.h"
#include "log/whole_file.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

struct ExportOptions {
  FileArgument file;
  std::string from;
  std::string to;
  std::string format;  // "adi", "adx", or "" for the name's
};

// The DT of a --from or --to date, or "" when none was given; false (a message on
// standard error) when it is no date.
bool dt_option(const std::string& given, std::string& dt) {
  if (given.empty()) return true;
  const Checked checked = date_text(given);
  if (!checked.ok()) {
    std::fprintf(stderr, "logbook: %s\n", checked.error.c_str());
    return false;
  }
  dt = checked.text;
  return true;
}

void refuse_file(const std::string& given, int error) {
  std::fprintf(stderr, "logbook: cannot write %s: %s%s\n", given.c_str(), std::strerror(error),
               error == EEXIST ? " (an export never writes over a file)" : "");
}

int run_export(const ExportOptions& options) {
  std::string from;
  std::string to;
  if (!dt_option(options.from, from) || !dt_option(options.to, to)) return kExitUsage;
  if (!from.empty() && !to.empty() && calendar_order(from) > calendar_order(to)) {
    std::fprintf(stderr, "logbook: --from %s comes after --to %s; no day lies between\n",
                 options.from.c_str(), options.to.c_str());
    return kExitUsage;
  }
  const bool to_file = !options.file.given.empty();
  struct stat existing {};
  if (to_file && lstat(options.file.absolute.c_str(), &existing) == 0) {
    refuse_file(options.file.given, EEXIST);
    return kExitFailed;
  }
  if (!open_log_for_reading()) return kExitFailed;
  WholeFile file;
  if (to_file && !file.open(options.file.absolute)) {
    const int error = errno;
    close_log();
    refuse_file(options.file.given, error);
    return kExitFailed;
  }
  const bool adx = options.format.empty()
                       ? std::filesystem::path(options.file.given).extension() == ".adx"
                       : options.format == "adx";
  ExportControl control;
  control.put = [&](const std::string& text) {
    return to_file ? file.write(text) : write_out(text);
  };
  control.stop = [] { return stop_requested(); };
  const ExportReport report = log_export(from, to, std::chrono::system_clock::now(), control,
                                         adx ? AdifForm::adx : AdifForm::adi);
  const long count = report.contacts;
  const bool written = report.written;
  close_log();
  if (written && stop_requested()) {
    file.abandon();
    return say_stopped(count, to_file ? "; nothing was written" : "");
  }
  if (report.undated > 0) report_undated(report.undated, "exported");
  if (written && report.stored != count) {
    file.abandon();
    std::fprintf(stderr,
                 "logbook: exported %ld contacts, but LOGBOOK.dat holds %ld; the index and the "
                 "data file disagree: run `logbook check`%s\n",
                 count, report.stored, to_file ? "; nothing was written" : "");
    return kExitFailed;
  }
  if (to_file) {
    if (!written || !file.finish()) {
      const int error = errno;
      file.abandon();
      refuse_file(options.file.given, error);
      return kExitFailed;
    }
  } else if (!written || std::fflush(stdout) != 0) {
    const int error = output_error() != 0 ? output_error() : errno;
    if (output_closed(error)) return kExitOutputClosed;
    std::fprintf(stderr, "logbook: the export could not be written in full: %s\n",
                 std::strerror(error));
    return kExitFailed;
  }
  std::fprintf(stderr, "logbook: exported %ld contacts\n", count);
  return kExitOk;
}

}  // namespace

Command add_export_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("export", "Write the log as ADIF, in calendar order (standard output)");
  auto options = std::make_shared<ExportOptions>();
  add_file_argument(command, "FILE", options->file,
                    "A new file to write; standard output when left out");
  command->add_option("--from", options->from, "The first day to export, YYYY-MM-DD");
  command->add_option("--to", options->to, "The last day to export, YYYY-MM-DD");
  command
      ->add_option("--format", options->format,
                   "adi (the text form) or adx (the XML form); a FILE named .adx is adx")
      ->check(CLI::IsMember({"adi", "adx"}));
  return {command, [options] { return run_export(*options); }};
}

}  // namespace logbook
