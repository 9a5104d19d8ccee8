// Contacts as people and scripts read them: the fields of a LOGBOOK record without
// their padding, the date in calendar form, and the three forms a list of contacts is
// written in (an aligned table for a terminal, CSV, JSON), row by row. The columns, their
// titles and how each field is shown are those of the field table (contact_fields.h).
//
// Invariants
//  (1) A view holds every field of the record once, in the record's order, without
//      trailing blanks; the date is YYYY-MM-DD (or the stored text when it is no date).
//  (2) CSV quotes a value that holds a comma, a quote or a line break (doubling its
//      quotes). JSON escapes quotes, backslashes and every byte below 32, and is valid
//      UTF-8 whatever the record holds: a byte that starts no valid UTF-8 character is
//      written as U+FFFD. A table shows every value as text a terminal prints as it
//      stands: a control character (below 32, DEL, U+0080 to U+009F) or a byte of no
//      valid character appears as \xHH (\t, \n, \r for those three), a backslash as \\.
//  (3) A ContactWriter writes a list row by row, holding no row: a table learns its
//      column widths (the widest shown value, or the heading) from a first pass.
#ifndef LOGBOOK_LOG_CONTACT_VIEW_H_
#define LOGBOOK_LOG_CONTACT_VIEW_H_

#include <array>
#include <cstddef>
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

// The view of a LOGBOOK record (record_size(0) bytes).
ContactView contact_view(const char* record);

// A value as a table cell shows it (see (2)).
std::string table_text(const std::string& value);
// A value as a CSV field (see (2)).
std::string csv_value(const std::string& value);
// A value as a JSON string (see (2)); a byte of no valid UTF-8 character sets replaced.
std::string json_value(const std::string& value, bool& replaced);

enum class ContactForm { Table, Csv, Json };

// Writes a list of contacts one at a time in a form. For a table, every contact is
// first given to widen, then each to next_contact; csv and json need no first pass.
struct ContactWriter {
  ContactForm form = ContactForm::Table;
  std::array<std::size_t, 13> widths{};  // of the table's columns; widen fills them
  long written = 0;                      // contacts written so far
  long replaced = 0;                     // json values whose bytes were not all UTF-8
};

// A writer for form, its table widths those of the headings.
ContactWriter contact_writer(ContactForm form);
// Widens the table's columns to hold v.
void widen(ContactWriter& writer, const ContactView& v);
// The text of the next contact, after the heading when it is the first.
std::string next_contact(ContactWriter& writer, const ContactView& v);
// The text that ends the list (a csv heading when no contact came, json's bracket).
std::string contacts_end(const ContactWriter& writer);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONTACT_VIEW_H_
