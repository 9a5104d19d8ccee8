// `logbook stats`: the log's statistics, from one scan in storage order: contacts and
// distinct calls, contacts per band, per mode and per year (calendar order), and per
// band the entities and zones worked and confirmed (by a card or LoTW).
//
// Output, for people:
//   Contacts: N, distinct calls: C
//   Confirmed: K (card Y, LoTW L, eQSL E); entities and zones count card and LoTW
//                                                  (when any contact is confirmed)
//   Band   Contacts  Entities (confirmed)  Zones (confirmed)
//   ...      (one line per band, in order of frequency, named as the ADIF standard
//            names it; "-" for contacts without a band)
//   Mode  Contacts
//   ...      (one line per ADIF mode, A-Z, and indented beneath it one per submode:
//            USB and LSB under SSB)
//   Year  Contacts
//
// SIGINT, SIGTERM, SIGHUP and SIGXFSZ stop the scan and close the log (exit 1).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_view.h"
#include "log/log_stats.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

// A stored value as the table shows it: "-" for none, control characters escaped.
std::string or_dash(const std::string& value) {
  return value.empty() ? "-" : table_text(value);
}

std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string stats_text(const LogStats& stats) {
  std::string text = "Contacts: " + std::to_string(stats.contacts) +
                     ", distinct calls: " + std::to_string(stats.calls.size()) + "\n";
  if (stats.contacts == 0) return text;
  const auto [card, lotw, eqsl] = stats.confirmed_by;
  if (card + lotw + eqsl > 0) {
    text += "Confirmed: " + std::to_string(card + lotw + eqsl) + " (card " + std::to_string(card) +
            ", LoTW " + std::to_string(lotw) + ", eQSL " + std::to_string(eqsl) +
            "); entities and zones count card and LoTW\n";
  }
  text += "\nBand   Contacts  Entities (confirmed)  Zones (confirmed)\n";
  // Bands in order of frequency; a stored form the table does not know comes last.
  std::vector<std::string> bands;
  for (const auto& [band, count] : stats.per_band) bands.push_back(band);
  std::stable_sort(bands.begin(), bands.end(), [](const std::string& a, const std::string& b) {
    return static_cast<unsigned>(band_rank(a)) < static_cast<unsigned>(band_rank(b));
  });
  for (const std::string& band : bands) {
    const Worked& e = stats.entities.at(band);
    const Worked& z = stats.zones.at(band);
    const char* adif = band_adif(band);
    text +=
        pad(adif != nullptr ? adif : or_dash(band), 7) +
        pad(std::to_string(stats.per_band.at(band)), 10) +
        pad(std::to_string(e.worked.size()) + " (" + std::to_string(e.confirmed.size()) + ")", 22) +
        std::to_string(z.worked.size()) + " (" + std::to_string(z.confirmed.size()) + ")\n";
  }
  std::size_t width = 6;
  for (const auto& [mode, count] : stats.per_mode) {
    width = std::max(width, or_dash(mode).size() + 2);
    for (const auto& [submode, n] : count.submodes) {
      width = std::max(width, table_text(submode).size() + 3);
    }
  }
  text += "\n" + pad("Mode", width) + "Contacts\n";
  for (const auto& [mode, count] : stats.per_mode) {
    text += pad(or_dash(mode), width) + std::to_string(count.contacts) + "\n";
    for (const auto& [submode, n] : count.submodes) {
      text += pad("  " + table_text(submode), width) + std::to_string(n) + "\n";
    }
  }
  text += "\nYear  Contacts\n";
  for (const auto& [year, count] : stats.per_year) {
    text += pad(year == 0 ? "-" : std::to_string(year), 6) + std::to_string(count) + "\n";
  }
  return text;
}

int run_stats() {
  if (!open_log_for_reading()) return kExitFailed;
  LogStats stats;
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  static_cast<void>(record_scan_reset(kLogbook));
  while (!stop_requested() && record_scan_next(kLogbook, record.data()) == 0) {
    stats_add(stats, record.data());
  }
  close_log();
  if (stop_requested()) return say_stopped(stats.contacts, "; nothing was counted");
  write_out(stats_text(stats));
  return kExitOk;
}

}  // namespace

Command add_stats_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "stats", "Count the contacts: per band, mode and year, entities and zones worked");
  return {command, run_stats};
}

}  // namespace logbook
