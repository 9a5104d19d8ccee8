// A contact's fields, once: for each field of a LOGBOOK record, the schema element it
// lives in, the members of ContactInput and ContactView that carry it, the rule that
// checks what a person gives, how a view shows it, its list column, its place and label
// on the logging screen's form, and the ADIF fields it is read from and written as.
// Every unit that maps a contact's field to something else reads this table; a field is
// named by ContactField, so a misspelt field does not compile.
//
// Invariants
//  (1) kContactFields has one row per field of the LOGBOOK layout, in record order: row
//      i is ContactField i and the layout's i-th element (field_element), whose width is
//      the schema's (field_width), written nowhere else.
//  (2) Each ADIF name occurs in one row only. adif[0] is the name export writes and
//      import reads first; the mode's adif[1] (SUBMODE) is written beside it; the QSL
//      state's adif[1] and adif[2] (LOTW_QSL_RCVD, EQSL_QSL_RCVD) carry a confirmation
//      by LoTW and by eQSL, one of the three written (qsl_sources.h); an alias is read
//      into the field when adif[0] is absent or empty, and never written.
//  (3) The orders below (input checks, list columns, ADIF fields) each name every field
//      they hold once.
// Constant tables and pure functions; the records handed in are LOGBOOK records of
// record_size(kLogbook) bytes.
#ifndef LOGBOOK_LOG_CONTACT_FIELDS_H_
#define LOGBOOK_LOG_CONTACT_FIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <logbook/logbook.h>

#include "log/contact_record.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"

namespace logbook {

// The schema file of the log's contacts.
constexpr FileNo kLogbook = 0;

// The fields of a contact, in record order.
enum class ContactField : std::uint8_t {
  date,      // DT
  time,      // TIME
  call,      // CALLSIGN
  end,       // TIME1
  received,  // MRST
  sent,      // HRST
  band,      // BAND
  mode,      // MODE
  power,     // POWER
  comment,   // COMMENT
  prefix,    // PF1
  zone,      // ZON3
  qsl,       // CFM
};
constexpr std::size_t kContactFieldCount = 13;

// The characters the screen's form takes in a field (form.h).
enum class FormKind : std::uint8_t {
  text,     // any printable character
  report,   // digits and the signs + and -
  clock,    // digits and ':'
  digits,   // digits only
  call,     // letters (upper-cased), digits and '/'
  letters,  // letters (upper-cased) and digits
  qsl,      // the letters of a QSL state (upper-cased): Y, L, E, N, R, I, and V
};

// A rule from a value as given to the field's text, or a refusal (contact_rules.h).
using FieldRule = Checked (*)(std::string_view);
// A field's stored text as it is shown or written elsewhere.
using FieldForm = std::string (*)(std::string_view stored);
// Why a value read from ADIF is stored as stored, not as given; "" when nothing needs
// saying.
using FieldNote = std::string (*)(std::string_view given, std::string_view stored);

struct FieldRow {
  ContactField field;
  const char* element;  // the schema element, as element_table names it
  // What a person gives: the member of ContactInput and its rule. nullptr for the
  // fields filled from the prefix tables, and a rule of nullptr for the mode, checked
  // with its submode (adif_mode_text).
  std::string ContactInput::*input;
  FieldRule rule;
  const char* needed;  // what a contact lacks without it ("call sign"); nullptr if optional
  // What a view holds: the member of ContactView and the stored text as shown there
  // (nullptr: as stored).
  std::string ContactView::*view;
  FieldForm shown;
  const char* heading;    // the list's column title
  const char* json_name;  // the name of the value in CSV and JSON
  // The logging screen's form.
  const char* label;  // the text before the field's mask
  int form_line;      // the form's row (0 to 3), fields left to right in record order
  FormKind kind;
  bool clock_filled;  // the running clock fills it
  // ADIF (see (2)).
  std::array<const char*, 3> adif;
  const char* alias;  // nullptr for none
  char adif_type;     // the type indicator written; 0 for the ADIF standard's own fields
  // A value read as the field's text: nullptr for the mode, read with its submode,
  // and the QSL state, read from its three fields.
  FieldRule from_adif;
  FieldNote adif_note;  // nullptr: nothing to say of a value taken
  FieldForm to_adif;    // the stored text as written (nullptr: as stored)
};

// The table, in record order (constexpr where it is defined).
extern const std::array<FieldRow, kContactFieldCount> kContactFields;

// The row of field.
const FieldRow& field_row(ContactField field);
// The schema element of field.
ElementId field_element(ContactField field);
// The width of field's element, in bytes.
std::size_t field_width(ContactField field);

// The order in which contact_record checks what a person gives: the first refusal is
// the one named. The mode comes last, with its submode.
constexpr std::array<ContactField, 11> kInputOrder = {
    ContactField::call,    ContactField::date, ContactField::time,     ContactField::end,
    ContactField::band,    ContactField::sent, ContactField::received, ContactField::power,
    ContactField::comment, ContactField::qsl,  ContactField::mode};
// The columns of a list of contacts, in every form.
constexpr std::array<ContactField, kContactFieldCount> kListOrder = {
    ContactField::date,   ContactField::time,   ContactField::call,     ContactField::band,
    ContactField::mode,   ContactField::sent,   ContactField::received, ContactField::power,
    ContactField::end,    ContactField::prefix, ContactField::zone,     ContactField::qsl,
    ContactField::comment};
// The fields of an exported ADIF record, in the order written.
constexpr std::array<ContactField, kContactFieldCount> kAdifOrder = {
    ContactField::date,  ContactField::time,     ContactField::end,  ContactField::call,
    ContactField::sent,  ContactField::received, ContactField::band, ContactField::mode,
    ContactField::power, ContactField::comment,  ContactField::qsl,  ContactField::zone,
    ContactField::prefix};

// The text of field in record without its padding; "" for a blank field.
std::string contact_field(const char* record, ContactField field);
// Sets field of record to text. False, with record unchanged, when text is longer than
// the field.
[[nodiscard]] bool contact_put(char* record, ContactField field, const std::string& text);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONTACT_FIELDS_H_
