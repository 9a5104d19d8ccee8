#include "station/udp_arrival.h"

#include <algorithm>

#include "log/adif_import.h"
#include "log/adif_reader.h"

namespace logbook {

std::optional<QsoFacts> arrival_facts(std::string_view adif) {
  AdifScan scan = adif_open(adif);
  AdifRecord record;
  if (!adif_next(scan, record)) return std::nullopt;
  const ImportedContact contact = adif_contact(record);
  if (!contact.rejected.empty()) return std::nullopt;
  return qso_facts(contact.record.data());
}

bool arrival_seen(RecentArrivals& recent, const QsoFacts& facts) {
  const auto same = [&facts](const QsoFacts& f) { return same_qso(f, facts); };
  if (std::any_of(recent.facts.begin(), recent.facts.end(), same)) return true;
  recent.facts.push_back(facts);
  if (recent.facts.size() > kRecentArrivals) recent.facts.pop_front();
  return false;
}

}  // namespace logbook
