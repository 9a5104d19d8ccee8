// `logbook repair`: makes the database in the current folder sound again, keeping
// every record, and prints what it did, the backup it made, the counts, and check's
// verdict on the result.
//
// Output, one line each: the actions as the library words them, then
//   Backup: FOLDER                 ("Backup: none needed" when no file was changed)
//   Records: K kept, R recovered past the old header, F freed, S set aside in repair-rejects.txt
//   Indexes: K kept, B rebuilt
// and the folder afterwards as `logbook check` prints it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/stored_contact.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/progress.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

std::string done_text(const RepairReport& report) {
  std::string text;
  for (const std::string& action : report.actions) text += action + "\n";
  text += "Backup: " + (report.backup.empty() ? std::string("none needed") : report.backup) + "\n";
  return text;
}

std::string counts_text(const RepairReport& report) {
  return "Records: " + std::to_string(report.records) + " kept, " +
         std::to_string(report.recovered) + " recovered past the old header, " +
         std::to_string(report.freed) + " freed, " + std::to_string(report.set_aside) +
         " set aside in repair-rejects.txt\nIndexes: " + std::to_string(report.indexes_kept) +
         " kept, " + std::to_string(report.indexes_rebuilt) + " rebuilt\n";
}

int run_repair() {
  if (refuse_for_owner()) return kExitFailed;
  RepairReport report;
  int rc = 0;
  int reason = 0;
  keep_trying([&] {
    ProgressBar bar;
    RepairOptions options;
    options.progress = bar.callback();
    options.rule = stored_contact_fault;
    rc = database_repair(".", options, report);
    reason = errno;
    return !report.refused;
  });
  if (report.refused) return refuse_held_log();
  if (!report.not_regular.empty()) return refuse_not_regular(report.not_regular, "repair");
  std::fputs(done_text(report).c_str(), stdout);
  if (rc < 0) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "logbook: repair stopped: %s; run `logbook repair` again once that is mended\n",
                 std::strerror(reason));
    return kExitFailed;
  }
  std::fputs((counts_text(report) + check_text(report.after)).c_str(), stdout);
  return report.after.sound() ? kExitOk : kExitFailed;
}

}  // namespace

Command add_repair_command(CLI::App& app) {
  CLI::App* repair = app.add_subcommand(
      "repair",
      "Mend the database, keeping every record; each file changed is copied to a backup "
      "folder first");
  return {repair, run_repair};
}

}  // namespace logbook
