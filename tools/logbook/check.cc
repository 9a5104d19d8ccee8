// `logbook check`: checks the database in the current folder, reading only, and prints
// its problems (a damaged PFX_CALL.bin among them), a summary of every file and index,
// and a verdict. The layout of a check report is fixed here; `logbook repair` prints
// its result the same way, and so does the check that the process holding the log runs
// on it (run_check_held).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "log/exact_calls.h"
#include "log/stored_contact.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/progress.h"
#include "tools/logbook/wait.h"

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

std::string verdict(const CheckReport& report, bool exact_calls_sound) {
  if (report.open_elsewhere) {
    return "LOGBOOK is open in another program" + holder_note() +
           "; run `logbook check` again after it has closed the log.";
  }
  if (report.not_regular) {
    return "A file of LOGBOOK is not a regular file; move it out of the folder, then run "
           "`logbook check` again.";
  }
  if (!report.missing_log.empty()) return "LOGBOOK.dat " + report.missing_log + ".";
  const std::string read =
      report.read_elsewhere ? "LOGBOOK is read by another program, which changes nothing.\n" : "";
  const auto n = static_cast<long>(report.problems.size());
  if (n == 0 && !exact_calls_sound) {
    return read +
           "LOGBOOK is sound; PFX_CALL.bin is not, and `logbook prefixes load` makes it again.";
  }
  if (n == 0) return read + "LOGBOOK is sound.";
  return read + count(n, "problem", "problems") + " found; run `logbook repair` to mend " +
         (n == 1 ? "it." : "them.");
}

// The size and time of change of every file of the folder, by name.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> folder_stamp() {
  std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::error_code e;
    stamp[entry.path().filename().string()] = {entry.file_size(e), entry.last_write_time(e)};
  }
  return stamp;
}

// What is wrong with PFX_CALL.bin, or "" when it is sound or there is none.
std::string exact_calls_problem() {
  std::vector<ExactCall> calls;
  std::string problem;
  if (exact_calls_read(".", calls, problem) != ExactCallsState::damaged) return "";
  return std::string(kExactCallsFile) + " is damaged: " + problem +
         "; run `logbook prefixes load` to make it again.";
}

// Prints what a check found, as database_check (rc, errno reason) left it in report;
// the exit status.
int print_check(const CheckReport& report, int rc, int reason) {
  if (rc < 0) {
    std::fprintf(stderr, "logbook: cannot read the database: %s\n", std::strerror(reason));
    return kExitFailed;
  }
  // Nothing of a log and no backup of one: the plain answer. A LOGBOOK.dat missing beside
  // other files of the log, or with a backup that holds one, is told in the verdict.
  if (report.nothing_there) {
    std::fputs("logbook: no log here; `logbook init` makes one\n", stderr);
    return kExitFailed;
  }
  const std::string exact_problem = exact_calls_problem();
  std::fputs(check_text(report, exact_problem).c_str(), stdout);
  return report.sound() && exact_problem.empty() ? kExitOk : kExitFailed;
}

int run_check() {
  CheckReport report;
  int rc = 0;
  int reason = 0;
  // The files are read without a lock: a report is kept only when no program held or
  // changed the log while they were read.
  const bool read_alone = keep_trying([&] {
    const auto before = folder_stamp();
    {
      ProgressBar bar;
      rc = database_check(".", report, bar.callback(), stored_contact_fault);
      reason = errno;
    }
    return rc < 0 || (!report.open_elsewhere && !log_locked() && folder_stamp() == before);
  });
  if (!read_alone) report.open_elsewhere = true;
  return print_check(report, rc, reason);
}

}  // namespace

int run_check_held() {
  // A failed write-back is the engine's report, which ends the process keeping the
  // marks that send the log to `logbook repair`.
  if (flush_database() != 0) report_error();
  CheckReport report;
  int rc = 0;
  int reason = 0;
  {
    ProgressBar bar;
    rc = database_check_held(".", report, bar.callback(), stored_contact_fault);
    reason = errno;
  }
  return print_check(report, rc, reason);
}

std::string check_text(const CheckReport& report, const std::string& exact_problem) {
  std::string text;
  for (const std::string& problem : report.problems) text += problem + "\n";
  if (!exact_problem.empty()) text += exact_problem + "\n";
  for (const FileSummary& file : report.files) {
    text += file.name + ": " + count(file.records, "record", "records") + ", " +
            std::to_string(file.freed) + " freed\n";
    for (const IndexSummary& index : file.indexes) text += index_line(index);
  }
  return text + verdict(report, exact_problem.empty()) + "\n";
}

int refuse_not_regular(const std::string& what, const char* command) {
  std::fprintf(stderr,
               "logbook: %s; move it out of the folder, then run `logbook %s` again (nothing "
               "was changed)\n",
               what.c_str(), command);
  return kExitFailed;
}

int refuse_held_log() {
  if (refuse_for_owner()) return kExitFailed;
  std::fprintf(stderr, "logbook: LOGBOOK is open in another program%s; nothing was changed\n",
               holder_note().c_str());
  return kExitFailed;
}

Command add_check_command(CLI::App& app) {
  CLI::App* check = app.add_subcommand(
      "check", "Check the database and report its problems; reads only, changes nothing");
  // In an owner's child the log is held here: what the owner holds is checked.
  return {check, [] { return serving_held_log() ? run_check_held() : run_check(); }};
}

}  // namespace logbook
