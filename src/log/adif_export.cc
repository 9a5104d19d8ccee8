#include "log/adif_export.h"

#include <utility>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_writer.h"
#include "log/bands.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "log/modes.h"

namespace logbook {
namespace {

std::string without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

}  // namespace

void adif_append_contact(std::string& out, const char* record) {
  std::vector<std::pair<std::string, std::string>> values;
  const std::string dt = contact_field(record, "DT");
  const int year = dt_year(dt);
  values.emplace_back("QSO_DATE", year == 0 ? dt : std::to_string(year) + dt.substr(2));
  values.emplace_back("TIME_ON", without(contact_field(record, "TIME"), ':'));
  values.emplace_back("TIME_OFF", without(contact_field(record, "TIME1"), ':'));
  values.emplace_back("CALL", contact_field(record, "CALLSIGN"));
  values.emplace_back("RST_SENT", contact_field(record, "HRST"));
  values.emplace_back("RST_RCVD", contact_field(record, "MRST"));
  const std::string band = contact_field(record, "BAND");
  const char* adif_band = band_adif(band);
  values.emplace_back("BAND", adif_band != nullptr ? adif_band : band);
  const std::string mode = contact_field(record, "MODE");
  if (!mode.empty()) {
    const auto [adif_mode, submode] = mode_adif(mode);
    values.emplace_back("MODE", adif_mode);
    values.emplace_back("SUBMODE", submode);
  }
  values.emplace_back("TX_PWR", contact_field(record, "POWER"));
  values.emplace_back("COMMENT", contact_field(record, "COMMENT"));
  values.emplace_back("QSL_RCVD", contact_field(record, "CFM"));
  std::string zone = contact_field(record, "ZON3");
  if (zone.size() == 2 && zone[0] == '0') zone.erase(0, 1);
  values.emplace_back("CQZ", zone);

  std::vector<AdifField> fields;
  for (const auto& [name, value] : values) {
    if (!value.empty()) fields.push_back({name, name, 0, value});
  }
  const std::string pf1 = contact_field(record, "PF1");
  if (!pf1.empty()) fields.push_back({"APP_LOGBOOK_PF1", "APP_LOGBOOK_PF1", 'S', pf1});
  // The names are the standard's own and a type letter: the writer takes them all.
  static_cast<void>(adif_write_record(out, fields));
}

}  // namespace logbook
