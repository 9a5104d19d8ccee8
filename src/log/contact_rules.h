// The rules of a contact's values: each turns a value as a user or a file gives it
// into the text of its LOGBOOK field, or refuses it with a message that names the
// value and its limit ("call sign VP2E/DL1ABC/P is 13 characters; at most 11 fit").
//
// Invariants
//  (1) A text handed back always fits its element: DT 6, TIME 8, TIME1 5, CALLSIGN 11,
//      MRST / HRST 3, POWER 4, CFM 1 characters.
//  (2) A refused value leaves the text empty and the message non-empty; an accepted
//      one leaves the message empty.
//  (3) DT holds two-digit years for 1930 to 2029: 30-99 are 19yy, 00-29 are 20yy, and
//      calendar_order sorts DT values by the calendar, not by their text.
//  (4) A message shows the value as valid UTF-8 (shown_text.h): a byte of
//      another encoding never reaches it as a broken character.
// Pure functions; no state.
#ifndef LOGBOOK_LOG_CONTACT_RULES_H_
#define LOGBOOK_LOG_CONTACT_RULES_H_

#include <string>
#include <string_view>

namespace logbook {

// The outcome of a rule: the field's text, or why the value was refused.
struct Checked {
  std::string text;
  std::string error;
  bool ok() const { return error.empty(); }
};

// A call sign: upper-cased; letters, digits and '/', 1 to 11 characters, and a part
// between the '/'s that names the station, holding a letter and a digit (DL1ABC of
// VP2E/DL1ABC/P); "/", "12345" and "ABC" are refused.
Checked call_sign_text(std::string_view call);
// A call sign as it names contacts in the log, to look them up or walk from: upper-cased,
// the characters and length of a call sign, with no need to name a station (a log may
// hold a call stored before that rule, and "DL" starts a walk at the first DL call).
Checked call_name_text(std::string_view call);
// A date YYYY-MM-DD (a real day of 1930 to 2029) as DT, YYMMDD.
Checked date_text(std::string_view date);
// A date of the ADIF standard, YYYYMMDD, as DT.
Checked adif_date_text(std::string_view date);
// A start time HH:MM or HH:MM:SS (UTC) as TIME, HH:MM:SS.
Checked time_text(std::string_view time);
// An end time HH:MM or HH:MM:SS as TIME1, HH:MM (seconds dropped).
Checked end_time_text(std::string_view time);
// An end time as a person gives it, HH:MM only, as TIME1: "12:20:30" is refused, since
// the log keeps the end time to the minute.
Checked end_minute_text(std::string_view time);
// A signal report as MRST / HRST: at most 3 characters of digits and a leading sign
// ("599", "57", "-10", "+05").
Checked report_text(std::string_view report);
// A power in watts as POWER: a whole number of at most 4 digits; "50W" and "50 W" are
// taken as 50, a fraction is rounded to the nearest watt ("0.5" is 1).
Checked power_text(std::string_view power);
// A power as a person gives it: as power_text, but a fraction of a watt is refused
// ("0.5"; "100.0" is 100), since the log holds whole watts.
Checked whole_power_text(std::string_view power);
// A comment as COMMENT: at most 30 bytes, as given; the refusal counts bytes and, when
// they differ, characters ("comment is 32 bytes (30 characters); at most 30 bytes fit").
Checked comment_text(std::string_view comment);
// A QSL state as CFM: Y (card), L (LoTW), E (eQSL), N, R or I, any case; V (credit
// granted) is Y (qsl_sources.h).
Checked qsl_text(std::string_view qsl);
// A CQ zone 1 to 40 as ZON3 holds it, two digits ("5" is "05").
Checked cq_zone_text(std::string_view zone);
// A prefix as PF1 and the prefix tables hold an entity's: upper-cased letters, digits
// and '/', 1 to 5 characters (" X" and "DL-1" are refused).
Checked prefix_text(std::string_view prefix);
// A zone as ZON3 and its index hold it: a single character after a 0 ("5" is "05"),
// any other text as it is. The one way a zone's two digits are made.
std::string zone_text(std::string_view zone);
// A zone number as ZON3 holds it: zone_text of its decimal digits (5 is "05").
std::string zone_text(int zone);

// The four-digit year of a DT value (1930 to 2029); 0 for a text that is no DT.
int dt_year(std::string_view dt);
// A DT value as a date YYYY-MM-DD; the text itself when it is no DT.
std::string dt_date(std::string_view dt);
// A key of a DT value that sorts in calendar order: "YYYYMMDD".
std::string calendar_order(std::string_view dt);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONTACT_RULES_H_
