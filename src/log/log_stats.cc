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
  char band[8];
  if (field_get(0, record, element_named("BAND"), band, sizeof band) != 0) band[0] = '\0';
  ++stats.contacts;
  stats.calls.insert(v.call);
  ++stats.per_band[band];
  ++stats.per_mode[v.mode];
  char dt[8];
  const int year = field_get(0, record, element_named("DT"), dt, sizeof dt) == 0 ? dt_year(dt) : 0;
  ++stats.per_year[year];
  const bool confirmed = v.qsl == "Y";
  note(stats.entities[band], v.prefix, confirmed);
  note(stats.zones[band], v.zone, confirmed);
}

}  // namespace logbook
