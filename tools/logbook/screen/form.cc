/*
 * Keeps the entry form as plain state: fields with their places and texts, the index of the
 * current one and a cursor. Keys enter through form_key, which lets edit_form move, erase or type
 * and then compares the text with what it was to mark the field typed. Moves between fields go
 * through go_to, which sets field and cursor together. Ticks, offers and loaded records write
 * texts outside that path and so mark nothing typed; form_record turns the texts into a record.
 */
#include "tools/logbook/screen/form.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include <logbook/terminal.h>

#include "log/contact_fields.h"
#include "log/contact_record.h"
#include "log/contact_rules.h"

namespace logbook {
namespace {

const FieldRow& row_of(const FormField& field) {
  return field_row(field.field);
}

// The character the field takes for c (upper-cased where the field wants capitals),
// or 0 when it takes none.
char accepted(const FormField& field, int c) {
  // Comes first: it turns away key codes outside printable ASCII and keeps the values given to the
  // character functions within their range.
  if (c < 32 || c > 126) return 0;
  const bool digit = std::isdigit(c) != 0;
  const bool letter = std::isalpha(c) != 0;
  const char upper = static_cast<char>(std::toupper(c));
  switch (row_of(field).kind) {
    case FormKind::text:
      return static_cast<char>(c);
    case FormKind::report:
      return digit || c == '+' || c == '-' ? upper : 0;
    case FormKind::clock:
      return digit || c == ':' ? upper : 0;
    case FormKind::digits:
      return digit ? upper : 0;
    case FormKind::call:
      return digit || letter || c == '/' ? upper : 0;
    case FormKind::qsl:
      return std::string_view("YLENRIV").find(upper) != std::string_view::npos ? upper : 0;
    case FormKind::letters:
      break;
  }
  return digit || letter ? upper : 0;
}

// A negative cursor, or one beyond the text, means the end of the text. In a full field that end
// lies past the mask, so the cursor steps back onto the last character: 4 characters in a field of
// 4 give end 4 and cursor 3.
void go_to(Form& form, std::size_t field, int cursor) {
  form.current = field;
  const FormField& f = form.fields[field];
  const int end = static_cast<int>(f.text.size());
  form.cursor = cursor < 0 || cursor > end ? end : cursor;
  if (form.cursor == field_length(f) && form.cursor > 0) form.cursor = field_length(f) - 1;
}

// The field of the row above or below (step -1 or 1) whose mask starts nearest to the
// current field's; the current one on the first or last row.
std::size_t vertical(const Form& form, int step) {
  const FormField& from = form.fields[form.current];
  std::size_t best = form.current;
  int best_distance = 1 << 20;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const FormField& f = form.fields[i];
    if (f.y != from.y + step) continue;
    const int distance = std::abs(f.x - from.x);
    // Strictly less, so of two fields equally near the earlier one wins. From column 20, fields at
    // 5 and 30 are 15 and 10 away, and the second is taken.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Overtypes the character under the cursor and appends only at the end of the text. Once the last
// place is filled the cursor equals the length, and further characters are dropped until it moves
// back.
void type_char(Form& form, char c) {
  FormField& f = form.fields[form.current];
  if (form.cursor >= field_length(f)) return;
  const auto at = static_cast<std::size_t>(form.cursor);
  if (at < f.text.size()) {
    f.text[at] = c;
  } else {
    f.text.push_back(c);
  }
  ++form.cursor;
  if (f.field == ContactField::call || row_of(f).clock_filled) form.clock_running = false;
}

}  // namespace

Form make_form(int top) {
  Form form;
  int line = -1;
  int x = 0;
  for (const FieldRow& row : kContactFields) {
    // Columns restart whenever the line changes, so the fields of one line must stand together in
    // kContactFields, or they would be laid over one another.
    if (row.form_line != line) {
      line = row.form_line;
      x = 0;
    }
    FormField field;
    field.field = row.field;
    field.element = field_element(row.field);
    // Label, one blank, mask, two blanks: a label of 4 at column 0 puts the mask at 5, and a
    // length of 10 starts the next label at 5 + 10 + 2 = 17.
    field.x = x + static_cast<int>(field_label(field).size()) + 1;
    field.y = top + line;
    x = field.x + field_length(field) + 2;
    form.fields.push_back(field);
  }
  form_clear(form);
  return form;
}

FormField* form_field(Form& form, ContactField field) {
  for (FormField& f : form.fields) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

const FormField* form_field(const Form& form, ContactField field) {
  for (const FormField& f : form.fields) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

std::string form_text(const Form& form, ContactField field) {
  const FormField* f = form_field(form, field);
  return f == nullptr ? "" : f->text;
}

int field_length(const FormField& field) {
  return static_cast<int>(field_width(field.field));
}

std::string field_label(const FormField& field) {
  return row_of(field).label;
}

void form_tick(Form& form, std::time_t now) {
  if (!form.clock_running) return;
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  if (std::strftime(text, sizeof text, "%y%m%d", &utc) > 0)
    form_field(form, ContactField::date)->text = text;
  if (std::strftime(text, sizeof text, "%H:%M:%S", &utc) > 0)
    form_field(form, ContactField::time)->text = text;
}

namespace {

// What a key does to the form, without marking the field typed.
bool edit_form(Form& form, int key) {
  const std::size_t count = form.fields.size();
  FormField& f = form.fields[form.current];
  switch (key) {
    case kKeyTab:
      go_to(form, (form.current + 1) % count, -1);
      return true;
    case kKeyShiftTab:
      // count is added before the 1 is taken off because the index is unsigned: from field 0 of
      // 10, (0 + 10 - 1) % 10 is 9.
      go_to(form, (form.current + count - 1) % count, -1);
      return true;
    case kKeyUp:
      go_to(form, vertical(form, -1), -1);
      return true;
    case kKeyDown:
      go_to(form, vertical(form, 1), -1);
      return true;
    case kKeyLeft:
      if (form.cursor > 0) {
        --form.cursor;
      } else {
        go_to(form, (form.current + count - 1) % count, -1);
      }
      return true;
    case kKeyRight:
      // The cursor may go to just after the text but not past the mask: from 1, with 2 characters
      // in a field of 4, it goes to 2 and then on to the next field.
      if (form.cursor < static_cast<int>(f.text.size()) && form.cursor + 1 < field_length(f)) {
        ++form.cursor;
      } else {
        go_to(form, (form.current + 1) % count, 0);
      }
      return true;
    case kKeyHome:
      form.cursor = 0;
      return true;
    case kKeyEnd:
      go_to(form, form.current, -1);
      return true;
    case kKeyBackspace:
    case kKeyRubout:
      if (form.cursor > 0 && form.cursor <= static_cast<int>(f.text.size())) {
        f.text.erase(static_cast<std::size_t>(form.cursor - 1), 1);
        --form.cursor;
      }
      return true;
    case kKeyDelete:
      if (form.cursor < static_cast<int>(f.text.size())) {
        f.text.erase(static_cast<std::size_t>(form.cursor), 1);
      }
      return true;
    default:
      break;
  }
  const char c = accepted(f, key);
  if (c == 0) return false;
  type_char(form, c);
  return true;
}

}  // namespace

bool form_key(Form& form, int key) {
  FormField& f = form.fields[form.current];
  // f stays the field the key was pressed in, even when the key moves on to another. Overtyping a
  // character with itself changes no text and so does not mark it.
  const std::string before = f.text;
  const bool taken = edit_form(form, key);
  if (f.text != before) f.typed = true;
  return taken;
}

void form_clear(Form& form) {
  for (FormField& f : form.fields) {
    f.text.clear();
    f.typed = false;
  }
  form.clock_running = true;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    if (form.fields[i].field == ContactField::call) go_to(form, i, 0);
  }
}

void form_load(Form& form, const char* record) {
  for (FormField& f : form.fields) {
    f.text = contact_field(record, f.field);
    f.typed = false;
  }
  form.clock_running = false;
  go_to(form, form.current, -1);
}

void form_offer(Form& form, ContactField field, const std::string& text) {
  FormField* f = form_field(form, field);
  if (f->typed) return;
  f->text = text.substr(0, static_cast<std::size_t>(field_length(*f)));
  // A shorter text can leave the cursor beyond its end; go_to brings it back, from 3 to 2 when a
  // field of 4 is offered 2 characters.
  if (&form.fields[form.current] == f) go_to(form, form.current, form.cursor);
}

bool form_record(const Form& form, char* record, std::string& error) {
  ContactInput input;
  for (const FormField& f : form.fields) {
    const FieldRow& row = row_of(f);
    if (row.input == nullptr) continue;
    input.*row.input = f.field == ContactField::date ? dt_date(f.text) : f.text;
  }
  if (!contact_record(input, record, error)) return false;
  // PF1 as typed and ZON3 as its index holds it; the form keeps each within its field.
  const std::string zone = zone_text(form_text(form, ContactField::zone));
  for (const auto& [field, text] :
       {std::pair{ContactField::prefix, form_text(form, ContactField::prefix)},
        std::pair{ContactField::zone, zone}}) {
    // The prefix goes in before the zone, so a refused zone leaves record partly filled: it counts
    // only when the result is true.
    if (!contact_put(record, field, text)) {
      error = std::string(field_row(field).element) + " cannot hold " + text;
      return false;
    }
  }
  return true;
}

}  // namespace logbook
