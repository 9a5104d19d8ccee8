// `logbook list`: the contacts in the order of a key (--by date|call|prefix|zone),
// from a value (--from), forwards or --reverse, at most --limit of them, as a table or
// --format csv|json. Date order is the calendar's: DT holds two-digit years, so key 1
// puts 2000-2029 before 1930-1999, and the walk takes the two runs in calendar order.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;

struct ListOptions {
  std::string by = "date";
  std::string from;
  bool reverse = false;
  long limit = 0;  // 0: every contact
  std::shared_ptr<std::string> format;
};

// A key value of key k: text, then pad to the key's length. Zeros make a bound below
// every key that starts with text, 0x7F bytes one above them.
std::string bound(KeyNo k, const std::string& text, char pad) {
  const auto length = static_cast<std::size_t>(key_length(file_keys[kLogbook][k - 1]));
  std::string key = text.substr(0, length);
  key.resize(length, pad);
  return key;
}

std::string key_of(KeyNo k, const char* record) {
  char key[kKeyBufferSize];
  const int length = record_key(kLogbook, k, record, key);
  return std::string(key, static_cast<std::size_t>(length));
}

// Visits the records of key k from lo (inclusive) up to hi (exclusive), either bound
// empty for none, forwards or backwards, while visit returns true. False when visit
// stopped the walk.
bool walk(KeyNo k, const std::string& lo, const std::string& hi, bool backward,
          const std::function<bool(const char*)>& visit) {
  std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
  int rc = 0;
  if (!backward) {
    rc = lo.empty() ? record_first(kLogbook, k, r.data())
         : record_find(kLogbook, k, lo.c_str(), r.data()) == 0
             ? 0
             : record_current(kLogbook, k, r.data());
  } else if (hi.empty()) {
    rc = record_last(kLogbook, k, r.data());
  } else {
    static_cast<void>(record_find(kLogbook, k, hi.c_str(), r.data()));
    rc = record_prev(kLogbook, k, r.data());
  }
  for (; rc == 0;
       rc = backward ? record_prev(kLogbook, k, r.data()) : record_next(kLogbook, k, r.data())) {
    const std::string key = key_of(k, r.data());
    if (!backward && !hi.empty() && key >= hi) break;
    if (backward && !lo.empty() && key < lo) break;
    if (!visit(r.data())) return false;
  }
  return true;
}

// The walk in calendar order of key 1 from the date from (DT, or "" for the start).
void walk_dates(const std::string& from, bool backward,
                const std::function<bool(const char*)>& visit) {
  const std::string boundary = bound(1, "30", '\0');  // the first key of 1930
  const bool from_1900s = !from.empty() && from >= "30";
  if (!backward) {
    const std::string lo = from.empty() ? "" : bound(1, from, '\0');
    if (from.empty() || from_1900s) {
      if (!walk(1, from.empty() ? boundary : lo, "", false, visit)) return;
      walk(1, "", boundary, false, visit);
    } else {
      walk(1, lo, boundary, false, visit);
    }
    return;
  }
  const std::string hi = from.empty() ? "" : bound(1, from, '\x7F');
  if (from.empty() || !from_1900s) {
    if (!walk(1, "", from.empty() ? boundary : hi, true, visit)) return;
    walk(1, boundary, "", true, visit);
  } else {
    walk(1, boundary, hi, true, visit);
  }
}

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
    if (k == 4 && from.size() == 1) checked.text = "0" + from;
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
  std::vector<ContactView> contacts;
  const auto visit = [&](const char* record) {
    contacts.push_back(contact_view(record));
    return options.limit == 0 || static_cast<long>(contacts.size()) < options.limit;
  };
  if (k == 1) {
    walk_dates(from, options.reverse, visit);
  } else if (!options.reverse) {
    walk(k, from.empty() ? "" : bound(k, from, '\0'), "", false, visit);
  } else {
    walk(k, "", from.empty() ? "" : bound(k, from, '\x7F'), true, visit);
  }
  close_database();
  std::fputs(format_contacts(*options.format, contacts).c_str(), stdout);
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
  options->format = add_format_option(command);
  return {command, [options] { return run_list(*options); }};
}

}  // namespace logbook
