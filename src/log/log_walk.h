// Walking the contacts of an open LOGBOOK in the order of a key, from a value, either
// way, through the record layer's cursors. Date order is the calendar's: DT holds
// two-digit years, so key 1 puts 2000-2029 before 1930-1999; the date walk takes the
// two runs of the key in calendar order.
//
// Invariants
//  (1) Every contact in the range is visited once, in the order promised, until visit
//      returns false.
//  (2) Nothing is written; only the cursors of the keys walked and the current record
//      move.
// Requires: LOGBOOK (FileNo 0) is open.
#ifndef LOGBOOK_LOG_LOG_WALK_H_
#define LOGBOOK_LOG_LOG_WALK_H_

#include <functional>
#include <string>

#include <logbook/logbook.h>

namespace logbook {

// Called with each record; returns false to stop.
using RecordVisit = std::function<bool(const char* record)>;

// A key value of key k of LOGBOOK: text, padded to the key's length with pad. Zeros
// make a bound below every key that starts with text, 0x7F bytes one above them.
std::string key_bound(KeyNo k, const std::string& text, char pad);

// Visits the records of key k from lo (inclusive) up to hi (exclusive), either bound
// empty for none, forwards or backwards. False when visit stopped the walk.
bool walk_key(KeyNo k, const std::string& lo, const std::string& hi, bool backward,
              const RecordVisit& visit);

// As walk_key for key 2 (call sign), but the contacts of one call come in calendar order
// of date and time (backwards: latest first), as they do for `find`, not in the order
// they were stored.
bool walk_calls(const std::string& lo, const std::string& hi, bool backward,
                const RecordVisit& visit);

// Visits the contacts in calendar order of date and time, from the DT value from
// ("" for the first) forwards, or backwards from the end of that day (from "" the
// last). With to (a DT, "" for none) the forward walk stops after that day.
void walk_dates(const std::string& from, const std::string& to, bool backward,
                const RecordVisit& visit);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_WALK_H_
