#include "log/stored_contact.h"

#include <cstring>

#include "log/contact_fields.h"

namespace logbook {
namespace {

bool is_date(const std::string& dt) {
  const int year = dt_year(dt);
  if (year == 0) return false;
  return date_text(dt_date(dt)).text == dt;
}

// The first field of a key of record that holds bytes past its text other than blanks
// (after a NUL inside it, say), which the index would enter but no text could name;
// nullptr when every key field holds its text blank-padded.
const char* key_field_with_hidden_bytes(const char* record) {
  for (int k = 0; k < key_count(kLogbook); ++k) {
    for (const ElementId* e = file_keys[kLogbook][k]; *e != 0; ++e) {
      const Element& element = element_table[*e - 1];
      const char* field = record + field_offset(*e, file_layouts[kLogbook]);
      char value[kKeyBufferSize];
      const std::size_t text =
          field_get(kLogbook, record, *e, value, sizeof value) == 0 ? std::strlen(value) : 0;
      for (std::size_t at = text; at < static_cast<std::size_t>(element.length); ++at) {
        if (field[at] != ' ') return element.name;
      }
    }
  }
  return nullptr;
}

}  // namespace

std::string stored_contact_fault(FileNo file, const char* record) {
  if (file != kLogbook) return "";
  const std::string dt = contact_field(record, ContactField::date);
  if (!is_date(dt)) return "its DT is not a date of 1930 to 2029";
  const std::string time = contact_field(record, ContactField::time);
  if (time.empty() || time_text(time).text != time) return "its TIME is not a time HH:MM:SS";
  const std::string call = contact_field(record, ContactField::call);
  if (call.empty()) return "its call sign is empty";
  if (call_sign_text(call).text != call) return "its call sign is not one the log can hold";
  if (const char* name = key_field_with_hidden_bytes(record); name != nullptr) {
    return std::string("its ") + name + " holds bytes after its text that no search can name";
  }
  return "";
}

}  // namespace logbook
