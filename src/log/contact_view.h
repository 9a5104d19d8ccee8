// Contacts as people and scripts read them: the fields of a LOGBOOK record without
// their padding, the date in calendar form, and the three forms a list of contacts is
// written in (an aligned table for a terminal, CSV, JSON).
//
// Invariants
//  (1) A view holds every field of the record once, in the record's order, without
//      trailing blanks; the date is YYYY-MM-DD (or the stored text when it is no date).
//  (2) CSV quotes a value that holds a comma, a quote or a line break (doubling its
//      quotes); JSON escapes quotes, backslashes and every byte below 32, and passes
//      other bytes as they are.
#ifndef LOGBOOK_LOG_CONTACT_VIEW_H_
#define LOGBOOK_LOG_CONTACT_VIEW_H_

#include <string>
#include <vector>

namespace logbook {

struct ContactView {
  std::string date;      // YYYY-MM-DD
  std::string time;      // HH:MM:SS, UTC
  std::string call;      // CALLSIGN
  std::string end;       // TIME1, HH:MM
  std::string sent;      // HRST, the report given
  std::string received;  // MRST, the report received
  std::string band;      // the band as the ADIF standard names it ("20m"), else as stored
  std::string mode;      // MODE as stored
  std::string power;     // POWER, watts
  std::string comment;   // COMMENT
  std::string prefix;    // PF1, the entity's prefix
  std::string zone;      // ZON3, the CQ zone
  std::string qsl;       // CFM
};

// The text of the field named element of a LOGBOOK record, without its padding; ""
// for a blank field.
std::string contact_field(const char* record, const char* element);

// The view of a LOGBOOK record (record_size(0) bytes).
ContactView contact_view(const char* record);

// The contacts as an aligned table with a heading line; "" for none.
std::string contacts_table(const std::vector<ContactView>& contacts);
// The contacts as CSV with a heading row.
std::string contacts_csv(const std::vector<ContactView>& contacts);
// The contacts as a JSON array of objects, one line each.
std::string contacts_json(const std::vector<ContactView>& contacts);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONTACT_VIEW_H_
