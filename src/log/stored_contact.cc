#include "log/stored_contact.h"

#include "log/contact_rules.h"
#include "log/contact_view.h"

namespace logbook {
namespace {

constexpr FileNo kLogbookFile = 0;

bool is_date(const std::string& dt) {
  const int year = dt_year(dt);
  if (year == 0) return false;
  return date_text(std::to_string(year) + "-" + dt.substr(2, 2) + "-" + dt.substr(4, 2)).text == dt;
}

}  // namespace

std::string stored_contact_fault(FileNo file, const char* record) {
  if (file != kLogbookFile) return "";
  const std::string dt = contact_field(record, "DT");
  if (!is_date(dt)) return "its DT is not a date of 1930 to 2029";
  const std::string time = contact_field(record, "TIME");
  if (time.empty() || time_text(time).text != time) return "its TIME is not a time HH:MM:SS";
  const std::string call = contact_field(record, "CALLSIGN");
  if (call.empty()) return "its call sign is empty";
  if (call_sign_text(call).text != call) return "its call sign is not one the log can hold";
  return "";
}

}  // namespace logbook
