// The form of the logging screen: one field per LOGBOOK field, each drawn as its
// element's mask (as many underscores as its length) after its label, with the cursor
// in one field at a time. Labels, rows and the characters each field takes are those
// of the field table (contact_fields.h).
//
// Invariants
//  (1) A field's text is never longer than its element and holds only the characters
//      its kind allows: digits (and the signs a report or a time needs) for numeric
//      text, upper-cased letters, digits and '/' for a call sign, the letters of a QSL
//      state (Y, L, E, N, R, I, V) for CFM, printable text for a comment.
//  (2) 0 <= cursor <= the current field's text length, and cursor < its element's
//      length unless the field is full.
//  (3) While the clock runs, DT and TIME hold the time of the last tick; typing in the
//      call, date or time field stops it, and clearing the form starts it again.
//  (4) A field is typed exactly when a key changed its text since the form was last
//      cleared or loaded; form_offer never changes a typed field.
// Pure state and functions; the database is not touched here.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_FORM_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_FORM_H_

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_fields.h"

namespace logbook {

struct FormField {
  ContactField field = ContactField::date;
  ElementId element = 0;  // field's element
  int x = 0;              // column of the mask's first underscore
  int y = 0;              // row
  std::string text;
  bool typed = false;  // see (4)
};

struct Form {
  std::vector<FormField> fields;  // LOGBOOK's fields, in record order (the Tab order)
  std::size_t current = 0;        // the field the cursor is in
  int cursor = 0;                 // position in that field's text
  bool clock_running = true;
};

// An empty form laid out from row top, the cursor at the start of the call field and
// the clock running (DT and TIME stay blank until the first tick).
Form make_form(int top);

// The form's field of field (the form has one for every field of a contact).
FormField* form_field(Form& form, ContactField field);
const FormField* form_field(const Form& form, ContactField field);
// The text of the form's field of field.
std::string form_text(const Form& form, ContactField field);
// The element's length.
int field_length(const FormField& field);
// What the form shows before the field's mask: the element's name, and for the two
// reports what each one is beside it ("Rcvd (MRST)", "Sent (HRST)").
std::string field_label(const FormField& field);

// Sets DT (YYMMDD) and TIME (HH:MM:SS) to now, in UTC, while the clock runs.
void form_tick(Form& form, std::time_t now);

// What a key does to the form: typing, moving, editing. Returns false for a key the
// form has no use for (it changes nothing then). Keys are read_key's: Tab, Shift-Tab,
// the arrows, Home, End, Backspace, Delete (the character under the cursor), or a
// character.
bool form_key(Form& form, int key);

// Blanks every field, puts the cursor back in the call field and starts the clock.
void form_clear(Form& form);

// Fills the form from a LOGBOOK record, the clock stopped (a stored contact).
void form_load(Form& form, const char* record);

// Sets the text of field to text, cut to the field's length, unless the field is
// typed (a value the form knows from elsewhere, such as the rig's band); the cursor
// stays within the current field's text.
void form_offer(Form& form, ContactField field, const std::string& text);

// Makes a LOGBOOK record of the form by the rules of a contact (contact_record.h):
// DT as a date, TIME and TIME1 as times, BAND as a band, MRST and HRST as reports, and
// so on; PF1 as typed and ZON3 as zone_text makes it. False, with the refusal in error,
// when a value cannot be stored.
[[nodiscard]] bool form_record(const Form& form, char* record, std::string& error);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_FORM_H_
