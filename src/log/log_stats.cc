#include "log/log_stats.h"

#include <logbook/logbook.h>

#include "log/contact_rules.h"
#include "log/contact_view.h"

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
  const std::string band = contact_field(record, "BAND");
  ++stats.contacts;
  stats.calls.insert(v.call);
  ++stats.per_band[band];
  ++stats.per_mode[v.mode];
  ++stats.per_year[dt_year(contact_field(record, "DT"))];
  const bool confirmed = v.qsl == "Y";
  note(stats.entities[band], v.prefix, confirmed);
  note(stats.zones[band], v.zone, confirmed);
}

}  // namespace logbook
