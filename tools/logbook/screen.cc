// `logbook screen`: the logging screen on the log of the folder (also what `logbook`
// alone opens on a terminal). Without a terminal on standard input and output it
// prints its usage on standard error and exits 2.
#include <unistd.h>

#include <cstdio>

#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/screen/session.h"

namespace logbook {

bool on_terminal() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

Command add_screen_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("screen", "Enter and browse contacts at the keyboard (a terminal)");
  return {command, [command] {
            if (on_terminal()) return run_screen_session();
            std::fputs(command->help(command->get_parent()->get_name()).c_str(), stderr);
            return static_cast<int>(kExitUsage);
          }};
}

}  // namespace logbook
