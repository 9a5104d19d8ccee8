/*
 * Reduces a record to the facts of the contact import would store, and matches them against a
 * short queue of earlier arrivals, each holding a bit set of the ways it came by.
 */
#include "station/udp_arrival.h"

#include <algorithm>

#include "log/adif_import.h"

namespace logbook {

std::optional<QsoFacts> arrival_facts(const AdifRecord& record) {
  const ImportedContact contact = adif_contact(record);
  if (!contact.rejected.empty()) return std::nullopt;
  return qso_facts(contact.record.data());
}

std::optional<QsoFacts> arrival_facts(std::string_view adif) {
  AdifScan scan = adif_open(adif);
  AdifRecord record;
  if (!adif_next(scan, record)) return std::nullopt;
  return arrival_facts(record);
}

bool arrival_seen(RecentArrivals& recent, const QsoFacts& facts, ArrivalWay way) {
  // A QSO first come as logged_adif is kept with ways 2; its qso_logged message (bit 1) matches
  // and makes ways 3, after which that entry matches neither way again.
  const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(way));
  const auto other_message = [&](const RecentArrival& a) {
    return (a.ways & bit) == 0 && same_qso(a.facts, facts);
  };
  const auto found = std::find_if(recent.arrivals.begin(), recent.arrivals.end(), other_message);
  if (found != recent.arrivals.end()) {
    found->ways |= bit;
    return true;
  }
  recent.arrivals.push_back({facts, bit});
  if (recent.arrivals.size() > kRecentArrivals) recent.arrivals.pop_front();
  return false;
}

}  // namespace logbook
