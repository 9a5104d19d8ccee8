// The exit statuses of every `logbook` command, the one place that fixes them for
// scripts.
#ifndef LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_
#define LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_

namespace logbook {

enum ExitStatus : int {
  kExitOk = 0,      // done; for check and repair: the database is sound
  kExitFailed = 1,  // the command failed, or the database has problems
  kExitUsage = 2,   // the command line could not be understood
  // standard output's reader went away (a closed pipe): the status a shell expects of
  // a command that SIGPIPE ended (128 + 13), given after the log is closed
  kExitOutputClosed = 141,
};

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_EXIT_CODES_H_
