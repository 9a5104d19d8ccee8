/*
 * Turns a stored record into ADIF text appended to a caller's string. One function lists the
 * record's non-blank fields as name and value pairs, and the contact writer hands that list to the
 * ADI or ADX writer. A whole export is the header, then the contacts, then the end, all with the
 * same form.
 */
#include "log/adif_export.h"

#include <utility>
#include <vector>

#include <logbook/logbook.h>

#include "log/adif_writer.h"
#include "log/adx_writer.h"
#include "log/contact_fields.h"
#include "log/modes.h"
#include "log/qsl_sources.h"

namespace logbook {

// The import's change check matches this list against the field table in one forward pass, so
// values must stay in kAdifOrder.
std::vector<ExportedField> adif_contact_fields(const char* record) {
  std::vector<ExportedField> values;
  for (const ContactField field : kAdifOrder) {
    const FieldRow& row = field_row(field);
    const std::string text = contact_field(record, field);
    if (field == ContactField::mode) {
      // A stored mode is written as the ADIF standard's MODE and SUBMODE (modes.h).
      if (text.empty()) continue;
      auto [mode, submode] = mode_adif(text);
      values.push_back({row.adif[0], std::move(mode)});
      // SUBMODE must directly follow MODE: a stored USB gives SSB, then USB, and the change check
      // looks for the submode one place after the mode.
      values.push_back({row.adif[1], std::move(submode)});
    } else if (field == ContactField::qsl) {
      // A confirmation is written as its source's field (qsl_sources.h).
      auto [name, value] = qsl_adif(text);
      values.push_back({name, std::move(value)});
    } else {
      // Without a to_adif rule the stored text goes out unchanged.
      values.push_back(
          {row.adif[0], row.to_adif != nullptr ? row.to_adif(text) : text, row.adif_type});
    }
  }
  // Blanks are dropped after conversion, which also removes the empty SUBMODE of a plain mode.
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

void adif_append_export_header(std::string& out, std::chrono::system_clock::time_point created,
                               AdifForm form) {
  if (form == AdifForm::adi) {
    adif_append_header(out, "Exported by logbook " LOGBOOK_VERSION, adif_timestamp(created));
    return;
  }
  const std::string stamp = adif_timestamp(created);
  AdifHeaderOut header;
  header.text = "Exported by logbook " LOGBOOK_VERSION;
  header.program_id = "LOGBOOK";
  header.program_version = LOGBOOK_VERSION;
  header.created = stamp;
  adx_write_header(out, header);
}

void adif_append_contact(std::string& out, const char* record, AdifForm form) {
  const std::vector<ExportedField> values = adif_contact_fields(record);
  std::vector<AdifField> fields;
  // One name serves as both the lookup key and the name written.
  for (const ExportedField& f : values) fields.push_back({f.name, f.name, f.type, f.value});
  // The names are the standard's own and a type letter: both writers take them all.
  static_cast<void>(form == AdifForm::adi ? adif_write_record(out, fields)
                                          : adx_write_record(out, fields));
}

void adif_append_end(std::string& out, AdifForm form) {
  // ADX needs its open elements closed once, after the last contact; ADI records each end
  // themselves.
  if (form == AdifForm::adx) adx_write_end(out);
}

}  // namespace logbook
