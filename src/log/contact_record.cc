#include "log/contact_record.h"

#include <cstring>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_fields.h"
#include "log/modes.h"

namespace logbook {
namespace {

// Sets field of work to a text its rule made; false, with the refusal in error, when
// the field cannot hold it (a rule always makes a text that fits).
bool put(char* work, ContactField field, const std::string& text, std::string& error) {
  if (contact_put(work, field, text)) return true;
  error = std::string(field_row(field).element) + " cannot hold " + text;
  return false;
}

}  // namespace

bool contact_change(const ContactInput& input, char* record, std::string& error) {
  const auto size = static_cast<std::size_t>(record_size(kLogbook));
  std::vector<char> work(record, record + size);
  for (const ContactField field : kInputOrder) {
    const FieldRow& row = field_row(field);
    // The mode is checked with its submode; every other field by its own rule.
    const bool given = row.rule != nullptr ? !(input.*row.input).empty()
                                           : !input.mode.empty() || !input.submode.empty();
    if (!given) continue;
    const Checked checked = row.rule != nullptr ? row.rule(input.*row.input)
                                                : adif_mode_text(input.mode, input.submode);
    if (!checked.ok()) {
      error = checked.error;
      return false;
    }
    if (!put(work.data(), field, checked.text, error)) return false;
  }
  std::memcpy(record, work.data(), size);
  return true;
}

bool contact_record(const ContactInput& input, char* record, std::string& error) {
  for (const ContactField field : kInputOrder) {
    const FieldRow& row = field_row(field);
    if (row.needed != nullptr && (input.*row.input).empty()) {
      error = std::string("a contact needs its ") + row.needed;
      return false;
    }
  }
  std::vector<char> work(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, work.data());
  if (!contact_change(input, work.data(), error)) return false;
  std::memcpy(record, work.data(), work.size());
  return true;
}

}  // namespace logbook
