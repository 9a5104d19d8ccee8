// `logbook add CALL [options]`: logs one contact. Date and start time default to now
// in UTC; every value is checked by the contact rules (a call that names a station, an
// ADIF mode and submode, whole watts, an end time HH:MM) and a refused one is named with
// its limit (bad usage, exit 2). A contact that is the same QSO as a stored one is
// refused, naming that one; so is another QSO with the date, time and call of a stored
// contact, with the next free second to give it (`--time 12:00:01`): exit 1, nothing
// changed.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_record.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"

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

int run_add(ContactInput input) {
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
  return {command, [input] { return run_add(*input); }};
}

}  // namespace logbook
