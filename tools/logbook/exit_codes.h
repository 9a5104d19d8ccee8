// The exit statuses of every `logbook` command, the one place that fixes them for
// scripts.
#ifndef LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_
#define LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_

namespace logbook {

enum ExitStatus : int {
  kExitOk = 0,      // done; for check and repair: the database is sound
  kExitFailed = 1,  // the command failed, or the database has problems
  kExitUsage = 2,   // the command line could not be understood
};

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_
