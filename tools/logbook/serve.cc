// `logbook serve`: holds the log of the folder in the foreground and runs the work of
// every other `logbook` command that finds it held (owner/owner.h), until SIGINT,
// SIGTERM or SIGHUP, which close the log as a command's end does. Says on standard
// output where it listens, then one line per command it ran with its status.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/owner.h"
#include "tools/logbook/stop_signals.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

std::string socket_path() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return (error ? std::filesystem::path(".") : folder) / std::string(kOwnerSocketName);
}

int run_serve() {
  if (!open_log()) return kExitFailed;
  static_cast<void>(open_prefix_tables());
  Owner owner;
  std::string problem;
  if (!owner_start(owner, problem)) {
    std::fprintf(stderr, "logbook: %s\n", problem.c_str());
    close_log();
    return kExitFailed;
  }
  std::printf("logbook serve: the log is held here; commands reach it through %s\n",
              socket_path().c_str());
  std::fflush(stdout);
  const int wake = stop_wake_fd();
  std::vector<pollfd> fds;
  while (!stop_requested()) {
    fds.clear();
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    owner_poll_fds(owner, fds);
    const int ready = poll(fds.data(), fds.size(), owner_wait_ms(owner, OwnerClock::now()));
    if (ready < 0 && errno != EINTR) break;
    owner_step(owner, fds, OwnerClock::now());
    static_cast<void>(owner_take_changed(owner));
  }
  owner_stop(owner);
  close_log();
  std::printf("logbook serve: the log is closed (%ld commands served)\n", owner.served);
  return kExitOk;
}

}  // namespace

Command add_serve_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "serve", "Hold the log and run the work of every other command on it, until stopped");
  return {command, run_serve};
}

}  // namespace logbook
