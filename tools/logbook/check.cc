// `logbook check`: checks the database in the current folder, reading only, and prints
// its problems, a summary of every file and index, and a verdict; then reads the exact
// calls of PFX_CALL.bin and adds a line when that file is damaged. The layout of a
// check report is fixed here; `logbook repair` prints its result the same way.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log/exact_calls.h"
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
  if (report.files.empty()) {
    return std::string("LOGBOOK.dat ") + file_state_advice(FileState::MissingLog) + ".";
  }
  const auto n = static_cast<long>(report.problems.size());
  if (n == 0) return "LOGBOOK is sound.";
  return count(n, "problem", "problems") + " found; run `logbook repair` to mend " +
         (n == 1 ? "it." : "them.");
}

// Reads PFX_CALL.bin, when there is one, and says on a line of its own when it is
// damaged; false then.
bool check_exact_calls() {
  std::vector<ExactCall> calls;
  std::string problem;
  if (exact_calls_read(".", calls, problem) != ExactCallsState::damaged) return true;
  std::printf("%s is damaged: %s; run `logbook prefixes load` to make it again.\n", kExactCallsFile,
              problem.c_str());
  return false;
}

int run_check() {
  CheckReport report;
  int rc = 0;
  int reason = 0;
  {
    ProgressBar bar;
    rc = database_check(".", report, bar.callback());
    reason = errno;
  }
  if (rc < 0) {
    std::fprintf(stderr, "logbook: cannot read the database: %s\n", std::strerror(reason));
    return kExitFailed;
  }
  std::fputs(check_text(report).c_str(), stdout);
  const bool exact_sound = check_exact_calls();
  return report.sound() && exact_sound ? kExitOk : kExitFailed;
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

Command add_check_command(CLI::App& app) {
  CLI::App* check = app.add_subcommand(
      "check", "Check the database and report its problems; reads only, changes nothing");
  return {check, run_check};
}

}  // namespace logbook
