#include "log/adif_import.h"

#include <array>
#include <cstdlib>
#include <utility>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_fields.h"
#include "log/modes.h"
#include "log/qsl_sources.h"

namespace logbook {
namespace {

std::string value_of(const AdifRecord& record, const char* key) {
  const AdifField* f = adif_find(record.fields, key);
  return f == nullptr ? "" : std::string(f->value);
}

// The value of row's field in record and the ADIF name it was read from: adif[0]'s, or
// the alias's when adif[0] gives none.
std::pair<std::string, const char*> read_value(const AdifRecord& record, const FieldRow& row) {
  std::string value = value_of(record, row.adif[0]);
  if (value.empty() && row.alias != nullptr) {
    std::string also = value_of(record, row.alias);
    if (!also.empty()) return {std::move(also), row.alias};
  }
  return {std::move(value), row.adif[0]};
}

// The name as the table writes it of an ADIF field the log takes (key upper-cased), or
// nullptr for one it does not: those are counted as unknown. FREQ is not among them: a
// BAND may come from it, but the log keeps no frequency. optional_only leaves out the
// fields a contact needs.
const char* held_name(std::string_view key, bool optional_only) {
  for (const FieldRow& row : kContactFields) {
    if (optional_only && row.needed != nullptr) continue;
    for (const char* name : {row.adif[0], row.adif[1], row.adif[2], row.alias}) {
      if (name != nullptr && key == name) return name;
    }
  }
  return nullptr;
}

class Taking {
 public:
  explicit Taking(ImportedContact& c) : c_(c) {
    c_.record.assign(static_cast<std::size_t>(record_size(kLogbook)), '\0');
    record_clear(kLogbook, c_.record.data());
  }
  // Sets field to a text its rule made, which always fits; should it not, the value of
  // adif is left out and that is its reason.
  void set(ContactField field, const char* adif, const std::string& text) {
    if (!contact_put(c_.record.data(), field, text)) {
      because(adif, "left out: " + std::string(field_row(field).element) + " cannot hold " + text);
    }
  }
  // Takes the value of row's field through its ADIF rule; a refusal drops it and is
  // named, and a value taken otherwise than as read is explained.
  void take(const AdifRecord& record, const FieldRow& row) {
    const auto [value, adif] = read_value(record, row);
    if (value.empty()) return;
    const Checked checked = row.from_adif(value);
    if (!checked.ok()) {
      because(adif, "left out: " + checked.error);
      return;
    }
    set(row.field, adif, checked.text);
    if (row.adif_note == nullptr) return;
    if (const std::string note = row.adif_note(value, checked.text); !note.empty()) {
      because(adif, note);
    }
  }
  // Names why a value of adif is not given back as read; a second reason follows the
  // first.
  void because(const char* adif, const std::string& why) {
    std::string& reason = c_.reasons[adif];
    reason += (reason.empty() ? "" : "; ") + why;
  }

