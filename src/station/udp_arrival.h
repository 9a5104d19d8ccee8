// When two QSOs that arrive over UDP are one: a sender logs each QSO twice, as "QSO
// Logged" and as "Logged ADIF", and a listener stores it once. Both arrive here as the
// ADIF text of one record (wsjtx_qso.h for the first), and they are one QSO by the log's
// own rule (same_qso.h) applied to the contacts an import of each would store: call,
// band and mode agree, the starts are equal or in one minute while one is given to the
// minute. So the second arrival is recognised by exactly the rule that would otherwise
// make it a duplicate of the first on import. A sender sends a QSO once by each way
// (ArrivalWay): the same QSO by a way it came by already is logged again, a new
// arrival, and a duplicate for import to find.
//
// Invariants
//  (1) arrival_facts looks at what import stores, not at the text: "20M" and a FREQ of
//      14.074, "FT4" and MFSK/FT4, a TIME_ON of 120315 and of 12:03:15 give equal facts.
//  (2) RecentArrivals keeps at most kRecentArrivals arrivals, the newest last.
// Single-threaded; RecentArrivals is plain data its owner holds.
#ifndef LOGBOOK_STATION_UDP_ARRIVAL_H_
#define LOGBOOK_STATION_UDP_ARRIVAL_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "log/adif_reader.h"
#include "log/same_qso.h"

namespace logbook {

inline constexpr std::size_t kRecentArrivals = 32;

// The ways a QSO arrives: a "QSO Logged" or a "Logged ADIF" message, or a datagram of
// plain ADIF.
enum class ArrivalWay : std::uint8_t { qso_logged, logged_adif, adif_datagram };

// The facts of the contact that an import of record would store; nullopt when import
// would refuse it (no usable call, date or start).
std::optional<QsoFacts> arrival_facts(const AdifRecord& record);
// The same of the first record of adif (a header before it is allowed); nullopt too when
// there is none.
std::optional<QsoFacts> arrival_facts(std::string_view adif);

// A QSO that arrived, and the ways it came by (a bit per ArrivalWay).
struct RecentArrival {
  QsoFacts facts;
  std::uint8_t ways = 0;
};

// The QSOs that arrived last.
struct RecentArrivals {
  std::deque<RecentArrival> arrivals;
};

// True when facts is one QSO (same_qso) with a recent arrival that has not come by way
// yet: another message of a QSO already taken, now remembered as come by way too.
// Otherwise remembers facts as a new arrival by way, dropping the oldest beyond
// kRecentArrivals, and returns false.
[[nodiscard]] bool arrival_seen(RecentArrivals& recent, const QsoFacts& facts, ArrivalWay way);

}  // namespace logbook

#endif  // LOGBOOK_STATION_UDP_ARRIVAL_H_
