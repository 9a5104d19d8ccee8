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

std::vector<ExportedField> adif_contact_fields(const char* record) {
  std::vector<ExportedField> values;
  const std::string dt = contact_field(record, "DT");
  const int year = dt_year(dt);
  values.push_back({"QSO_DATE", year == 0 ? dt : std::to_string(year) + dt.substr(2)});
  values.push_back({"TIME_ON", without(contact_field(record, "TIME"), ':')});
  values.push_back({"TIME_OFF", without(contact_field(record, "TIME1"), ':')});
  values.push_back({"CALL", contact_field(record, "CALLSIGN")});
  values.push_back({"RST_SENT", contact_field(record, "HRST")});
  values.push_back({"RST_RCVD", contact_field(record, "MRST")});
  const std::string band = contact_field(record, "BAND");
  const char* adif_band = band_adif(band);
  values.push_back({"BAND", adif_band != nullptr ? adif_band : band});
  const std::string mode = contact_field(record, "MODE");
  if (!mode.empty()) {
    auto [adif_mode, submode] = mode_adif(mode);
    values.push_back({"MODE", std::move(adif_mode)});
    values.push_back({"SUBMODE", std::move(submode)});
  }
  values.push_back({"TX_PWR", contact_field(record, "POWER")});
  values.push_back({"COMMENT", contact_field(record, "COMMENT")});
  values.push_back({"QSL_RCVD", contact_field(record, "CFM")});
  std::string zone = contact_field(record, "ZON3");
  if (zone.size() == 2 && zone[0] == '0') zone.erase(0, 1);
  values.push_back({"CQZ", zone});
  values.push_back({"APP_LOGBOOK_PF1", contact_field(record, "PF1"), 'S'});
  std::erase_if(values, [](const ExportedField& f) { return f.value.empty(); });
  return values;
}

void adif_append_contact(std::string& out, const char* record) {
  const std::vector<ExportedField> values = adif_contact_fields(record);
  std::vector<AdifField> fields;
  for (const ExportedField& f : values) fields.push_back({f.name, f.name, f.type, f.value});
  // The names are the standard's own and a type letter: the writer takes them all.
  static_cast<void>(adif_write_record(out, fields));
}

}  // namespace logbook
