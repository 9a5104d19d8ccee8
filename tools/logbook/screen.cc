// `logbook screen`: the logging screen on the log of the folder (also what `logbook`
// alone opens on a terminal). Without a terminal on standard input and output it
// prints its usage on standard error and exits 2. --rig, --udp and --adif-udp name the
// station around the log; an address that is none (or a rig host that does not
// resolve) is bad usage, exit 2, before the log is opened.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/screen/session.h"

namespace logbook {
namespace {

// The texts of the station's options as given.
struct StationTexts {
  std::string rig;
  std::string udp{kDefaultWsjtxUdp};
  std::string adif_udp = "off";
};

// Reads the station's options into options; false after saying why on standard error.
bool station_options(const StationTexts& texts, bool rig_given, ScreenOptions& options) {
  std::string error;
  if (rig_given) {
    options.rig.emplace();
    if (!rig_address(texts.rig.empty() ? kDefaultRigAddress : texts.rig, *options.rig, error)) {
      std::fprintf(stderr, "logbook: %s\n", error.c_str());
      return false;
    }
  }
  for (const auto& [text, endpoint] :
       {std::pair{&texts.udp, &options.udp}, std::pair{&texts.adif_udp, &options.adif_udp}}) {
    ParsedEndpoint parsed = udp_endpoint(*text);
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "logbook: %s\n", parsed.error.c_str());
      return false;
    }
    *endpoint = parsed.endpoint;
  }
  if (!options.udp.off && !options.adif_udp.off && options.udp.port == options.adif_udp.port &&
      options.udp.address == options.adif_udp.address) {
    std::fprintf(stderr,
                 "logbook: --udp and --adif-udp both name %s; give each a port of its own\n",
                 udp_endpoint_text(options.udp).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool on_terminal() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

Command add_screen_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("screen", "Enter and browse contacts at the keyboard (a terminal)");
  auto texts = std::make_shared<StationTexts>();
  CLI::Option* rig_option =
      command
          ->add_option("--rig", texts->rig,
                       std::string("Read the band and mode from rigctld at HOST:PORT (") +
                           kDefaultRigAddress + " when left out)")
          ->expected(0, 1)
          ->type_name("[HOST:PORT]");
  command
      ->add_option("--udp", texts->udp,
                   std::string("Take QSOs from WSJT-X's datagrams at ADDR:PORT (") +
                       std::string(kDefaultWsjtxUdp) + " when left out), or off")
      ->type_name("ADDR:PORT|off");
  command->add_option("--adif-udp", texts->adif_udp, "Take QSOs as ADIF datagrams at ADDR:PORT")
      ->type_name("ADDR:PORT");
  return {command, [command, texts, rig_option] {
            ScreenOptions options;
            if (!station_options(*texts, rig_option->count() > 0, options)) {
              return static_cast<int>(kExitUsage);
            }
            if (on_terminal()) return run_screen_session(options);
            std::fputs(command->help(command->get_parent()->get_name()).c_str(), stderr);
            return static_cast<int>(kExitUsage);
          }};
}

}  // namespace logbook