 private:
  ImportedContact& c_;
};

// A BAND read is kept; without one, FREQ gives it. A FREQ on another band than the
// BAND is noted, as the log holds no frequency.
void take_frequency(Taking& t, const AdifRecord& record) {
  const FieldRow& row = field_row(ContactField::band);
  const auto [band, adif] = read_value(record, row);
  const std::string freq = value_of(record, "FREQ");
  char* end = nullptr;
  const double mhz = freq.empty() ? 0 : std::strtod(freq.c_str(), &end);
  const Checked on =
      end != nullptr && *end == '\0' ? band_of_frequency(mhz) : Checked{"", "no number"};
  if (!band.empty()) {
    const Checked stored = band_text(band);
    if (stored.ok() && on.ok() && on.text != stored.text) {
      const char* named = band_adif(on.text);
      t.because("FREQ", freq + " lies on " + (named != nullptr ? named : on.text) + ", not on " +
                            adif + " " + band + ": " + adif + " kept, the log holds no frequency");
    }
  } else if (on.ok()) {
    t.set(ContactField::band, "FREQ", on.text);
  }
}

// Why a MODE and SUBMODE read may not be given back as read from stored.
void explain_mode(Taking& t, const FieldRow& row, const std::string& mode,
                  const std::string& submode, const std::string& stored) {
  const auto [kept_mode, kept_submode] = mode_adif(stored);
  const char* too_long = ": the log holds at most 4 characters of a mode";
  if (kept_submode.empty()) {
    if (!submode.empty()) t.because(row.adif[1], submode + " left out" + too_long);
    if (mode.size() > 4) t.because(row.adif[0], mode + " stored as " + kept_mode + too_long);
  } else if (!submode.empty() && !mode.empty()) {
    t.because(row.adif[0], mode + " stored as " + kept_mode + ": the submode " + kept_submode +
                               " belongs to " + kept_mode);
  }
}

// MODE and SUBMODE together make the stored mode (modes.h).
void take_mode(Taking& t, const AdifRecord& record) {
  const FieldRow& row = field_row(ContactField::mode);
  const std::string mode = value_of(record, row.adif[0]);
  const std::string submode = value_of(record, row.adif[1]);
  if (mode.empty() && submode.empty()) return;
  const Checked m = mode_text(mode, submode);
  if (m.ok()) {
    t.set(ContactField::mode, row.adif[0], m.text);
    // A plain mode of at most 4 characters is kept as given: nothing to explain.
    if (!submode.empty() || mode.size() > 4) explain_mode(t, row, mode, submode, m.text);
  } else {
    t.because(row.adif[0], "left out: " + m.error);
    t.because(row.adif[1], "left out: " + m.error);
  }
}

// QSL_RCVD, LOTW_QSL_RCVD and EQSL_QSL_RCVD together make the QSL state: the strongest
// source that says it confirmed (qsl_sources.h), unless QSL_RCVD says I; without one,
// QSL_RCVD's own value. A confirmation of a weaker source is left out, and said so.
void take_qsl(Taking& t, const AdifRecord& record) {
  const FieldRow& row = field_row(ContactField::qsl);
  std::string state;
  const char* from = row.adif[0];
  if (const std::string card = value_of(record, row.adif[0]); !card.empty()) {
    const Checked checked = qsl_text(card);
    if (checked.ok()) {
      state = checked.text;
    } else {
      t.because(row.adif[0], "left out: " + checked.error);
    }
  }
  for (const QslSourceRow& source : kQslSources) {
    if (source.source == QslSource::card || state == "I") continue;
    if (!adif_says_confirmed(value_of(record, source.adif))) continue;
    if (qsl_strength(state) < qsl_strength(std::string(1, source.cfm))) {
      state = std::string(1, source.cfm);
      from = source.adif;
    }
  }
  if (state.empty()) return;
  t.set(ContactField::qsl, from, state);
  const std::string kept = std::string(from) + " " + value_of(record, from);
  for (const char* name : row.adif) {
    const std::string value = value_of(record, name);
    if (value.empty() || qsl_value_left_aside(name, value)) continue;
    if (name == row.adif[0] && !qsl_text(value).ok()) continue;  // its refusal is named
    if (std::string_view(name) != from) {
      t.because(name, value + " left out: the log holds one QSL state, " + kept);
    } else if (value == "V" || value == "v") {
      t.because(name, value + " stored as Y: the log holds a QSL granted as received");
    }
  }
}

}  // namespace

ImportedContact adif_contact(const AdifRecord& record) {
  ImportedContact c;
  for (const AdifField& f : record.fields) {
    if ((held_name(f.key, false) == nullptr || qsl_value_left_aside(f.key, f.value)) &&
        !f.value.empty()) {
      ++c.unknown;
    }
  }
  // The fields a contact needs, checked first, in the order a refusal names them.
  std::array<std::string, kContactFieldCount> needed;
  for (const ContactField field : kInputOrder) {
    const FieldRow& row = field_row(field);
    if (row.needed == nullptr) continue;
    const auto [value, what] = read_value(record, row);
    const Checked checked = row.from_adif(value);
    if (!checked.ok()) {
      const bool missing = value.empty();
      c.rejected =
          missing ? std::string(what) + " is missing" : std::string(what) + ": " + checked.error;
      c.rejected_kind = std::string(what) + (missing ? " missing" : " unusable");
      c.record.clear();
      return c;
    }
    needed[static_cast<std::size_t>(field)] = checked.text;
  }
  Taking t(c);
  // A value holding a NUL is taken up to it, as the record's field would end there.
  AdifRecord held = record;
  for (AdifField& f : held.fields) {
    const char* name = held_name(f.key, true);
    const std::size_t nul = f.value.find('\0');
    if (name == nullptr || nul == std::string_view::npos) continue;
    f.value = f.value.substr(0, nul);
    t.because(name, "cut at a NUL byte after its first " + std::to_string(nul) +
                        " bytes: the log holds no NUL");
  }
  for (const FieldRow& row : kContactFields) {
    if (row.needed != nullptr) {
      t.set(row.field, row.adif[0], needed[static_cast<std::size_t>(row.field)]);
    } else if (row.from_adif != nullptr) {
      t.take(held, row);
    }
  }
  take_frequency(t, held);
  take_mode(t, held);
  take_qsl(t, held);
  return c;
}

}  // namespace logbook
