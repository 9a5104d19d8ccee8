// Ending the process for the host layer.
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/keyboard.h"

namespace logbook {

[[noreturn]] void host_exit(int status) {
  keyboard_restore();
  host_flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing else is wound down: open files keep what was last written to them.
  std::_Exit(status);
}

}  // namespace logbook
