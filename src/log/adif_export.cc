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

// The elements export reads, looked up by name once.
struct Elements {
  ElementId dt = element_named("DT");
  ElementId time = element_named("TIME");
  ElementId time1 = element_named("TIME1");
  ElementId call = element_named("CALLSIGN");
  ElementId hrst = element_named("HRST");
  ElementId mrst = element_named("MRST");
  ElementId band = element_named("BAND");
  ElementId mode = element_named("MODE");
  ElementId power = element_named("POWER");
  ElementId comment = element_named("COMMENT");
  ElementId cfm = element_named("CFM");
  ElementId zon3 = element_named("ZON3");
  ElementId pf1 = element_named("PF1");
};

// The text of element in record, as field_get gives it; "" when it gives none.
std::string text_of(const char* record, ElementId element) {
  char text[kKeyBufferSize];
  if (field_get(0, record, element, text, sizeof text) != 0) return "";
  return text;
}

std::string without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

}  // namespace

std::vector<ExportedField> adif_contact_fields(const char* record) {
  static const Elements e;
  std::vector<ExportedField> values;
  const std::string dt = text_of(record, e.dt);
  const int year = dt_year(dt);
  values.push_back({"QSO_DATE", year == 0 ? dt : std::to_string(year) + dt.substr(2)});
  values.push_back({"TIME_ON", without(text_of(record, e.time), ':')});
  values.push_back({"TIME_OFF", without(text_of(record, e.time1), ':')});
  values.push_back({"CALL", text_of(record, e.call)});
  values.push_back({"RST_SENT", text_of(record, e.hrst)});
  values.push_back({"RST_RCVD", text_of(record, e.mrst)});
  const std::string band = text_of(record, e.band);
  const char* adif_band = band_adif(band);
  values.push_back({"BAND", adif_band != nullptr ? adif_band : band});
  const std::string mode = text_of(record, e.mode);
  if (!mode.empty()) {
    auto [adif_mode, submode] = mode_adif(mode);
    values.push_back({"MODE", std::move(adif_mode)});
    values.push_back({"SUBMODE", std::move(submode)});
  }
  values.push_back({"TX_PWR", text_of(record, e.power)});
  values.push_back({"COMMENT", text_of(record, e.comment)});
  values.push_back({"QSL_RCVD", text_of(record, e.cfm)});
  std::string zone = text_of(record, e.zon3);
  if (zone.size() == 2 && zone[0] == '0') zone.erase(0, 1);
  values.push_back({"CQZ", zone});
  values.push_back({"APP_LOGBOOK_PF1", text_of(record, e.pf1), 'S'});
  std::erase_if(values, [](const ExportedField& f) { return f.value.empty(); });
  return values;
}

void adif_append_header(std::string& out, const std::string& text, const std::string& created) {
  AdifHeaderOut header;
  header.text = text;
  header.program_id = "LOGBOOK";
  header.program_version = LOGBOOK_VERSION;
  header.created = created;
  adif_write_header(out, header);
}

void adif_append_export_header(std::string& out, std::chrono::system_clock::time_point created) {
  adif_append_header(out, "Exported by logbook " LOGBOOK_VERSION, adif_timestamp(created));
}

void adif_append_contact(std::string& out, const char* record) {
  const std::vector<ExportedField> values = adif_contact_fields(record);
  std::vector<AdifField> fields;
  for (const ExportedField& f : values) fields.push_back({f.name, f.name, f.type, f.value});
  // The names are the standard's own and a type letter: the writer takes them all.
  static_cast<void>(adif_write_record(out, fields));
}

}  // namespace logbook
