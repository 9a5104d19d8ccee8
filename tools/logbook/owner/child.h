// The child an owner forks to run a client's command (owner.h): it takes the client's
// working folder and standard streams as its own and runs the command line on the log
// it shares with the owner, as the command would run alone.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OWNER_CHILD_H_
#define LOGBOOK_TOOLS_LOGBOOK_OWNER_CHILD_H_

#include <sys/types.h>

#include <vector>

#include "station/owner_request.h"

namespace logbook {

// In the child just forked: closes the owner's descriptors in closes (every other it
// keeps: the log's files, and the pipe whose end tells the owner it has gone), dies with
// the owner
// (whose pid is owner), enters the request's folder, takes its streams as standard input,
// output and error, runs its command line on the held log, writes back what the command
// changed, and ends with the command's exit status. Never returns.
[[noreturn]] void run_served_child(OwnerFrame& request, const std::vector<int>& closes,
                                   pid_t owner);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OWNER_CHILD_H_
