#include "tools/logbook/screen/form.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <logbook/terminal.h>

#include "log/contact_record.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"

namespace logbook {
namespace {

// The form's rows, each a list of elements side by side, in record order.
constexpr std::array<std::array<const char*, 5>, 4> kRows = {{
    {"DT", "TIME", "CALLSIGN", "TIME1", nullptr},
    {"MRST", "HRST", "BAND", "MODE", "POWER"},
    {"COMMENT", nullptr, nullptr, nullptr, nullptr},
    {"PF1", "ZON3", "CFM", nullptr, nullptr},
}};

bool is(const FormField& field, const char* name) {
  return std::strcmp(element_table[field.element - 1].name, name) == 0;
}

// The character the field takes for c (upper-cased where the field wants capitals),
// or 0 when it takes none.
char accepted(const FormField& field, int c) {
  if (c < 32 || c > 126) return 0;
  const bool digit = std::isdigit(c) != 0;
  const bool letter = std::isalpha(c) != 0;
  const char upper = static_cast<char>(std::toupper(c));
  if (is(field, "COMMENT")) return static_cast<char>(c);
  if (is(field, "MRST") || is(field, "HRST")) return digit || c == '+' || c == '-' ? upper : 0;
  if (is(field, "TIME") || is(field, "TIME1")) return digit || c == ':' ? upper : 0;
  if (element_table[field.element - 1].type == 'N' || is(field, "ZON3")) return digit ? upper : 0;
  if (is(field, "CALLSIGN") || is(field, "PF1")) return digit || letter || c == '/' ? upper : 0;
  return digit || letter ? upper : 0;  // MODE, CFM
}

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
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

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
  if (is(f, "CALLSIGN") || is(f, "DT") || is(f, "TIME")) form.clock_running = false;
}

std::string date_of_dt(const std::string& dt) {
  const int year = dt_year(dt);
  if (year == 0) return dt;
  return std::to_string(year) + "-" + dt.substr(2, 2) + "-" + dt.substr(4, 2);
}

}  // namespace

Form make_form(int top) {
  Form form;
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    int x = 0;
    for (const char* name : kRows[row]) {
      if (name == nullptr) break;
      FormField field;
      field.element = element_named(name);
      field.x = x + static_cast<int>(field_label(field).size()) + 1;
      field.y = top + static_cast<int>(row);
      x = field.x + field_length(field) + 2;
      form.fields.push_back(field);
    }
  }
  form_clear(form);
  return form;
}

FormField* form_field(Form& form, const char* element) {
  for (FormField& f : form.fields) {
    if (is(f, element)) return &f;
  }
  return nullptr;
}

const FormField* form_field(const Form& form, const char* element) {
  for (const FormField& f : form.fields) {
    if (is(f, element)) return &f;
  }
  return nullptr;
}

std::string form_text(const Form& form, const char* element) {
  const FormField* f = form_field(form, element);
  return f == nullptr ? "" : f->text;
}

int field_length(const FormField& field) {
  return element_table[field.element - 1].length;
}

std::string field_label(const FormField& field) {
  const std::string name = element_table[field.element - 1].name;
  if (name == "MRST") return "Rcvd (MRST)";
  if (name == "HRST") return "Sent (HRST)";
  return name;
}

void form_tick(Form& form, std::time_t now) {
  if (!form.clock_running) return;
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  if (std::strftime(text, sizeof text, "%y%m%d", &utc) > 0) form_field(form, "DT")->text = text;
  if (std::strftime(text, sizeof text, "%H:%M:%S", &utc) > 0) form_field(form, "TIME")->text = text;
}

bool form_key(Form& form, int key) {
  const std::size_t count = form.fields.size();
  FormField& f = form.fields[form.current];
  switch (key) {
    case kKeyTab:
      go_to(form, (form.current + 1) % count, -1);
      return true;
    case kKeyShiftTab:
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

void form_clear(Form& form) {
  for (FormField& f : form.fields) f.text.clear();
  form.clock_running = true;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    if (is(form.fields[i], "CALLSIGN")) go_to(form, i, 0);
  }
}

void form_load(Form& form, const char* record) {
  for (FormField& f : form.fields) {
    f.text = contact_field(record, element_table[f.element - 1].name);
  }
  form.clock_running = false;
  go_to(form, form.current, -1);
}

bool form_record(const Form& form, char* record, std::string& error) {
  ContactInput input;
  input.call = form_text(form, "CALLSIGN");
  input.date = date_of_dt(form_text(form, "DT"));
  input.time = form_text(form, "TIME");
  input.end = form_text(form, "TIME1");
  input.band = form_text(form, "BAND");
  input.mode = form_text(form, "MODE");
  input.sent = form_text(form, "HRST");
  input.received = form_text(form, "MRST");
  input.power = form_text(form, "POWER");
  input.comment = form_text(form, "COMMENT");
  input.qsl = form_text(form, "CFM");
  if (!contact_record(input, record, error)) return false;
  const std::string zone = zone_text(form_text(form, "ZON3"));
  static_cast<void>(field_set(0, record, element_named("PF1"), form_text(form, "PF1").c_str()));
  static_cast<void>(field_set(0, record, element_named("ZON3"), zone.c_str()));
  return true;
}

}  // namespace logbook
