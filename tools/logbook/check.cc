// `logbook check`: checks the database in the current folder, reading only, and prints
// its problems, a summary of every file and index, and a verdict. The layout of a
// check report is fixed here; `logbook repair` prints its result the same way.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/stored_contact.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/progress.h"

namespace logbook {
namespace {

// "1 record", "2 records".
std::string count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string index_line(const IndexSummary& index) {
  std::string line = "  " + index.name + ": ";
  if (!index.present) return line + "missing\n";
  if (!index.regular) return line + "not a regular file; not checked\n";
  if (index.in_use == InUse::HeldElsewhere) {
    return line + "held open by another program; not checked\n";
  }
  line += count(index.entries, "entry", "entries") + ", height " + std::to_string(index.height) +
          ", " + count(index.nodes, "node", "nodes");
  if (index.in_use == InUse::LeftOpen) {
    line += "; left open by a program that ended without closing it";
  }
  if (!index.sound) line += "; needs repair";
  return line + "\n";
}

std::string verdict(const CheckReport& report) {
  if (report.open_elsewhere) {
    return "LOGBOOK is open in another program; run `logbook check` again after it has closed "
           "the log.";
  }
  if (report.not_regular) {
    return "A file of LOGBOOK is not a regular file; move it out of the folder, then run "
           "`logbook check` again.";
  }
  if (!report.missing_log.empty()) return "LOGBOOK.dat " + report.missing_log + ".";
  const auto n = static_cast<long>(report.problems.size());
  if (n == 0) return "LOGBOOK is sound.";
  return count(n, "problem", "problems") + " found; run `logbook repair` to mend " +
         (n == 1 ? "it." : "them.");
}

int run_check() {
  CheckReport report;
  int rc = 0;
  int reason = 0;
  {
    ProgressBar bar;
    rc = database_check(".", report, bar.callback(), stored_contact_fault);
    reason = errno;
  }
  if (rc < 0) {
    std::fprintf(stderr, "logbook: cannot read the database: %s\n", std::strerror(reason));
    return kExitFailed;
  }
  std::fputs(check_text(report).c_str(), stdout);
  return report.sound() ? kExitOk : kExitFailed;
}

}  // namespace

std::string check_text(const CheckReport& report) {
  std::string text;
  for (const std::string& problem : report.problems) text += problem + "\n";
  for (const FileSummary& file : report.files) {
    text += file.name + ": " + count(file.records, "record", "records") + ", " +
            std::to_string(file.freed) + " freed\n";
    for (const IndexSummary& index : file.indexes) text += index_line(index);
  }
  return text + verdict(report) + "\n";
}

int refuse_not_regular(const std::string& what, const char* command) {
  std::fprintf(stderr,
               "logbook: %s; move it out of the folder, then run `logbook %s` again (nothing "
               "was changed)\n",
               what.c_str(), command);
  return kExitFailed;
}

Command add_check_command(CLI::App& app) {
  CLI::App* check = app.add_subcommand(
      "check", "Check the database and report its problems; reads only, changes nothing");
  return {check, run_check};
}

}  // namespace logbook
