// `logbook find CALL`: every contact made with a call sign, in calendar order, as a
// table (or --format csv|json). The call is upper-cased and its characters and length
// checked as `add` checks them; one that cannot be a call is bad usage (exit 2), a
// call not in the log exit 1.
#include <cstdio>
#include <memory>
#include <string>

#include <logbook/logbook.h>

#include "log/contact_rules.h"
#include "log/log_walk.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

int run_find(const std::string& given, const std::string& format) {
  const Checked call = call_name_text(given);
  if (!call.ok()) {
    std::fprintf(stderr, "logbook: %s\n", call.error.c_str());
    return kExitUsage;
  }
  if (!open_log_for_reading()) return kExitFailed;
  // The contacts of the call (as stored), by key 2, in calendar order.
  const std::string key = key_bound(2, call.text, ' ');
  std::string next = key;  // the least key after it
  ++next.back();
  const long found = write_contacts(
      format,
      [&](const RecordVisit& visit) { static_cast<void>(walk_calls(key, next, false, visit)); },
      true);
  close_log();
  if (found == 0) {
    std::fprintf(stderr, "logbook: no contact with %s in the log\n", call.text.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

Command add_find_command(CLI::App& app) {
  CLI::App* find = app.add_subcommand("find", "Show every contact made with a call sign");
  auto call = std::make_shared<std::string>();
  find->add_option("CALL", *call, "The call sign, e.g. DL1ABC")->required();
  const std::shared_ptr<std::string> format = add_format_option(find);
  return {find, [call, format] { return run_find(*call, *format); }};
}

}  // namespace logbook
