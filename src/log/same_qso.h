// When two contacts are one QSO. A contact is known here by its call, band, mode and
// start; two contacts are the same QSO when call, band and mode agree and the starts
// are equal, or fall in the same minute while one of the two is given only to the
// minute. A start given to the minute is stored with seconds 00 (a TIME_ON of four
// digits, `--time HH:MM`), so a stored time whose seconds are 00 counts as one: 12:00
// and 12:00:15 are one QSO, 12:00:10 and 12:00:40 (both to the second) are two.
// A start given to the minute that another QSO of the call held already was moved on
// to the first free second, so a start counts as given to the minute too when every
// earlier second of its minute holds a contact with its call (12:00:01 on 40m beside
// 12:00:00 on 20m).
//
// Invariants
//  (1) same_qso is symmetric, and true of a contact and itself; it looks at stored
//      values only, so the order in which contacts arrive does not change which pairs
//      are one QSO.
//  (2) Modes compare as the ADIF mode of the stored text (USB is SSB, FT4 is MFSK);
//      an empty band or mode is a value of its own, equal only to an empty one.
//  (3) Starts compare as date-times: two starts on different days are never in one
//      minute, however close their times.
// Pure functions; no state.
#ifndef LOGBOOK_LOG_SAME_QSO_H_
#define LOGBOOK_LOG_SAME_QSO_H_

#include <string>
#include <vector>

namespace logbook {

// What decides whether two contacts are one QSO, from the fields of a LOGBOOK record.
struct QsoFacts {
  std::string call;            // CALLSIGN
  std::string band;            // BAND as stored; "" for none
  std::string mode;            // the ADIF mode of MODE ("SSB" for a stored USB); "" for none
  std::string date;            // DT, YYMMDD
  std::string time;            // TIME, HH:MM:SS
  bool to_the_minute = false;  // the start is given to the minute only
};

// The facts of a LOGBOOK record (record_size(0) bytes); to_the_minute when its
// seconds are 00.
QsoFacts qso_facts(const char* record);

// Whether the start of facts counts as given to the minute beside minute, the other
// contacts of its minute (any calls): its seconds are 00, or each earlier second of the
// minute holds one of them with its call.
bool given_to_the_minute(const QsoFacts& facts, const std::vector<QsoFacts>& minute);

// True when a and b are one QSO by the rule above, each given to the minute as its
// to_the_minute says.
bool same_qso(const QsoFacts& a, const QsoFacts& b);

// Moves date (DT) and time (TIME, HH:MM:SS) on by one second, into the next day after
// 23:59:59. False, both unchanged, after the last second of 2029 (no DT follows) or
// for a text that is no DT and TIME.
bool next_second(std::string& date, std::string& time);

}  // namespace logbook

#endif  // LOGBOOK_LOG_SAME_QSO_H_
