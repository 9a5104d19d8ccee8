// `logbook export [FILE]`: writes the log as ADIF (ADI) to FILE, or to standard output:
// a header naming the program, its version and the ADIF version, then every contact in
// calendar order (--from / --to, YYYY-MM-DD, keep the days between), each with only
// the fields that hold a value (adif_export.h gives the mapping). FILE must not exist
// yet: an export never writes over a file. The count goes to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <logbook/logbook.h>

#include "log/adif_export.h"
#include "log/contact_rules.h"
#include "log/log_walk.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"

namespace logbook {
namespace {

struct ExportOptions {
  FileArgument file;
  std::string from;
  std::string to;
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

int run_export(const ExportOptions& options) {
  std::string from;
  std::string to;
  if (!dt_option(options.from, from) || !dt_option(options.to, to)) return kExitUsage;
  std::FILE* out = stdout;
  if (!options.file.given.empty()) {
    out = std::fopen(options.file.absolute.c_str(), "wx");
    if (out == nullptr) {
      std::fprintf(stderr, "logbook: cannot write %s: %s (an export never writes over a file)\n",
                   options.file.given.c_str(), std::strerror(errno));
      return kExitFailed;
    }
  }
  if (!open_log()) return kExitFailed;
  std::string text;
  append_adif_header(text);
  long count = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  walk_dates(from, to, false, [&](const char* record) {
    text.clear();
    adif_append_contact(text, record);
    ++count;
    written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return written;
  });
  close_log();
  written = std::fflush(out) == 0 && written;
  if (out != stdout) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "logbook: the export could not be written in full\n");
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
  return {command, [options] { return run_export(*options); }};
}

}  // namespace logbook
