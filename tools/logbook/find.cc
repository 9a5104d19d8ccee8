// `logbook find CALL`: every contact made with a call sign, in calendar order, as a
// table (or --format csv|json). The call is upper-cased and its characters and length
// checked as `add` checks them; one that cannot be a call is bad usage (exit 2), a
// call not in the log exit 1.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;
constexpr KeyNo kByCall = 2;

// Every contact with the call sign call (as stored), read by key 2.
std::vector<ContactView> contacts_with(const std::string& call) {
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, record.data());
  static_cast<void>(field_set(kLogbook, record.data(), element_named("CALLSIGN"), call.c_str()));
  char key[kKeyBufferSize];
  const int length = record_key(kLogbook, kByCall, record.data(), key);
  std::vector<ContactView> found;
  for (int rc = record_find(kLogbook, kByCall, key, record.data()); rc == 0;
       rc = record_next(kLogbook, kByCall, record.data())) {
    char now[kKeyBufferSize];
    static_cast<void>(record_key(kLogbook, kByCall, record.data(), now));
    if (!std::equal(key, key + length, now)) break;
    found.push_back(contact_view(record.data()));
  }
  std::sort(found.begin(), found.end(), [](const ContactView& a, const ContactView& b) {
    return a.date + a.time < b.date + b.time;
  });
  return found;
}

int run_find(const std::string& given, const std::string& format) {
  const Checked call = call_name_text(given);
  if (!call.ok()) {
    std::fprintf(stderr, "logbook: %s\n", call.error.c_str());
    return kExitUsage;
  }
  if (!open_log()) return kExitFailed;
  const std::vector<ContactView> found = contacts_with(call.text);
  close_log();
  if (found.empty()) {
    std::fprintf(stderr, "logbook: no contact with %s in the log\n", call.text.c_str());
    return kExitFailed;
  }
  write_out(format_contacts(format, found));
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
