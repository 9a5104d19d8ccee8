// Running one `logbook` command line: parsing `logbook [-d DIR] COMMAND [options]`,
// entering DIR, showing the engine's reports on standard error, and running the command
// chosen. main() runs it for the process's own command line; an owner of the log runs it
// in a forked child for a command line a client sent (owner/child.h).
//
// Exit status: the command's own (exit_codes.h); 2 for a command line that cannot be
// understood, with CLI11's message and a hint on standard error that names the
// command's own help (`logbook list --help`), and for `logbook`
// alone without a terminal, which prints the usage there (on a terminal it opens the
// logging screen); 0 for --help and --version. A command runs inside one StopSignals
// (stop_signals.h), so that no ordinary signal ends it with the log open, and its
// standard output is finished there: 141 when the reader has gone.
// A command that works on the log, run on its own while an owner holds the log, sends
// its work to the owner and ends as the owner's run of it ended (owner/client.h).
#ifndef LOGBOOK_TOOLS_LOGBOOK_DISPATCH_H_
#define LOGBOOK_TOOLS_LOGBOOK_DISPATCH_H_

namespace logbook {

// Where a command line runs.
enum class RunPlace {
  own,     // in a process of its own: an owner of the log, if any, runs its work
  served,  // in an owner's child, on the log the owner holds open
};

// Runs the command line argv[0..argc); the exit status.
int run_command_line(int argc, char** argv, RunPlace place);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_DISPATCH_H_
