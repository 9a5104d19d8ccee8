// `logbook init`: makes the whole database in the current folder, the LOGBOOK files as
// mklogbook makes them and the empty PREFIX, PFX_TRANS and OFFSET files. It completes
// a folder without replacing anything; a log that holds records is replaced only with
// --force, after it has been copied into a backup folder.
//
// Output, one line each:
//   Made: NAME NAME ...          (the files made)
//   Kept: NAME NAME ...          (the files that were there and stay)
//   Backup: FOLDER               (with --force, when there was something to keep)
//   The folder holds the whole database (N records).
// A log with records and nothing missing, without --force: a message on standard error
// and exit status 1, nothing changed; so too while another program has the log open.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

std::string names_line(const char* label, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string line = label;
  for (const std::string& name : names) line += " " + name;
  return line + "\n";
}

int run_init(bool force) {
  if (refuse_for_owner()) return kExitFailed;
  InitOptions options;
  options.force = force;
  InitReport report;
  int rc = 0;
  int reason = 0;
  keep_trying([&] {
    rc = database_init(".", options, report);
    reason = errno;
    return !report.refused;
  });
  if (report.refused) return refuse_held_log();
  if (!report.not_regular.empty()) return refuse_not_regular(report.not_regular, "init");
  if (rc >= 0 && report.made.empty() && report.holds_log) {
    std::fprintf(stderr,
                 "logbook: the folder already holds a log (%ld records); nothing was changed "
                 "(`logbook init --force` backs it up and starts an empty one)\n",
                 report.records);
    return kExitFailed;
  }
  const std::string done = names_line("Made:", report.made) + names_line("Kept:", report.kept) +
                           (report.backup.empty() ? "" : "Backup: " + report.backup + "\n");
  std::fputs(done.c_str(), stdout);
  if (rc < 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "logbook: init stopped: %s\n", std::strerror(reason));
    return kExitFailed;
  }
  std::printf("The folder holds the whole database (%ld records).\n", report.records);
  return kExitOk;
}

}  // namespace

Command add_init_command(CLI::App& app) {
  CLI::App* init = app.add_subcommand(
      "init",
      "Make the whole database in the folder, adding what is missing; --force starts an empty "
      "log after backing up the one there");
  auto force = std::make_shared<bool>(false);
  init->add_flag("--force", *force,
                 "Replace a log that holds records, after copying it into a backup folder");
  return {init, [force] { return run_init(*force); }};
}

}  // namespace logbook
