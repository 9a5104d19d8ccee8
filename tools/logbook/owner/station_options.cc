/*
 * Works in two passes around CLI11's parse. First the options are declared on a command, bound to
 * strings in a shared StationArguments; after the parse, read_station_options turns those strings
 * into a rig address and two UDP endpoints. It stops at the first fault with one message on
 * standard error, and options may then be partly filled, so a caller uses them only after true.
 */
#include "tools/logbook/owner/station_options.h"

#include <cstdio>
#include <utility>

namespace logbook {

CLI::Option* add_rig_option(CLI::App* command, std::string& address, const std::string& use) {
  return command
      ->add_option("--rig", address,
                   use + " from rigctld at HOST:PORT (" + kDefaultRigAddress + " when left out)")
      ->expected(0, 1)
      ->type_name("[HOST:PORT]");
}

std::shared_ptr<StationArguments> add_station_options(CLI::App* command) {
  // CLI11 writes into these strings during the parse, so the result must be kept alive until then.
  auto given = std::make_shared<StationArguments>();
  given->rig_option = add_rig_option(command, given->rig, "Read the band and mode");
  command
      ->add_option("--udp", given->udp,
                   std::string("Take QSOs from WSJT-X's datagrams at ADDR:PORT (") +
                       std::string(kDefaultWsjtxUdp) +
                       " when left out; a multicast address joins the group), or off")
      ->type_name("ADDR:PORT|off");
  command->add_option("--adif-udp", given->adif_udp, "Take QSOs as ADIF datagrams at ADDR:PORT")
      ->type_name("ADDR:PORT");
  return given;
}

bool read_station_options(const StationArguments& given, StationOptions& options) {
  std::string error;
  // `--rig` alone and no `--rig` both leave the text empty; only the count tells them apart.
  if (given.rig_option != nullptr && given.rig_option->count() > 0) {
    options.rig.emplace();
    if (!rig_address(given.rig.empty() ? kDefaultRigAddress : given.rig, *options.rig, error)) {
      std::fprintf(stderr, "logbook: %s\n", error.c_str());
      return false;
    }
  }
  for (const auto& [text, endpoint] :
       {std::pair{&given.udp, &options.udp}, std::pair{&given.adif_udp, &options.adif_udp}}) {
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

}  // namespace logbook
