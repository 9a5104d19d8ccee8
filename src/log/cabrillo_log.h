// A contest's Cabrillo log made from the contacts of the log: which contacts it takes,
// what it leaves out and why, and the whole text.
//
// A contact is taken when it lies in the window (its date and start time, UTC, from
// the first second to the last, both inside), is of the contest's mode group, on one
// of its bands, and holds the CQ zone received. Every contact read is counted once,
// under the first of those it fails, or as taken. A report the log left blank is
// written as the contest's usual one (599, 59) and counted.
//
// Invariants
//  (1) Dupes (a call worked again on the same band) are taken as every other contact:
//      the contest's checker removes them without penalty; they are counted apart.
//  (2) The QSO lines come in order of date and time, those of one second by call.
// Pure functions over contacts as views (contact_view.h); no state of their own.
#ifndef LOGBOOK_LOG_CABRILLO_LOG_H_
#define LOGBOOK_LOG_CABRILLO_LOG_H_

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/cabrillo.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"

namespace logbook {

// A moment of the window as given: YYYY-MM-DD, or with a time HH:MM or HH:MM:SS after
// a blank or a 'T' (UTC). As "YYYY-MM-DD HH:MM:SS", the first second it names, or with
// last the last one (a day alone is up to 23:59:59, HH:MM up to its 59th second); or a
// refusal naming the value.
[[nodiscard]] Checked cabrillo_moment(std::string_view given, bool last);

// What a contest log is made of besides the contacts.
struct CabrilloEntry {
  const CabrilloContest* contest = nullptr;
  std::string from;  // the window's first second, as cabrillo_moment gives it
  std::string to;    // its last second
  std::string call;  // the entrant's call, sent
  std::string zone;  // the entrant's CQ zone, sent: two digits
};

// The contacts taken so far, and the count of those left out.
struct CabrilloSelection {
  std::vector<std::pair<std::string, CabrilloQso>> qsos;  // by "date time call", unsorted
  std::set<std::string> worked;                           // call and band of the taken
  long read = 0;
  long dupes = 0;           // taken, a call already taken on its band
  long outside = 0;         // outside the window (or without a date)
  long other_mode = 0;      // not of the contest's mode group (or no mode of the tables)
  long other_band = 0;      // on none of the contest's bands (or without a band)
  long without_zone = 0;    // without a CQ zone received
  long reports_filled = 0;  // reports left blank in the log, written as the usual one
};

// Counts the contact of view and takes it for entry when it belongs in the log.
void cabrillo_take(CabrilloSelection& selection, const CabrilloEntry& entry,
                   const ContactView& view);

// The log's text: header, the QSO lines of the contacts taken in order of date and
// time, and END-OF-LOG. Sorts selection's contacts.
[[nodiscard]] std::string cabrillo_text(CabrilloSelection& selection, const CabrilloHeader& header);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CABRILLO_LOG_H_
