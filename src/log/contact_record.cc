#include "log/contact_record.h"

#include <cstring>
#include <vector>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_rules.h"
#include "log/modes.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;

// One value of the input, the rule that checks it and the field it goes to.
struct Step {
  const std::string ContactInput::*value;
  Checked (*rule)(std::string_view);
  const char* element;
};

constexpr Step kSteps[] = {
    {&ContactInput::call, call_sign_text, "CALLSIGN"},
    {&ContactInput::date, date_text, "DT"},
    {&ContactInput::time, time_text, "TIME"},
    {&ContactInput::end, end_minute_text, "TIME1"},
    {&ContactInput::band, band_text, "BAND"},
    {&ContactInput::sent, report_text, "HRST"},
    {&ContactInput::received, report_text, "MRST"},
    {&ContactInput::power, whole_power_text, "POWER"},
    {&ContactInput::comment, comment_text, "COMMENT"},
    {&ContactInput::qsl, qsl_text, "CFM"},
};

}  // namespace

bool contact_change(const ContactInput& input, char* record, std::string& error) {
  const auto size = static_cast<std::size_t>(record_size(kLogbook));
  std::vector<char> work(record, record + size);
  for (const Step& step : kSteps) {
    const std::string& value = input.*step.value;
    if (value.empty()) continue;
    const Checked checked = step.rule(value);
    if (!checked.ok()) {
      error = checked.error;
      return false;
    }
    static_cast<void>(
        field_set(kLogbook, work.data(), element_named(step.element), checked.text.c_str()));
  }
  if (!input.mode.empty() || !input.submode.empty()) {
    const Checked mode = adif_mode_text(input.mode, input.submode);
    if (!mode.ok()) {
      error = mode.error;
      return false;
    }
    static_cast<void>(field_set(kLogbook, work.data(), element_named("MODE"), mode.text.c_str()));
  }
  std::memcpy(record, work.data(), size);
  return true;
}

bool contact_record(const ContactInput& input, char* record, std::string& error) {
  for (const auto& [value, what] :
       {std::pair{&input.call, "call sign"}, std::pair{&input.date, "date"},
        std::pair{&input.time, "start time"}}) {
    if (value->empty()) {
      error = std::string("a contact needs its ") + what;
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
