// When two QSOs that arrive over UDP are one: a sender logs each QSO twice, as "QSO
// Logged" and as "Logged ADIF", and a listener stores it once. Both arrive here as the
// ADIF text of one record (wsjtx_qso.h for the first), and they are one QSO by the log's
// own rule (same_qso.h) applied to the contacts an import of each would store: call,
// band and mode agree, the starts are equal or in one minute while one is given to the
// minute. So the second arrival is recognised by exactly the rule that would otherwise
// make it a duplicate of the first on import.
//
// Invariants
//  (1) arrival_facts looks at what import stores, not at the text: "20M" and a FREQ of
//      14.074, "FT4" and MFSK/FT4, a TIME_ON of 120315 and of 12:03:15 give equal facts.
//  (2) RecentArrivals keeps at most kRecentArrivals facts, the newest last.
// Single-threaded; RecentArrivals is plain data its owner holds.
#ifndef LOGBOOK_STATION_UDP_ARRIVAL_H_
#define LOGBOOK_STATION_UDP_ARRIVAL_H_

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "log/same_qso.h"

namespace logbook {

inline constexpr std::size_t kRecentArrivals = 32;

// The facts of the contact that an import of the first record of adif (a header before
// it is allowed) would store; nullopt when there is no record or import would refuse it
// (no usable call, date or start).
std::optional<QsoFacts> arrival_facts(std::string_view adif);

// The QSOs that arrived last.
struct RecentArrivals {
  std::deque<QsoFacts> facts;
};

// True when facts is one QSO (same_qso) with one of the recent arrivals: the second
// message of a QSO already taken. Otherwise remembers facts, dropping the oldest beyond
// kRecentArrivals, and returns false.
[[nodiscard]] bool arrival_seen(RecentArrivals& recent, const QsoFacts& facts);

}  // namespace logbook

#endif  // LOGBOOK_STATION_UDP_ARRIVAL_H_
