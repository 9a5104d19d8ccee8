// `logbook screen`: the logging screen on the log of the folder (also what `logbook`
// alone opens on a terminal). Without a terminal on standard input and output it
// prints its usage on standard error and exits 2. --rig, --udp and --adif-udp name the
// station around the log (owner/station_options.h); an address that is none (or a rig
// host that does not resolve) is bad usage, exit 2, before the log is opened.
#include <unistd.h>

#include <cstdio>

#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/station_options.h"
#include "tools/logbook/screen/session.h"

namespace logbook {

bool on_terminal() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

Command add_screen_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("screen", "Enter and browse contacts at the keyboard (a terminal)");
  auto given = add_station_options(command);
  return {command, [command, given] {
            StationOptions options;
            if (!read_station_options(*given, options)) return static_cast<int>(kExitUsage);
            if (on_terminal()) return run_screen_session(options);
            std::fputs(command->help(command->get_parent()->get_name()).c_str(), stderr);
            return static_cast<int>(kExitUsage);
          }};
}

}  // namespace logbook
