// Walking the contacts of an open LOGBOOK in the order of a key, from a value, either
// way, through the record layer's cursors. Date order is the calendar's: DT holds
// two-digit years, so key 1 puts 2000-2029 before 1930-1999; the date walk takes the
// two runs of the key in calendar order, and after them the contacts whose DT is no
// date (not six digits, as a damaged record may hold), a place of their own after 2029.
//
// Invariants
//  (1) Every contact in the range is visited once, in the order promised, until visit
//      returns false, whatever bytes its key holds: bounds are compared as the index
//      orders keys (key_order, signed bytes), so a walk ends only where the index does.
//  (2) A walk of a whole key (no bounds) visits every record the index holds; a whole
//      date walk does too, the contacts without a date last (backwards: first).
//  (3) Nothing is written; only the cursors of the keys walked and the current record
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
// make a bound below every key that starts with text and a date or call character
// after it, 0x7F bytes one above every key that starts with text.
std::string key_bound(KeyNo k, const std::string& text, char pad);

// Visits the records of key k from lo (inclusive) up to hi (exclusive), either bound
// empty for none, forwards or backwards. False when visit stopped the walk.
bool walk_key(KeyNo k, const std::string& lo, const std::string& hi, bool backward,
              const RecordVisit& visit);

// As walk_key for key 2 (call sign), but the contacts of one call come in calendar order
// of date and time (backwards: latest first), as they do for `find`, not in the order
// they were stored; those of the call without a date come after its dated ones.
bool walk_calls(const std::string& lo, const std::string& hi, bool backward,
                const RecordVisit& visit);

// How a date walk went.
struct DatesWalked {
  bool stopped = false;  // visit returned false
  long undated = 0;      // contacts visited whose DT is no date
};

// Visits the contacts in calendar order of date and time, from the DT value from
// ("" for the first) up to the end of the day to ("" for the last, and then the
// contacts without a date). Backwards: from the end of the day from ("" for the
// contacts without a date, then the last day) down to the start of the day to.
// Without with_undated the contacts without a date are left out: a backward walk from
// the end then starts at once, where it would first read the data file to learn
// whether any are there. Requires: from and to are DT values (or ""), from not past to
// in the walk's direction.
DatesWalked walk_dates(const std::string& from, const std::string& to, bool backward,
                       const RecordVisit& visit, bool with_undated = true);

// The live records of the LOGBOOK data file, read in storage order, not through an
// index: what a whole walk must have visited.
struct StoredCount {
  long records = 0;
  long undated = 0;  // among them, records whose DT is no date
};
StoredCount count_stored();

// True when the DT of a LOGBOOK record is a date (six digits).
bool has_date(const char* record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_WALK_H_
