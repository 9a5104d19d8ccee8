// When two contacts are one QSO. A contact is known here by its call, band, mode and
// start; two contacts are the same QSO when call, band and mode agree and the starts
// are equal, or fall in the same minute while one of the two is given only to the
// minute. A start given to the minute is stored with seconds 00 (a TIME_ON of four
// digits, `--time HH:MM`), so a stored time whose seconds are 00 counts as one: 12:00
// and 12:00:15 are one QSO, 12:00:10 and 12:00:40 (both to the second) are two.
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

namespace logbook {

// What decides whether two contacts are one QSO, from the fields of a LOGBOOK record.
struct QsoFacts {
  std::string call;  // CALLSIGN
  std::string band;  // BAND as stored; "" for none
  std::string mode;  // the ADIF mode of MODE ("SSB" for a stored USB); "" for none
  std::string date;  // DT, YYMMDD
  std::string time;  // TIME, HH:MM:SS
};

// The facts of a LOGBOOK record (record_size(0) bytes).
QsoFacts qso_facts(const char* record);

// True when a and b are one QSO by the rule above.
bool same_qso(const QsoFacts& a, const QsoFacts& b);

// Moves date (DT) and time (TIME, HH:MM:SS) on by one second, into the next day after
// 23:59:59. False, both unchanged, after the last second of 2029 (no DT follows) or
// for a text that is no DT and TIME.
bool next_second(std::string& date, std::string& time);

}  // namespace logbook

#endif  // LOGBOOK_LOG_SAME_QSO_H_
