// The process for the host layer: its number, other processes, and ending it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/keyboard.h"

namespace logbook {
namespace {

ExitHook exit_hook = nullptr;

}  // namespace

int host_process_id() {
  return static_cast<int>(getpid());
}

bool host_process_running(int pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool host_at_exit(void (*fn)()) {
  return std::atexit(fn) == 0;
}

void host_set_exit_hook(ExitHook hook) {
  exit_hook = hook;
}

[[noreturn]] void host_exit(int status) {
  keyboard_restore();
  host_flush();
  std::fflush(stdout);
  std::fflush(stderr);
  if (exit_hook != nullptr) exit_hook(status);
  // Nothing else is wound down: open files keep what was last written to them.
  std::_Exit(status);
}

}  // namespace logbook
