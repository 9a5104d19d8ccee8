#include "log/adif_import.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_rules.h"
#include "log/modes.h"

namespace logbook {
namespace {

constexpr std::size_t kCommentLength = 30;

// The fields the log takes; every other one is counted as unknown.
// FREQ is not among them: a BAND may come from it, but the log keeps no frequency.
const std::set<std::string> kKnown = {
    "QSO_DATE", "TIME_ON", "TIME_OFF", "CALL",    "RST_SENT", "RST_RCVD", "BAND",
    "MODE",     "SUBMODE", "TX_PWR",   "COMMENT", "QSL_RCVD", "CQZ",      "APP_LOGBOOK_PF1"};

std::string value_of(const AdifRecord& record, const char* key) {
  const AdifField* f = adif_find(record.fields, key);
  return f == nullptr ? "" : std::string(f->value);
}

// The fields whose value a NUL byte would end in the record: those not refused for it.
constexpr const char* kCutAtNul[] = {"TIME_OFF", "RST_SENT", "RST_RCVD",       "BAND",
                                     "MODE",     "SUBMODE",  "TX_PWR",         "COMMENT",
                                     "QSL_RCVD", "CQZ",      "APP_LOGBOOK_PF1"};

// HHMM or HHMMSS as HH:MM or HH:MM:SS; the text itself when it is neither.
std::string clock_of(const std::string& t) {
  if (t.size() == 4) return t.substr(0, 2) + ":" + t.substr(2, 2);
  if (t.size() == 6) return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  return t;
}

// The longest start of text of at most n bytes that ends at a character boundary.
std::string cut(const std::string& text, std::size_t n) {
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

class Taking {
 public:
  explicit Taking(ImportedContact& c) : c_(c) {
    c_.record.assign(static_cast<std::size_t>(record_size(0)), '\0');
    record_clear(0, c_.record.data());
  }
  void set(const char* element, const std::string& text) {
    static_cast<void>(field_set(0, c_.record.data(), element_named(element), text.c_str()));
  }
  // Takes value into element through rule; a refusal drops it and is named.
  void take(const char* adif, const std::string& value, Checked (*rule)(std::string_view),
            const char* element) {
    if (value.empty()) return;
    const Checked checked = rule(value);
    if (checked.ok()) {
      set(element, checked.text);
    } else {
      because(adif, "left out: " + checked.error);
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

// Why a MODE and SUBMODE read may not be given back as read from stored.
void explain_mode(Taking& t, const std::string& mode, const std::string& submode,
                  const std::string& stored) {
  const auto [kept_mode, kept_submode] = mode_adif(stored);
  const char* too_long = ": the log holds at most 4 characters of a mode";
  if (kept_submode.empty()) {
    if (!submode.empty()) t.because("SUBMODE", submode + " left out" + too_long);
    if (mode.size() > 4) t.because("MODE", mode + " stored as " + kept_mode + too_long);
  } else if (!submode.empty() && !mode.empty()) {
    t.because("MODE", mode + " stored as " + kept_mode + ": the submode " + kept_submode +
                          " belongs to " + kept_mode);
  }
}

}  // namespace

ImportedContact adif_contact(const AdifRecord& record) {
  ImportedContact c;
  for (const AdifField& f : record.fields) {
    if (kKnown.count(f.key) == 0 && !f.value.empty()) ++c.unknown;
  }
  const Checked call = call_sign_text(value_of(record, "CALL"));
  const Checked date = adif_date_text(value_of(record, "QSO_DATE"));
  const Checked time = time_text(clock_of(value_of(record, "TIME_ON")));
  for (const auto& [checked, what] :
       {std::pair{&call, "CALL"}, std::pair{&date, "QSO_DATE"}, std::pair{&time, "TIME_ON"}}) {
    if (!checked->ok()) {
      const bool missing = value_of(record, what).empty();
      c.rejected =
          missing ? std::string(what) + " is missing" : std::string(what) + ": " + checked->error;
      c.rejected_kind = std::string(what) + (missing ? " missing" : " unusable");
      c.record.clear();
      return c;
    }
  }
  Taking t(c);
  // A value holding a NUL is taken up to it, as the record's field would end there.
  AdifRecord held = record;
  for (AdifField& f : held.fields) {
    const auto* name = std::find_if(std::begin(kCutAtNul), std::end(kCutAtNul),
                                    [&](const char* n) { return f.key == n; });
    const std::size_t nul = f.value.find('\0');
    if (name == std::end(kCutAtNul) || nul == std::string_view::npos) continue;
    f.value = f.value.substr(0, nul);
    t.because(*name, "cut at a NUL byte after its first " + std::to_string(nul) +
                         " bytes: the log holds no NUL");
  }
  t.set("CALLSIGN", call.text);
  t.set("DT", date.text);
  t.set("TIME", time.text);
  const std::string off = value_of(held, "TIME_OFF");
  if (!off.empty()) {
    const Checked end = end_time_text(clock_of(off));
    if (end.ok()) {
      t.set("TIME1", end.text);
      t.because("TIME_OFF", off + " stored as " + end.text.substr(0, 2) + end.text.substr(3) +
                                ": the log holds the end time to the minute");
    } else {
      t.because("TIME_OFF", "left out: " + end.error);
    }
  }
  t.take("RST_SENT", value_of(held, "RST_SENT"), report_text, "HRST");
  t.take("RST_RCVD", value_of(held, "RST_RCVD"), report_text, "MRST");
  const std::string band = value_of(held, "BAND");
  const std::string freq = value_of(held, "FREQ");
  char* end = nullptr;
  const double mhz = freq.empty() ? 0 : std::strtod(freq.c_str(), &end);
  const Checked on =
      end != nullptr && *end == '\0' ? band_of_frequency(mhz) : Checked{"", "no number"};
  if (!band.empty()) {
    t.take("BAND", band, band_text, "BAND");
    const Checked stored = band_text(band);
    if (stored.ok() && on.ok() && on.text != stored.text) {
      const char* named = band_adif(on.text);
      t.because("FREQ", freq + " lies on " + (named != nullptr ? named : on.text) +
                            ", not on BAND " + band + ": BAND kept, the log holds no frequency");
    }
  } else if (on.ok()) {
    t.set("BAND", on.text);
  }
  const std::string mode = value_of(held, "MODE");
  const std::string submode = value_of(held, "SUBMODE");
  if (!mode.empty() || !submode.empty()) {
    const Checked m = mode_text(mode, submode);
    if (m.ok()) {
      t.set("MODE", m.text);
      // A plain mode of at most 4 characters is kept as given: nothing to explain.
      if (!submode.empty() || mode.size() > 4) explain_mode(t, mode, submode, m.text);
    } else {
      t.because("MODE", "left out: " + m.error);
      t.because("SUBMODE", "left out: " + m.error);
    }
  }
  const std::string power = value_of(held, "TX_PWR");
  if (!power.empty()) {
    const Checked p = power_text(power);
    if (p.ok()) {
      t.set("POWER", p.text);
      if (p.text != power) {
        t.because("TX_PWR", power + " stored as " + p.text + ": the log holds whole watts");
      }
    } else {
      t.because("TX_PWR", "left out: " + p.error);
    }
  }
  const std::string comment = value_of(held, "COMMENT");
  if (comment.size() > kCommentLength) {
    const std::string kept = cut(comment, kCommentLength);
    t.set("COMMENT", kept);
    t.because("COMMENT",
              "cut to its first " + std::to_string(kept.size()) +
                  (kept.size() == kCommentLength ? " bytes, all the log holds"
                                                 : " bytes, at a character (the log holds 30)"));
  } else if (!comment.empty()) {
    t.set("COMMENT", comment);
  }
  const std::string qsl = value_of(held, "QSL_RCVD");
  t.take("QSL_RCVD", qsl, qsl_text, "CFM");
  if (qsl == "V" || qsl == "v") {
    t.because("QSL_RCVD", qsl + " stored as Y: the log holds a QSL granted as received");
  }
  const std::string zone = value_of(held, "CQZ");
  if (!zone.empty()) {
    const bool digits = zone.find_first_not_of("0123456789") == std::string::npos;
    const int z = digits && zone.size() <= 9 ? std::atoi(zone.c_str()) : 0;
    if (z >= 1 && z <= 40) {
      t.set("ZON3", zone_text(std::to_string(z)));
    } else {
      t.because("CQZ", "left out: zone " + zone + " is none of 1 to 40");
    }
  }
  const std::string pf1 = value_of(held, "APP_LOGBOOK_PF1");
  t.take("APP_LOGBOOK_PF1", pf1, prefix_text, "PF1");
  return c;
}

}  // namespace logbook
