#include "log/adif_changes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "log/adif_export.h"
#include "log/contact_fields.h"
#include "log/qsl_sources.h"
#include "log/text.h"

namespace logbook {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

// The ADIF fields the log holds, in the order export writes them.
const std::vector<const char*>& held_fields() {
  static const std::vector<const char*> held = [] {
    std::vector<const char*> names;
    for (const ContactField field : kAdifOrder) {
      for (const char* name : field_row(field).adif) {
        if (name != nullptr) names.push_back(name);
      }
    }
    return names;
  }();
  return held;
}

// A number without leading zeros and without a fraction of zeros; other text as it is.
std::string number_form(std::string v) {
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(v.begin(), v.end(), '.') > 1) {
    return v;
  }
  const std::size_t point = v.find('.');
  if (point != std::string::npos) {
    while (v.back() == '0') v.pop_back();
    if (v.back() == '.') v.pop_back();
  }
  std::size_t lead = 0;
  while (lead + 1 < v.size() && v[lead] == '0' && v[lead + 1] != '.') ++lead;
  return v.substr(lead);
}

// The form in which two values of field compare.
std::string compared(std::string_view field, std::string_view value) {
  std::string v = upper_copy(trim(value, kWhiteSpace));
  if (field == "TIME_ON" || field == "TIME_OFF") {
    std::erase(v, ':');
    if (v.size() == 4) v += "00";
  } else if (field == "CQZ" || field == "TX_PWR") {
    v = number_form(v);
  }
  return v;
}

}  // namespace

std::vector<AdifChange> adif_changes(const AdifRecord& read, const char* record,
                                     const std::map<std::string, std::string>& reasons) {
  const std::vector<ExportedField> exported = adif_contact_fields(record);
  const auto raw = [&read](const char* name) {
    const AdifField* f = adif_find(read.fields, name);
    return f == nullptr ? std::string() : std::string(trim(f->value, kWhiteSpace));
  };
  const std::vector<const char*>& held = held_fields();
  // Export writes its fields in the order of held, each blank one left out.
  std::vector<std::string> back(held.size());
  for (std::size_t i = 0, next = 0; i < held.size() && next < exported.size(); ++i) {
    if (std::strcmp(held[i], exported[next].name) == 0) back[i] = exported[next++].value;
  }
  std::vector<AdifChange> changes;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const char* name = held[i];
    const std::string given = raw(name);
    if (given.empty() || qsl_value_left_aside(name, given)) continue;
    const std::string as_read = compared(name, given);
    bool same = as_read == compared(name, back[i]);
    if (std::strcmp(name, "MODE") == 0 && !same && raw("SUBMODE").empty()) {
      // A MODE that names a submode is read as that submode of its mode (USB is SSB's).
      same = as_read == compared("SUBMODE", back[i + 1]);
    }
    if (same) continue;
    const auto reason = reasons.find(name);
    std::string line = std::string(name) + " ";
    if (reason != reasons.end()) {
      line += reason->second;
    } else if (back[i].empty()) {
      line += given + " left out";
    } else {
      line += given + " stored as " + back[i];
    }
    changes.push_back({name, line});
  }
  // A reason about a field the log does not hold (FREQ beside the BAND kept) is a note
  // of its own: nothing of the stored record shows it.
  for (const auto& [name, reason] : reasons) {
    if (std::find_if(held.begin(), held.end(), [&n = name](const char* h) { return n == h; }) ==
        held.end()) {
      changes.push_back({name, name + " " + reason});
    }
  }
  return changes;
}

}  // namespace logbook
