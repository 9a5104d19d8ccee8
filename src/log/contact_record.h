// A contact as a user gives it, turned into a LOGBOOK record by the rules of its
// values: every value given is checked and converted (contact_rules.h, bands.h,
// modes.h); the first one refused names itself and its limit, and no record is made.
// A person is held to what the log keeps: an ADIF mode and one of its own submodes,
// whole watts, an end time to the minute (files read in are taken more loosely).
//
// Invariants
//  (1) A record made holds a call sign, a date and a start time; every other field is
//      blank when its value was not given.
//  (2) A refused input leaves the record as it was.
#ifndef LOGBOOK_LOG_CONTACT_RECORD_H_
#define LOGBOOK_LOG_CONTACT_RECORD_H_

#include <string>

namespace logbook {

// The values of a contact as given; an empty text is a value not given.
struct ContactInput {
  std::string call;
  std::string date;  // YYYY-MM-DD
  std::string time;  // HH:MM or HH:MM:SS
  std::string end;   // HH:MM or HH:MM:SS
  std::string band;  // "20m", "70cm", ...
  std::string mode;
  std::string submode;
  std::string sent;      // the report given (HRST)
  std::string received;  // the report received (MRST)
  std::string power;     // watts
  std::string comment;
  std::string qsl;  // Y, L, E, N, R, I
};

// Fills record (record_size(0) bytes) from input: blanks it, then sets every field
// given. False, with the refusal in error and record unchanged, when a value cannot be
// stored or the call, date or time is missing.
[[nodiscard]] bool contact_record(const ContactInput& input, char* record, std::string& error);

// Changes the fields of record for which input gives a value, by the same rules; the
// others keep their content. False as for contact_record.
[[nodiscard]] bool contact_change(const ContactInput& input, char* record, std::string& error);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONTACT_RECORD_H_
