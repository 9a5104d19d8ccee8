/*
 * Turns a contact's mode and submode into the short text a record stores, and turns that text back
 * into the pair for export. Both directions search two fixed tables by exact comparison, so each
 * entry point first trims its input and makes it upper case. The strict check for values a person
 * gives only decides whether to refuse; what it accepts goes on to the lenient conversion, which
 * alone picks the stored text and applies the length limit. A refusal comes back as an empty text
 * with a message, a success as a text with an empty message. Nothing here changes after start, so
 * calls may come in any order.
 */
#include "log/modes.h"

#include <array>
#include <cctype>

#include "log/shown_text.h"
#include "log/text.h"

namespace logbook {
namespace {

// The MODE and SUBMODE enumerations of the ADIF standard. Submodes are grouped by their
// mode in the order of the standard's table; PSK125C12, PSK125R, PSK250C6, PSK250R,
// PSK500C2, PSK500C4, PSK500R, PSK800C2, PSK1000C2 and PSK1000R appear only in its list of
// PSK's submodes and are kept here as PSK's.
constexpr std::array<const char*, 49> kModes = {
    "AM",      "ARDOP",  "ATV",    "CLO",    "CONTESTI", "FAX",   "FM",    "FSK441",       "FT8",
    "JT44",    "JT6M",   "MSK144", "MT63",   "PKT",      "PSK2K", "Q15",   "RTTYM",        "SSTV",
    "T10",     "V4",     "VOI",    "WINMOR", "WSPR",     "CHIP",  "CW",    "DIGITALVOICE", "DOMINO",
    "DYNAMIC", "FSK",    "HELL",   "ISCAT",  "JT4",      "JT65",  "JT9",   "MFSK",         "MTONE",
    "OFDM",    "OLIVIA", "OPERA",  "PAC",    "PAX",      "PSK",   "QRA64", "ROS",          "RTTY",
    "SSB",     "THOR",   "THRB",   "TOR",
};

// The array size must equal the number of rows: a larger one would leave rows of null pointers,
// which the searches below compare as strings. The order of rows within a mode decides which
// submodes the refusal messages name.
constexpr std::array<Submode, 198> kSubmodes = {{
    {"CHIP64", "CHIP"},
    {"CHIP128", "CHIP"},
    {"PCW", "CW"},
    {"C4FM", "DIGITALVOICE"},
    {"DMR", "DIGITALVOICE"},
    {"DSTAR", "DIGITALVOICE"},
    {"FREEDV", "DIGITALVOICE"},
    {"M17", "DIGITALVOICE"},
    {"DOM-M", "DOMINO"},
    {"DOM4", "DOMINO"},
    {"DOM5", "DOMINO"},
    {"DOM8", "DOMINO"},
    {"DOM11", "DOMINO"},
    {"DOM16", "DOMINO"},
    {"DOM22", "DOMINO"},
    {"DOM44", "DOMINO"},
    {"DOM88", "DOMINO"},
    {"DOMINOEX", "DOMINO"},
    {"DOMINOF", "DOMINO"},
    {"FREEDATA", "DYNAMIC"},
    {"VARA HF", "DYNAMIC"},
    {"VARA SATELLITE", "DYNAMIC"},
    {"VARA FM 1200", "DYNAMIC"},
    {"VARA FM 9600", "DYNAMIC"},
    {"SCAMP_FAST", "FSK"},
    {"SCAMP_SLOW", "FSK"},
    {"SCAMP_VSLOW", "FSK"},
    {"FMHELL", "HELL"},
    {"FSKH105", "HELL"},
    {"FSKH245", "HELL"},
    {"FSKHELL", "HELL"},
    {"HELL80", "HELL"},
    {"HELLX5", "HELL"},
    {"HELLX9", "HELL"},
    {"HFSK", "HELL"},
    {"PSKHELL", "HELL"},
    {"SLOWHELL", "HELL"},
    {"ISCAT-A", "ISCAT"},
    {"ISCAT-B", "ISCAT"},
    {"JT4A", "JT4"},
    {"JT4B", "JT4"},
    {"JT4C", "JT4"},
    {"JT4D", "JT4"},
    {"JT4E", "JT4"},
    {"JT4F", "JT4"},
    {"JT4G", "JT4"},
    {"JT65A", "JT65"},
    {"JT65B", "JT65"},
    {"JT65B2", "JT65"},
    {"JT65C", "JT65"},
    {"JT65C2", "JT65"},
    {"JT9-1", "JT9"},
    {"JT9-2", "JT9"},
    {"JT9-5", "JT9"},
    {"JT9-10", "JT9"},
    {"JT9-30", "JT9"},
    {"JT9A", "JT9"},
    {"JT9B", "JT9"},
    {"JT9C", "JT9"},
    {"JT9D", "JT9"},
    {"JT9E", "JT9"},
    {"JT9E FAST", "JT9"},
    {"JT9F", "JT9"},
    {"JT9F FAST", "JT9"},
    {"JT9G", "JT9"},
    {"JT9G FAST", "JT9"},
    {"JT9H", "JT9"},
    {"JT9H FAST", "JT9"},
    {"FSQCALL", "MFSK"},
    {"FST4", "MFSK"},
    {"FST4W", "MFSK"},
    {"FT2", "MFSK"},
    {"FT4", "MFSK"},
    {"JS8", "MFSK"},
    {"JTMS", "MFSK"},
    {"JTTY", "MFSK"},
    {"MFSK4", "MFSK"},
    {"MFSK8", "MFSK"},
    {"MFSK11", "MFSK"},
    {"MFSK16", "MFSK"},
    {"MFSK22", "MFSK"},
    {"MFSK31", "MFSK"},
    {"MFSK32", "MFSK"},
    {"MFSK64", "MFSK"},
    {"MFSK64L", "MFSK"},
    {"MFSK128", "MFSK"},
    {"MFSK128L", "MFSK"},
    {"Q65", "MFSK"},
    {"SCAMP_OO", "MTONE"},
    {"SCAMP_OO_SLW", "MTONE"},
    {"RIBBIT_PIX", "OFDM"},
    {"RIBBIT_SMS", "OFDM"},
    {"OLIVIA 4/125", "OLIVIA"},
    {"OLIVIA 4/250", "OLIVIA"},
    {"OLIVIA 8/250", "OLIVIA"},
    {"OLIVIA 8/500", "OLIVIA"},
    {"OLIVIA 16/500", "OLIVIA"},
    {"OLIVIA 16/1000", "OLIVIA"},
    {"OLIVIA 32/1000", "OLIVIA"},
    {"OPERA-BEACON", "OPERA"},
    {"OPERA-QSO", "OPERA"},
    {"PAC2", "PAC"},
    {"PAC3", "PAC"},
    {"PAC4", "PAC"},
    {"PAX2", "PAX"},
    {"8PSK125", "PSK"},
    {"8PSK125F", "PSK"},
    {"8PSK125FL", "PSK"},
    {"8PSK250", "PSK"},
    {"8PSK250F", "PSK"},
    {"8PSK250FL", "PSK"},
    {"8PSK500", "PSK"},
    {"8PSK500F", "PSK"},
    {"8PSK1000", "PSK"},
    {"8PSK1000F", "PSK"},
    {"8PSK1200F", "PSK"},
    {"FSK31", "PSK"},
    {"PSK10", "PSK"},
    {"PSK31", "PSK"},
    {"PSK63", "PSK"},
    {"PSK63F", "PSK"},
    {"PSK63RC4", "PSK"},
    {"PSK63RC5", "PSK"},
    {"PSK63RC10", "PSK"},
    {"PSK63RC20", "PSK"},
    {"PSK63RC32", "PSK"},
    {"PSK125", "PSK"},
    {"PSK125C12", "PSK"},
    {"PSK125R", "PSK"},
    {"PSK125RC4", "PSK"},
    {"PSK125RC5", "PSK"},
    {"PSK125RC10", "PSK"},
    {"PSK125RC12", "PSK"},
    {"PSK125RC16", "PSK"},
    {"PSK250", "PSK"},
    {"PSK250C6", "PSK"},
    {"PSK250R", "PSK"},
    {"PSK250RC2", "PSK"},
    {"PSK250RC3", "PSK"},
    {"PSK250RC5", "PSK"},
    {"PSK250RC6", "PSK"},
    {"PSK250RC7", "PSK"},
    {"PSK500", "PSK"},
    {"PSK500C2", "PSK"},
    {"PSK500C4", "PSK"},
    {"PSK500R", "PSK"},
    {"PSK500RC2", "PSK"},
    {"PSK500RC3", "PSK"},
    {"PSK500RC4", "PSK"},
    {"PSK800C2", "PSK"},
    {"PSK800RC2", "PSK"},
    {"PSK1000", "PSK"},
    {"PSK1000C2", "PSK"},
    {"PSK1000R", "PSK"},
    {"PSK1000RC2", "PSK"},
    {"PSKAM10", "PSK"},
    {"PSKAM31", "PSK"},
    {"PSKAM50", "PSK"},
    {"PSKFEC31", "PSK"},
    {"QPSK31", "PSK"},
    {"QPSK63", "PSK"},
    {"QPSK125", "PSK"},
    {"QPSK250", "PSK"},
    {"QPSK500", "PSK"},
    {"SIM31", "PSK"},
    {"QRA64A", "QRA64"},
    {"QRA64B", "QRA64"},
    {"QRA64C", "QRA64"},
    {"QRA64D", "QRA64"},
    {"QRA64E", "QRA64"},
    {"ROS-EME", "ROS"},
    {"ROS-HF", "ROS"},
    {"ROS-MF", "ROS"},
    {"ASCI", "RTTY"},
    {"LSB", "SSB"},
    {"USB", "SSB"},
    {"THOR-M", "THOR"},
    {"THOR4", "THOR"},
    {"THOR5", "THOR"},
    {"THOR8", "THOR"},
    {"THOR11", "THOR"},
    {"THOR16", "THOR"},
    {"THOR22", "THOR"},
    {"THOR25X4", "THOR"},
    {"THOR50X1", "THOR"},
    {"THOR50X2", "THOR"},
    {"THOR100", "THOR"},
    {"THRBX", "THRB"},
    {"THRBX1", "THRB"},
    {"THRBX2", "THRB"},
    {"THRBX4", "THRB"},
    {"THROB1", "THRB"},
    {"THROB2", "THRB"},
    {"THROB4", "THRB"},
    {"AMTORFEC", "TOR"},
    {"GTOR", "TOR"},
    {"NAVTEX", "TOR"},
    {"SITORB", "TOR"},
}};

// The refusal messages in mode_text spell this limit out as "at most 4 fit", so the two must
// change together.
constexpr std::size_t kStoredLength = 4;

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char above 0x7F may be.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The comparison is exact, so a caller must pass upper case: "ssb" would not be found. An empty
// name matches nothing.
bool is_mode(std::string_view upper_name) {
  for (const char* m : kModes) {
    if (upper_name == m) return true;
  }
  return false;
}

// The submode of this upper-case name; nullptr for none.
const Submode* find_submode(std::string_view upper_name) {
  for (const Submode& s : kSubmodes) {
    // The pointer is into the constant table, so it stays valid whatever happens to the text that
    // was looked up.
    if (upper_name == s.name) return &s;
  }
  return nullptr;
}

std::string characters(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " character" : " characters");
}

// "LSB, USB": the submodes of mode, the first few of a long list with their count.
std::string submodes_of(std::string_view mode) {
  constexpr std::size_t kNamed = 6;
  std::string list;
  std::size_t n = 0;
  // The whole table is read even after the sixth name, because n must reach the full count for the
  // message. JT4 has seven submodes and gives "JT4A, JT4B, JT4C, JT4D, JT4E, JT4F, ... (7 in
  // all)".
  for (const Submode& s : kSubmodes) {
    if (mode != s.mode) continue;
    if (n < kNamed) list += (n == 0 ? "" : ", ") + std::string(s.name);
    ++n;
  }
  // Reads inside the caller's parentheses, as in "FT8's (it has none)".
  if (n == 0) return "it has none";
  return n <= kNamed ? list : list + ", ... (" + std::to_string(n) + " in all)";
}

}  // namespace

