// `logbook serve`: holds the log of the folder in the foreground for the station
// (owner/station.h) until SIGINT, SIGTERM or SIGHUP, which close the log as a command's
// end does: it runs the work of every other `logbook` command that finds the log held,
// stores the QSOs that WSJT-X and its kin send over UDP, and follows the rig.
// On standard output: where it listens, then one line per QSO that came over UDP (stored,
// a duplicate or rejected) and per change of the rig's band or mode, or of its
// connection; a line when it ends.
// A UDP port that cannot be had ends it before it serves (exit 1): `--udp off` (or
// `--adif-udp off`) does without.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "station/rig_mode.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/station.h"
#include "tools/logbook/screen/station_status.h"
#include "tools/logbook/stop_signals.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

std::string socket_path() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return (error ? std::filesystem::path(".") : folder) / std::string(kOwnerSocketName);
}

// The advice after a UDP port could not be had: the options that serve without the
// ports that failed ("; `--udp off` serves without it").
std::string without_ports(const StationOptions& options, const Station& station) {
  std::vector<std::string> offs;
  if (!options.udp.off && station.wsjtx.fd < 0) offs.emplace_back("`--udp off`");
  if (!options.adif_udp.off && station.adif.fd < 0) offs.emplace_back("`--adif-udp off`");
  if (offs.size() == 2) return "; " + offs[0] + " and " + offs[1] + " serve without them";
  return offs.empty() ? "" : "; " + offs[0] + " serves without it";
}

void say(const std::string& line) {
  write_out(line);
  std::fflush(stdout);
}

int run_serve(const StationOptions& options) {
  if (!open_log()) return kExitFailed;
  Station station;
  std::string problem;
  if (!station_start(station, options, problem) || !station.udp_problem.empty()) {
    std::fprintf(stderr, "logbook: %s%s\n",
                 problem.empty() ? station.udp_problem.c_str() : problem.c_str(),
                 problem.empty() ? without_ports(options, station).c_str() : "");
    station_stop(station);
    close_log();
    return kExitFailed;
  }
  say("logbook serve: commands reach the log through " + socket_path() + "\n");
  for (const auto& [listener, what] :
       {std::pair{&station.wsjtx, "WSJT-X messages"}, std::pair{&station.adif, "ADIF datagrams"}}) {
    if (listener->fd >= 0) {
      say(std::string("logbook serve: ") + what + " on UDP " +
          udp_endpoint_text(listener->endpoint) + "\n");
    }
  }
  if (options.rig) say("logbook serve: the rig through rigctld at " + options.rig->text + "\n");
  const std::function<void(char*)> fill = prefix_fill(open_prefix_tables());
  const int wake = stop_wake_fd();
  std::string rig_said;
  std::vector<pollfd> fds;
  while (!stop_requested()) {
    fds.clear();
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    station_poll_fds(station, fds);
    const int ready = poll(fds.data(), fds.size(), station_wait_ms(station, OwnerClock::now()));
    if (ready < 0 && errno != EINTR) break;
    const StationEvents events = station_step(station, fds, OwnerClock::now(), fill);
    for (const UdpOutcome& arrival : events.arrivals) say(arrival.line);
    if (station.rig) {
      // The rig as its band or mode changes (or it comes and goes), not every answer.
      const RigReading* reading = station.rig->reading();
      const std::string state =
          reading == nullptr ? "" : band_of_hz(reading->hz) + " " + reading->mode;
      if (state != rig_said) say(rig_text(reading) + "\n");
      rig_said = state;
    }
  }
  const long served = station.owner.served;
  const UdpIntake& udp = station.intake;
  station_stop(station);
  close_log();
  say("logbook serve: the log is closed; commands run: " + std::to_string(served) +
      ", QSOs over UDP stored: " + std::to_string(udp.stored) + ", duplicates: " +
      std::to_string(udp.duplicates) + ", rejected: " + std::to_string(udp.rejected) +
      ", datagrams refused: " + std::to_string(udp.bad) + "\n");
  return kExitOk;
}

}  // namespace

Command add_serve_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "serve",
      "Hold the log for the station: run other commands' work on it, store WSJT-X's QSOs, "
      "follow the rig; until stopped");
  auto given = add_station_options(command);
  return {command, [given] {
            StationOptions options;
            if (!read_station_options(*given, options)) return static_cast<int>(kExitUsage);
            return run_serve(options);
          }};
}

}  // namespace logbook
