// The owner of the log: a process that holds the log for longer than one command (the
// logging screen, `logbook serve`) and runs the work of the commands that find it held.
// A client connects to LOGBOOK.socket in the log's folder and sends its command line
// with its working folder and standard streams (station/owner_request.h); the owner
// runs the command in a forked child on the files it holds open (the child shares them,
// their locks included), so that the output goes straight to the client's streams and
// the exit status is what the command would have had alone.
//
// The owner's loop polls the descriptors owner_poll_fds gives beside its own (the
// terminal, UDP ports, the rig) and calls owner_step after every poll; nothing here
// waits. Before each child starts, the owner writes back what it holds changed
// (flush_database); after a child that may have changed the log, it takes the files as
// the child left them (reread_database).
//
// Invariants
//  (1) While a child that changes the log runs, no other child runs, and the loop does
//      not touch the log (owner_log_free, owner_log_readable are false); children that
//      only read run side by side, while the loop may read but not change the log.
//  (2) Requests start in the order they came; while the loop has log work waiting
//      (owner_hold), no child starts.
//  (3) A client is sent kAccepted when its child starts and kExit with the child's
//      status when it has ended (128 + the signal for a child a signal ended); a client
//      that does not send a whole request within kRequestIdle is closed, as is one that
//      breaks the frame layout or goes away before its command starts.
//  (4) Only the owner's uid reaches it (owner_socket.h); a child dies with the owner.
// Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OWNER_OWNER_H_
#define LOGBOOK_TOOLS_LOGBOOK_OWNER_OWNER_H_

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "station/owner_request.h"
#include "station/owner_socket.h"

namespace logbook {

using OwnerClock = std::chrono::steady_clock;

// A command whose work an owner runs, and whether it may change the log.
struct OwnerCommand {
  const char* path;  // "logbook find", "logbook prefixes apply"
  bool writes;
};

// The commands an owner runs: those that read or change the contacts. The others need
// the log to themselves (repair, init, prefixes load) or hold it themselves (screen,
// serve). check is among them: its child checks what the owner has just written back.
inline constexpr OwnerCommand kOwnerCommands[] = {
    {"logbook find", false},   {"logbook list", false},          {"logbook export", false},
    {"logbook stats", false},  {"logbook lookup", false},        {"logbook check", false},
    {"logbook add", true},     {"logbook edit", true},           {"logbook delete", true},
    {"logbook import", true},  {"logbook prefixes apply", true}, {"logbook cabrillo", false},
    {"logbook awards", false}, {"logbook confirm", true},
};

// The entry of kOwnerCommands for path, or nullptr.
[[nodiscard]] const OwnerCommand* owner_command(const std::string& path);

// The command path a command line names ("logbook prefixes apply"), its global options
// (-d DIR, --wait SECONDS) passed over: the program's name and its first one or two
// words that are no option.
[[nodiscard]] std::string command_line_path(const std::vector<std::string>& args);

// How long a client may take to send its request.
inline constexpr std::chrono::seconds kRequestIdle{10};
// How many children that only read may run at once.
inline constexpr int kReadersAtOnce = 32;

struct OwnerClient {
  enum class State { reading, waiting, running };
  OwnedFd socket;
  FrameReader reader;
  State state = State::reading;
  OwnerFrame request;
  bool writes = true;            // the command may change the log
  std::string command;           // "logbook find", for messages
  pid_t child = 0;               // while running
  OwnedFd child_end;             // read end of a pipe the child holds: hangs up when it ends
  OwnerClock::time_point since;  // when the connection came
};

struct Owner {
  OwnerListener listener;
  std::vector<std::unique_ptr<OwnerClient>> clients;  // in the order they came
  std::vector<int> child_closes;  // the loop's other descriptors, closed in every child
  bool hold = false;              // the loop has log work waiting: start no child
  bool changed = false;           // a child that may have changed the log ended
  long served = 0;                // commands run
};

// Listens on LOGBOOK.socket of the current folder. Requires: the log is open here, its
// locks held. False with a message for a person when the socket cannot be made (a
// second owner answers on it, a file of that name is no socket, ...).
[[nodiscard]] bool owner_start(Owner& owner, std::string& message);

// Appends the descriptors to poll for the owner and what to poll them for.
void owner_poll_fds(const Owner& owner, std::vector<pollfd>& fds);
// The shorter of wait_ms (-1: without end) and the time from now until due, in
// milliseconds rounded up (at least 1), for a poll that must wake by due.
[[nodiscard]] int wait_until(int wait_ms, OwnerClock::time_point due, OwnerClock::time_point now);

// How long the loop may wait at most before owner_step is due again (a client's idle
// limit); -1 for no limit.
[[nodiscard]] int owner_wait_ms(const Owner& owner, OwnerClock::time_point now);

// Takes what poll found on the owner's descriptors in fds (others are passed over):
// new connections, requests, stops a client passes on, children that ended; then
// starts the requests that may start.
void owner_step(Owner& owner, const std::vector<pollfd>& fds, OwnerClock::time_point now);

// True when no child runs: the loop may read and change the log.
[[nodiscard]] bool owner_log_free(const Owner& owner);
// True when no child that may change the log runs: the loop may read it.
[[nodiscard]] bool owner_log_readable(const Owner& owner);
// True once when a child that may have changed the log has ended since the last call.
[[nodiscard]] bool owner_take_changed(Owner& owner);

// Ends the owner: running children are asked to stop (as a client's SIGINT asks) and
// waited for (a reader still running 5 s later is killed: its output goes to a pipe no
// one reads), their clients told how they ended, waiting clients closed unserved (they
// go on without an owner), and the socket removed.
void owner_stop(Owner& owner);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OWNER_OWNER_H_