std::span<const char* const> adif_modes() {
  return kModes;
}

std::span<const Submode> adif_submodes() {
  return kSubmodes;
}

// First completes the pair from the tables where one half is missing, then tries the submode and
// after it the mode against the field's length. A name the tables lack passes through unchanged if
// it is short enough.
Checked mode_text(std::string_view mode, std::string_view submode) {
  std::string m = upper(trim(mode));
  std::string s = upper(trim(submode));
  if (s.empty()) {
    const Submode* named = find_submode(m);
    if (named != nullptr) {
      // s must take the name before m is overwritten. "PSK31" becomes s = "PSK31", m = "PSK"; the
      // first is 5 characters, so "PSK" is stored.
      s = m;
      m = named->mode;
    }
  } else if (m.empty()) {
    const Submode* known = find_submode(s);
    if (known != nullptr) m = known->mode;
  }
  if (m.empty() && s.empty()) return {"", "the mode is empty"};
  // The submode goes first because it implies its mode on export, while the mode alone would lose
  // it: MFSK with FT4 stores "FT4", not "MFSK".
  if (!s.empty() && s.size() <= kStoredLength) return {s, ""};
  if (!m.empty() && m.size() <= kStoredLength) return {m, ""};
  // From here on whichever of the two is present is too long; the three messages differ only in
  // which are there to be named.
  if (s.empty()) {
    return {"", "mode " + m + " is " + characters(m.size()) + "; at most 4 fit"};
  }
  if (m.empty()) {
    return {"", "submode " + s + " is " + characters(s.size()) + "; at most 4 fit"};
  }
  return {"", "mode " + s + " fits neither as its submode (" + characters(s.size()) +
                  ") nor as its mode " + m + " (" + characters(m.size()) + "); at most 4 fit"};
}

