// `logbook add CALL [options]`: logs one contact. Date and start time default to now
// in UTC; every value is checked by the contact rules (a call that names a station, an
// ADIF mode and submode, whole watts, an end time HH:MM) and a refused one is named with
// its limit (bad usage, exit 2). A contact that is the same QSO as a stored one is
// refused, naming that one; so is another QSO with the date, time and call of a stored
// contact, with the next free second to give it (`--time 12:00:01`): exit 1, nothing
// changed. With --rig, the band and the mode come from rigctld unless given; a rig that
// cannot be read stores nothing (exit 1).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_record.h"
#include "station/rig_client.h"
#include "station/rig_mode.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/station_options.h"

namespace logbook {
namespace {

// Fills in the date and the time left out with the time now, in UTC.
void default_to_now(ContactInput& input) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  if (input.date.empty() && std::strftime(text, sizeof text, "%Y-%m-%d", &utc) > 0) {
    input.date = text;
  }
  if (input.time.empty() && std::strftime(text, sizeof text, "%H:%M:%S", &utc) > 0) {
    input.time = text;
  }
}

// How long `add --rig` gives rigctld, from connecting to the answer.
constexpr std::chrono::milliseconds kRigTimeout{2000};

// Fills the band, and the mode with its submode, that input leaves out from the rig at
// address (HOST:PORT): a band when the frequency is in one, a mode when the rig's maps
// to one. kExitOk, or the exit status after saying why on standard error: bad usage for
// an address that is none, failed for a rig that cannot be read.
int take_from_rig(const std::string& address, ContactInput& input) {
  RigAddress rig;
  RigReading reading;
  std::string error;
  if (!rig_address(address, rig, error)) {
    std::fprintf(stderr, "logbook: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!read_rig(rig, kRigTimeout, reading, error)) {
    std::fprintf(stderr, "logbook: the rig at %s cannot be reached (%s); nothing was stored\n",
                 address.c_str(), error.c_str());
    return kExitFailed;
  }
  const std::string band = band_of_hz(reading.hz);
  if (input.band.empty() && !band.empty()) input.band = band_adif(band);
  const LogMode mode = log_mode_of_rig(reading.mode);
  if (input.mode.empty() && input.submode.empty()) {
    input.mode = mode.mode;
    input.submode = mode.submode;
  }
  return kExitOk;
}

int run_add(ContactInput input, const std::string* rig) {
  if (rig != nullptr) {
    const int status = take_from_rig(*rig, input);
    if (status != kExitOk) return status;
  }
  default_to_now(input);
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  std::string error;
  if (!contact_record(input, record.data(), error)) {
    std::fprintf(stderr, "logbook: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!open_log()) return kExitFailed;
  Clash clash;
  const int rc = add_contact(record.data(), open_prefix_tables(), clash);
  const int code = errno;
  if (rc != 0 && code == DUPLICATE) say_exists(record.data(), clash, nullptr, "--date", "--time");
  close_log();
  if (rc != 0) return kExitFailed;
  say_done("Added", record.data());
  return kExitOk;
}

}  // namespace

Command add_add_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("add", "Log one contact");
  auto input = std::make_shared<ContactInput>();
  command->add_option("CALL", input->call, "The call sign worked")->required();
  command->add_option("--date", input->date, "Its date, YYYY-MM-DD (UTC; today when left out)");
  command->add_option("--time", input->time,
                      "Its start time, HH:MM or HH:MM:SS (UTC; now when left out)");
  add_contact_values(command, *input);
  auto rig = std::make_shared<std::string>();
  CLI::Option* rig_option = add_rig_option(command, *rig, "Take the band and mode");
  rig_option->description(rig_option->get_description() + "; --band and --mode win");
  return {command, [input, rig, rig_option] {
            if (rig_option->count() == 0) return run_add(*input, nullptr);
            if (rig->empty()) *rig = kDefaultRigAddress;
            return run_add(*input, rig.get());
          }};
}

}  // namespace logbook
