// `logbook list`: the contacts in the order of a key (--by date|call|prefix|zone),
// from a value (--from), forwards or --reverse, at most --limit of them, as a table or
// --format csv|json|adif. Date order is the calendar's: DT holds two-digit years, so key 1
// puts 2000-2029 before 1930-1999, and the walk takes the two runs in calendar order.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_export.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "log/log_walk.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"

namespace logbook {
namespace {

struct ListOptions {
  std::string by = "date";
  std::string from;
  bool reverse = false;
  long limit = 0;  // 0: every contact
  std::shared_ptr<std::string> format;
};

int run_list(const ListOptions& options) {
  const KeyNo k = options.by == "call"     ? 2
                  : options.by == "prefix" ? 3
                  : options.by == "zone"   ? 4
                                           : 1;
  std::string from = options.from;
  if (!from.empty()) {
    Checked checked{from, ""};
    if (k == 1) checked = date_text(from);
    if (k == 2) checked = call_sign_text(from);
    if (k == 4) checked.text = zone_text(from);
    if (!checked.ok()) {
      std::fprintf(stderr, "logbook: %s\n", checked.error.c_str());
      return kExitUsage;
    }
    from = checked.text;
    if (k == 3) {
      for (char& c : from) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!open_log()) return kExitFailed;
  const bool adif = *options.format == "adif";
  std::vector<ContactView> contacts;
  std::string adif_text;
  if (adif) append_adif_header(adif_text);
  long listed = 0;
  const auto visit = [&](const char* record) {
    if (adif) {
      adif_append_contact(adif_text, record);
    } else {
      contacts.push_back(contact_view(record));
    }
    return options.limit == 0 || ++listed < options.limit;
  };
  if (k == 1) {
    walk_dates(from, "", options.reverse, visit);
  } else if (!options.reverse) {
    walk_key(k, from.empty() ? "" : key_bound(k, from, '\0'), "", false, visit);
  } else {
    walk_key(k, "", from.empty() ? "" : key_bound(k, from, '\x7F'), true, visit);
  }
  close_log();
  std::fputs(adif ? adif_text.c_str() : format_contacts(*options.format, contacts).c_str(), stdout);
  return kExitOk;
}

}  // namespace

Command add_list_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand("list", "List the contacts in the order of a key");
  auto options = std::make_shared<ListOptions>();
  command->add_option("--by", options->by, "The order: date, call, prefix or zone")
      ->check(CLI::IsMember({"date", "call", "prefix", "zone"}))
      ->capture_default_str();
  command->add_option("--from", options->from,
                      "Start at this value: a date YYYY-MM-DD, a call sign, a prefix or a zone");
  command->add_flag("--reverse", options->reverse, "Walk backwards, from the value down");
  command->add_option("--limit", options->limit, "At most this many contacts")
      ->check(CLI::PositiveNumber);
  options->format = add_format_option(command, true);
  return {command, [options] { return run_list(*options); }};
}

}  // namespace logbook