Checked adif_mode_text(std::string_view mode, std::string_view submode) {
  const std::string m = upper(trim(mode));
  const std::string s = upper(trim(submode));
  // After this block m is empty, a current mode, or a submode name given alone; the last case
  // leaves at the test for an empty s.
  if (!m.empty() && !is_mode(m)) {
    const Submode* as_submode = find_submode(m);
    if (as_submode == nullptr) {
      return {"", "mode " + shown_text(m) +
                      " is no mode of the ADIF standard (such as SSB, CW, FT8, RTTY)"};
    }
    // A submode name in the mode's place is accepted only alone. "USB" with "LSB" is refused with
    // the advice to give the mode SSB with the submode LSB.
    if (!s.empty()) {
      return {"", "mode " + m + " is a submode of " + as_submode->mode + "; give the mode " +
                      as_submode->mode + " with the submode " + s};
    }
  }
  if (s.empty()) return mode_text(mode, submode);
  const Submode* named = find_submode(s);
  // When m is not empty here it is a current mode, so submodes_of lists what the person could have
  // given.
  const std::string of_mode = m.empty() ? "" : m + "'s (" + submodes_of(m) + ")";
  // Tested before the general refusal so that SSB with FT8 is told that FT8 is a mode of its own,
  // not that the standard lacks it.
  if (named == nullptr && is_mode(s)) {
    return {"", "submode " + s + " is a mode of its own" +
                    (m.empty() ? std::string() : ", not one of " + of_mode)};
  }
  if (named == nullptr) {
    return {"", "submode " + shown_text(s) + " is no submode of the ADIF standard" +
                    (m.empty() ? std::string(" (such as USB, FT4)") : ", nor one of " + of_mode)};
  }
  if (!m.empty() && m != named->mode) {
    return {"",
            "submode " + s + " is not one of " + of_mode + "; it is one of " + named->mode + "'s"};
  }
  // Agreement with the tables does not ensure a stored form: OLIVIA with OLIVIA 8/250 passes every
  // check above and is still refused here for length.
  return mode_text(mode, submode);
}

bool mode_known(std::string_view stored) {
  const std::string u = upper(trim(stored));
  return is_mode(u) || find_submode(u) != nullptr;
}

// Only what was stored can come back: PSK31 was stored as "PSK" and so exports as PSK with an
// empty submode. An empty field gives two empty texts.
std::pair<std::string, std::string> mode_adif(std::string_view stored) {
  std::string u = upper(trim(stored));
  if (is_mode(u)) return {u, ""};
  const Submode* s = find_submode(u);
  if (s != nullptr) return {s->mode, s->name};
  return {u, ""};
}

}  // namespace logbook
