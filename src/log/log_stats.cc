/*
 * Tallies one record at a time into LogStats, whose maps make a missing entry on first use; the
 * scan itself is left to the caller.
 */
#include "log/log_stats.h"

#include <logbook/logbook.h>

#include "log/contact_fields.h"
#include "log/modes.h"
#include "log/qsl_sources.h"

namespace logbook {
namespace {

void note(Worked& worked, const std::string& value, bool confirmed) {
  if (value.empty()) return;
  worked.worked.insert(value);
  if (confirmed) worked.confirmed.insert(value);
}

}  // namespace

void stats_add(LogStats& stats, const char* record) {
  const ContactView v = contact_view(record);
  const std::string band = contact_field(record, ContactField::band);
  ++stats.contacts;
  stats.calls.insert(v.call);
  ++stats.per_band[band];
  const auto [mode, submode] = mode_adif(v.mode);
  ModeCount& count = stats.per_mode[mode];
  ++count.contacts;
  if (!submode.empty()) ++count.submodes[submode];
  ++stats.per_year[dt_year(contact_field(record, ContactField::date))];
  const bool confirmed = qsl_for_dxcc(v.qsl);
  // confirmed_by counts whatever source qsl_source_of gives, whether or not it counts for DXCC.
  if (const std::optional<QslSource> source = qsl_source_of(v.qsl)) {
    ++stats.confirmed_by[static_cast<std::size_t>(*source)];
  }
  // entities[band] makes the band's entry even when note then leaves out a blank value.
  note(stats.entities[band], v.prefix, confirmed);
  note(stats.zones[band], v.zone, confirmed);
}

}  // namespace logbook
