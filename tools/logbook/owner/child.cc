#include "tools/logbook/owner/child.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "tools/logbook/dispatch.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"
#include "tools/logbook/wait.h"

namespace logbook {

void run_served_child(OwnerFrame& request, const std::vector<int>& closes, pid_t owner) {
  // A child left running by an owner that was killed would change the log behind the
  // repair that comes next.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != owner) _exit(kExitFailed);
  for (const int fd : closes) close(fd);
  forget_terminal();
  restart_stop_signals();
  std::signal(SIGWINCH, SIG_DFL);
  std::signal(SIGCHLD, SIG_DFL);
  if (fchdir(request.fds[0].get()) != 0) _exit(kExitFailed);
  for (int stream = 0; stream < 3; ++stream) {
    if (dup2(request.fds[static_cast<std::size_t>(stream) + 1].get(), stream) < 0) {
      _exit(kExitFailed);
    }
  }
  request.fds.clear();
  serve_held_log();
  std::vector<std::string> args = {"logbook"};
  args.insert(args.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = run_command_line(static_cast<int>(args.size()), argv.data(), RunPlace::served);
  // A command's close_log has written the log back; this holds on a path that did not.
  if (flush_database() != 0) report_error();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace logbook
