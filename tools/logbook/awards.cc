// `logbook awards`: the DXCC and WAZ tables of the log, from one walk in storage order
// (awards.h has the counting rules), with the entities' names from the prefix tables;
// or, with --needed BAND[/GROUP], the entities still needed there. --eqsl counts eQSL
// confirmations too; --by-source shows card, LoTW and eQSL apart. As a table, CSV or
// JSON (awards_forms.h); a table on a terminal is drawn in blocks of columns that fit
// its width.
//
// A --needed that names no band or group is bad usage (exit 2); --needed without
// prefix tables fails (exit 1). SIGINT, SIGTERM, SIGHUP and SIGXFSZ stop the walk and
// close the log (exit 1).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <logbook/folder.h>
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "log/awards.h"
#include "log/bands.h"
#include "log/mode_group.h"
#include "log/prefix_tables.h"
#include "tools/logbook/awards_forms.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/stop_signals.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

struct AwardsOptions {
  bool eqsl = false;
  bool by_source = false;
  std::string needed;
  std::shared_ptr<std::string> format;
};

// Where --needed looks: a band, a mode group, or both.
struct NeededPlace {
  std::optional<std::size_t> band;
  std::optional<ModeGroup> group;
  std::string where;  // "20m", "20m CW"
};

// The place a --needed value names (BAND, BAND/GROUP); nullopt after saying why.
std::optional<NeededPlace> needed_place(const std::string& given) {
  const std::size_t slash = given.find('/');
  const std::string band = given.substr(0, slash);
  const Checked stored = band_text(band);
  if (!stored.ok()) {
    std::fprintf(stderr, "logbook: --needed %s: %s\n", given.c_str(), stored.error.c_str());
    return std::nullopt;
  }
  NeededPlace place;
  place.band = static_cast<std::size_t>(band_rank(stored.text));
  place.where = kBands[*place.band].adif;
  if (slash != std::string::npos) {
    const std::string group = given.substr(slash + 1);
    place.group = mode_group_named(group);
    if (!place.group) {
      std::fprintf(stderr, "logbook: --needed %s: %s is no mode group; give CW, PHONE or DATA\n",
                   given.c_str(), group.c_str());
      return std::nullopt;
    }
    place.where += std::string(" ") + mode_group_name(*place.group);
  }
  return place;
}

// Opens the prefix tables for reading beside the open log when they are loaded; true
// when they are open then. In an owner's child they are the owner's, open or not.
// Tables still held by a writer after the wait end the command (exit 1).
bool open_tables_for_reading() {
  if (serving_held_log()) return open_prefix_tables();
  const FileNo tables[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};
  if (!schema_files_present(".", tables)) return false;
  if (open_waiting(tables, LogAccess::read) != 0) {
    if (errno != EBUSY) return false;
    std::fprintf(stderr, "logbook: the prefix tables are open in another program%s\n",
                 holder_note().c_str());
    close_log();
    std::exit(kExitFailed);
  }
  return true;
}

int run_awards(const AwardsOptions& options) {
  std::optional<NeededPlace> place;
  if (!options.needed.empty()) {
    place = needed_place(options.needed);
    if (!place) return kExitUsage;
  }
  if (!open_log_for_reading()) return kExitFailed;
  AwardCounts counts;
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  static_cast<void>(record_scan_reset(kLogbook));
  while (!stop_requested() && record_scan_next(kLogbook, record.data()) == 0) {
    awards_add(counts, record.data());
  }
  std::map<std::string, std::string> names;
  if (!stop_requested() && open_tables_for_reading()) names = prefix_entities();
  close_log();
  if (stop_requested()) return say_stopped(counts.contacts, "; nothing was counted");
  const std::uint8_t counted = counted_sources(options.eqsl);
  const std::string& format = *options.format;
  bool replaced = false;
  if (place) {
    if (names.empty()) {
      std::fputs(
          "logbook: the prefix tables are empty, so no entity is known to be needed; run "
          "`logbook prefixes load`\n",
          stderr);
      return kExitFailed;
    }
    const AwardNeeded needed = awards_needed(counts, names, place->band, place->group, counted);
    const NeededShown shown{needed, names, place->where, options.eqsl};
    write_out(format == "csv"    ? needed_csv(shown)
              : format == "json" ? needed_json(shown, replaced)
                                 : needed_table(shown));
  } else {
    AwardsShown shown{counts, names, counted, options.by_source};
    if (format == "table") {
      int columns = 0;
      int rows = 0;
      // Standard output that is no terminal has no size: the table is drawn whole.
      write_out(awards_table(shown, terminal_size(columns, rows) ? columns : 0));
    } else {
      write_out(format == "csv" ? awards_csv(shown) : awards_json(shown));
      replaced = shown.replaced;
      if (format == "csv") std::fputs(awards_notes(shown, "logbook: ").c_str(), stderr);
    }
  }
  if (replaced) {
    std::fputs("logbook: the log holds bytes that are not UTF-8; the JSON shows each as U+FFFD\n",
               stderr);
  }
  return kExitOk;
}

}  // namespace

Command add_awards_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "awards", "The DXCC and WAZ tables: entities and zones worked and confirmed");
  auto options = std::make_shared<AwardsOptions>();
  command->add_flag("--eqsl", options->eqsl, "Count eQSL confirmations too");
  command->add_flag("--by-source", options->by_source,
                    "Show card, LoTW and eQSL confirmations apart");
  command->add_option("--needed", options->needed,
                      "The entities still needed on a band, or a band and a mode group: 20m, "
                      "20m/CW, 40m/DATA");
  options->format = add_format_option(command);
  return {command, [options] { return run_awards(*options); }};
}

}  // namespace logbook
