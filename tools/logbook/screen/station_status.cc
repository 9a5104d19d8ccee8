/*
 * Composes the status row as text: station_row joins the parts that are known, rig_text words the
 * rig's part, and frequency_text groups its digits.
 */
#include "tools/logbook/screen/station_status.h"

#include <cstdio>

#include "log/contact_fields.h"

namespace logbook {

std::string frequency_text(long long hz) {
  // Negated as unsigned, because the lowest long long has no positive counterpart and negating it
  // directly would overflow.
  const unsigned long long magnitude =
      hz < 0 ? 0ULL - static_cast<unsigned long long>(hz) : static_cast<unsigned long long>(hz);
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%03llu.%03llu", hz < 0 ? "-" : "", magnitude / 1000000,
                magnitude / 1000 % 1000, magnitude % 1000);
  return text;
}

std::string rig_text(const RigReading* reading) {
  if (reading == nullptr) return "rig: not connected";
  return "rig: " + frequency_text(reading->hz) + (reading->mode.empty() ? "" : " " + reading->mode);
}

std::string station_row(const StationStatus& status) {
  std::string row;
  const auto add = [&row](const std::string& part) {
    // An empty part is skipped before the separator is added, so no stray gap appears.
    if (part.empty()) return;
    if (!row.empty()) row += "   ";
    row += part;
  };
  if (status.rig_configured) add(rig_text(status.rig ? &*status.rig : nullptr));
  add(status.udp_qso);
  add(status.udp_problem);
  return row;
}

}  // namespace logbook
