// A command that finds the log held by an owner (owner.h) sends its work there: its
// command line, its working folder and its standard streams. The owner's child writes
// the output straight into those streams; this process only waits for how it ended,
// passing a stop signal on, and ends with the same status.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OWNER_CLIENT_H_
#define LOGBOOK_TOOLS_LOGBOOK_OWNER_CLIENT_H_

#include <optional>
#include <string>

namespace logbook {

// Runs the command line argv[0..argc) through the owner of the log in folder dir,
// waiting up to wait_seconds for it to start the command. The command's exit status, or
// nullopt when the log has no owner that takes the command (no socket, one no process
// listens on, or an owner that closed the connection before starting it): the command
// then runs on its own. A stop signal before the command started ends the wait
// (kExitFailed, said on standard error); one after it is passed on to the owner, which
// stops the command as it would stop alone.
[[nodiscard]] std::optional<int> run_through_owner(const std::string& dir, double wait_seconds,
                                                   int argc, char** argv);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OWNER_CLIENT_H_
