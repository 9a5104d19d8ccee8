// `logbook list`: the contacts in the order of a key (--by date|call|prefix|zone),
// from a value (--from) to one (--to), forwards or --reverse, at most --limit of them,
// as a table or --format csv|json|adif|adx. Date order is the calendar's: DT holds
// two-digit years, so key 1 puts 2000-2029 before 1930-1999, and the walk takes the two
// runs in calendar order, then the contacts without a date (said on standard error).
// The contacts of one call come in calendar order, as `find` gives them. Each contact
// is written as it is read (a table walks twice: widths, then rows). A list of the
// whole log that does not hold as many contacts as LOGBOOK.dat fails (exit 1), with
// both numbers. SIGINT, SIGTERM, SIGHUP and SIGXFSZ stop the walk and close the log
// (exit 1).
//
// A --from or --to that cannot be a value of the key, a --from past --to in the
// direction of the walk, and a --limit below 1 are bad usage (exit 2), named.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include <logbook/logbook.h>

#include "log/adif_export.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "log/log_walk.h"
#include "log/shown_text.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

struct ListOptions {
  std::string by = "date";
  std::string from;
  std::string to;
  bool reverse = false;
  long limit = 0;
  CLI::Option* limit_option = nullptr;
  std::shared_ptr<std::string> format;
};

// A --from or --to value as key k holds it; what names the option in a message.
Checked key_value(KeyNo k, const std::string& given) {
  if (k == 1) return date_text(given);
  if (k == 2) return call_name_text(given);
  if (k == 3) return prefix_text(given);
  return cq_zone_text(given);
}

// The order of a --from and a --to of key k, as the walk meets them: negative when a
// comes first, 0 when they overlap (one call sign starts the other), positive after.
int compare_values(KeyNo k, const std::string& a, const std::string& b) {
  if (k == 1) return calendar_order(a).compare(calendar_order(b));
  if (key_bound(k, a, '\0') > key_bound(k, b, '\x7F')) return 1;
  if (key_bound(k, a, '\x7F') < key_bound(k, b, '\0')) return -1;
  return 0;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "logbook: %s\n", message.c_str());
  return kExitUsage;
}

int run_list(const ListOptions& options) {
  const KeyNo k = options.by == "call"     ? 2
                  : options.by == "prefix" ? 3
                  : options.by == "zone"   ? 4
                                           : 1;
  if (options.limit_option->count() > 0 && options.limit < 1) {
    return refuse("--limit " + std::to_string(options.limit) +
                  " lists nothing; give a number of contacts of 1 or more");
  }
  std::string from;
  std::string to;
  for (const auto& [given, value, name] :
       {std::tuple{&options.from, &from, "--from"}, std::tuple{&options.to, &to, "--to"}}) {
    if (given->empty()) continue;
    const Checked checked = key_value(k, *given);
    if (!checked.ok()) {
      return refuse(std::string(name) + ": " + checked.error);
    }
    *value = checked.text;
  }
  if (!from.empty() && !to.empty()) {
    const int order = compare_values(k, from, to);
    if (!options.reverse && order > 0) {
      return refuse("--from " + options.from + " comes after --to " + options.to +
                    "; no contact lies between");
    }
    if (options.reverse && order < 0) {
      return refuse("--from " + options.from + " comes before --to " + options.to +
                    ", and --reverse walks down from --from");
    }
  }
  if (!open_log_for_reading()) return kExitFailed;
  const bool limited = options.limit_option->count() > 0;
  const std::string lo = from.empty() ? "" : key_bound(k, from, '\0');
  const std::string hi = to.empty() ? "" : key_bound(k, to, '\x7F');
  const std::string down_from = from.empty() ? "" : key_bound(k, from, '\x7F');
  const std::string down_to = to.empty() ? "" : key_bound(k, to, '\0');
  long undated = 0;
  // One walk of the contacts asked for, at most --limit of them.
  const ContactWalk walk = [&](const RecordVisit& visit) {
    long listed = 0;
    const auto counted = [&](const char* record) {
      return visit(record) && (!limited || ++listed < options.limit);
    };
    if (k == 1) {
      undated = walk_dates(from, to, options.reverse, counted).undated;
    } else if (k == 2) {
      static_cast<void>(options.reverse ? walk_calls(down_to, down_from, true, counted)
                                        : walk_calls(lo, hi, false, counted));
    } else {
      static_cast<void>(options.reverse ? walk_key(k, down_to, down_from, true, counted)
                                        : walk_key(k, lo, hi, false, counted));
    }
  };
  long listed = 0;
  if (*options.format == "adif" || *options.format == "adx") {
    const AdifForm form = *options.format == "adx" ? AdifForm::adx : AdifForm::adi;
    std::string text;
    adif_append_export_header(text, std::chrono::system_clock::now(), form);
    bool going = write_out(text);
    if (going) {
      walk([&](const char* record) {
        text.clear();
        adif_append_contact(text, record, form);
        ++listed;
        going = write_out(text) && !stop_requested();
        return going;
      });
    }
    text.clear();
    adif_append_end(text, form);
    if (going && !text.empty()) static_cast<void>(write_out(text));
  } else {
    listed = write_contacts(*options.format, walk, false);
  }
  // A walk cut short by a signal or by output that went nowhere is not a count.
  const bool whole =
      from.empty() && to.empty() && !limited && !stop_requested() && output_error() == 0;
  const StoredCount stored = whole ? count_stored() : StoredCount{};
  close_log();
  // A SIGXFSZ that came with a failed write is the write's failure, named by main.
  if (stop_requested() && output_error() == 0) {
    return say_stopped(listed, "; the list stops there");
  }
  if (undated > 0) report_undated(undated, "listed");
  if (whole && listed != stored.records) {
    std::fprintf(stderr,
                 "logbook: listed %ld contacts, but LOGBOOK.dat holds %ld; the index and the "
                 "data file disagree: run `logbook check`\n",
                 listed, stored.records);
    return kExitFailed;
  }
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
                      "Start at this value: a date YYYY-MM-DD, a call sign (or its start), a "
                      "prefix or a zone 1 to 40");
  command->add_option("--to", options->to, "End with this value, of the same kind as --from");
  command->add_flag("--reverse", options->reverse, "Walk backwards, from --from down to --to");
  options->limit_option =
      command->add_option("--limit", options->limit, "At most this many contacts (1 or more)");
  options->format = add_format_option(command, true);
  return {command, [options] { return run_list(*options); }};
}

}  // namespace logbook
