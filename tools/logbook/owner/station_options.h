// The options that name the station around a held log, shared by `logbook screen` and
// `logbook serve`: --udp ADDR:PORT|off (WSJT-X's messages; 127.0.0.1:2237 by default),
// --adif-udp ADDR:PORT|off (plain ADIF datagrams; off by default) and --rig [HOST:PORT]
// (rigctld; 127.0.0.1:4532 when given without an address). add_rig_option serves
// `logbook add` too.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_OPTIONS_H_
#define LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_OPTIONS_H_

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "station/rig_client.h"
#include "station/udp_listener.h"

namespace logbook {

// What a command was told of the station around the log.
struct StationOptions {
  std::optional<RigAddress> rig;                              // --rig; none: no rig is read
  UdpEndpoint udp = udp_endpoint(kDefaultWsjtxUdp).endpoint;  // --udp; off with `--udp off`
  UdpEndpoint adif_udp{.off = true};                          // --adif-udp; off unless given
};

// Adds --rig [HOST:PORT] to command, its help starting with use ("Take the band and
// mode"), filling address ("" when given without one); the option, to ask whether it
// was given.
CLI::Option* add_rig_option(CLI::App* command, std::string& address, const std::string& use);

// The texts of the station's options as given.
struct StationArguments {
  std::string rig;
  std::string udp{kDefaultWsjtxUdp};
  std::string adif_udp = "off";
  CLI::Option* rig_option = nullptr;
};

// Adds the three options to command; what they are given lands in the result.
std::shared_ptr<StationArguments> add_station_options(CLI::App* command);

// Reads the options as given into options, resolving the rig's host; false after saying
// why on standard error (an address that is none, a host that does not resolve, both
// ports the same): bad usage.
[[nodiscard]] bool read_station_options(const StationArguments& given, StationOptions& options);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_OPTIONS_H_
