/*
 * Checks what an entrant gives for a Cabrillo log against fixed tables and formats the log's
 * header and QSO lines. A contest is chosen first, because its mode and bands decide which
 * category values cabrillo_category accepts and which mode the header falls back on. Checked
 * values then go into a CabrilloHeader, and the fields made by cabrillo_frequency and
 * cabrillo_mode into a CabrilloQso; the two writers do no checks of their own. Refusals carry a
 * message and no value.
 */
#include "log/cabrillo.h"

#include <cmath>
#include <optional>

#include "log/bands.h"
#include "log/contact_view.h"
#include "log/modes.h"
#include "log/shown_text.h"
#include "log/text.h"

namespace logbook {
namespace {

constexpr std::array<const char*, 6> kCqWwBands = {"160", "80", "40", "20", "15", "10"};

constexpr std::array<CabrilloContest, 2> kContests = {{
    {"CQ-WW-CW", ModeGroup::cw, "CW", "599", kCqWwBands},
    {"CQ-WW-SSB", ModeGroup::phone, "SSB", "59", kCqWwBands},
}};

// Contests whose exchange holds what a contact of the log does not, and what that is.
constexpr std::array<std::pair<const char*, const char*>, 1> kExchangeNotHeld = {{
    {"CQ-WW-RTTY", "a state or province (of stations in the USA and Canada)"},
}};

constexpr std::array<const char*, 2> kAssisted = {"ASSISTED", "NON-ASSISTED"};
constexpr std::array<const char*, 27> kBandValues = {
    "ALL", "160M", "80M", "40M",  "20M",  "15M",  "10M",   "6M",         "4M",
    "2M",  "222",  "432", "902",  "1.2G", "2.3G", "3.4G",  "5.7G",       "10G",
    "24G", "47G",  "75G", "122G", "134G", "241G", "LIGHT", "VHF-3-BAND", "VHF-FM-ONLY"};
constexpr std::array<const char*, 6> kModeValues = {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"};
constexpr std::array<const char*, 3> kOperatorValues = {"SINGLE-OP", "MULTI-OP", "CHECKLOG"};
constexpr std::array<const char*, 3> kPowerValues = {"HIGH", "LOW", "QRP"};
constexpr std::array<const char*, 11> kStationValues = {
    "DISTRIBUTED",     "FIXED",      "MOBILE", "PORTABLE", "ROVER",   "ROVER-LIMITED",
    "ROVER-UNLIMITED", "EXPEDITION", "HQ",     "SCHOOL",   "EXPLORER"};
constexpr std::array<const char*, 4> kTimeValues = {"6-HOURS", "8-HOURS", "12-HOURS", "24-HOURS"};
constexpr std::array<const char*, 5> kTransmitterValues = {"ONE", "TWO", "LIMITED", "UNLIMITED",
                                                           "SWL"};
constexpr std::array<const char*, 6> kOverlayValues = {"CLASSIC", "ROOKIE",      "TB-WIRES",
                                                       "YOUTH",   "NOVICE-TECH", "YL"};

// The order here is the order of the category lines in the header. Each values span points into an
// array above, which must therefore have static storage.
constexpr std::array<CabrilloCategory, kCabrilloCategories> kCategories = {{
    {"CATEGORY-OPERATOR", "--category-operator", kOperatorValues},
    {"CATEGORY-ASSISTED", "--category-assisted", kAssisted},
    {"CATEGORY-BAND", "--category-band", kBandValues},
    {"CATEGORY-MODE", "--category-mode", kModeValues},
    {"CATEGORY-POWER", "--category-power", kPowerValues},
    {"CATEGORY-STATION", "--category-station", kStationValues},
    {"CATEGORY-TIME", "--category-time", kTimeValues},
    {"CATEGORY-TRANSMITTER", "--category-transmitter", kTransmitterValues},
    {"CATEGORY-OVERLAY", "--category-overlay", kOverlayValues},
}};

// The designators of the bands above 30 MHz, by stored form.
constexpr std::array<std::pair<const char*, const char*>, 17> kDesignators = {{
    {"6", "50"},
    {"4", "70"},
    {"2", "144"},
    {"1", "222"},
    {"070", "432"},
    {"033", "902"},
    {"023", "1.2G"},
    {"013", "2.3G"},
    {"09", "3.4G"},
    {"06", "5.7G"},
    {"03", "10G"},
    {"01", "24G"},
    {"006", "47G"},
    {"004", "75G"},
    {"003", "122G"},
    {"002", "134G"},
    {"001", "241G"},
}};

std::string joined(std::span<const char* const> values) {
  std::string text;
  for (const char* value : values) text += (text.empty() ? "" : ", ") + std::string(value);
  return text;
}

Checked refuse(std::string message) {
  return {"", std::move(message)};
}

// text left-aligned in width columns, then one blank.
void column(std::string& line, const std::string& text, std::size_t width) {
  // Text wider than its column is kept whole and pushes the later fields right; the blank after it
  // still keeps the fields apart.
  line += text;
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += ' ';
}

}  // namespace

ContestChoice cabrillo_contest(std::string_view name) {
  const std::string_view given = trim(name, " ");
  for (const CabrilloContest& contest : kContests) {
    if (same_ignoring_case(given, contest.name)) return {&contest, ""};
  }
  // Looked up apart from kContests so that a known contest is refused with its reason and not as
  // an unknown name.
  for (const auto& [contest, lacking] : kExchangeNotHeld) {
    if (same_ignoring_case(given, contest)) {
      return {nullptr, std::string(contest) + " exchanges " + lacking +
                           ", which the log does not hold; it cannot be written"};
    }
  }
  std::string names;
  for (const CabrilloContest& contest : kContests) {
    names += (names.empty() ? "" : " and ") + std::string(contest.name);
  }
  return {nullptr, "contest " + shown_text(given) + " is not one whose exchange the log holds; " +
                       names + " are"};
}

std::span<const CabrilloCategory, kCabrilloCategories> cabrillo_categories() {
  return kCategories;
}

Checked cabrillo_category(const CabrilloContest& contest, const CabrilloCategory& category,
                          std::string_view value) {
  const std::string given = upper_copy(trim(value, " "));
  bool known = false;
  for (const char* v : category.values) known = known || given == v;
  if (!known) {
    return refuse(std::string(category.tag) + " " + shown_text(given) + " is none of " +
                  joined(category.values));
  }
  // A std::string, because == between two const char* would compare addresses and not letters.
  const std::string tag = category.tag;
  if (tag == "CATEGORY-MODE" && given != contest.category_mode) {
    return refuse(std::string(contest.name) + " is a " + contest.category_mode +
                  " contest: CATEGORY-MODE " + given + " is not its");
  }
  if (tag == "CATEGORY-BAND" && given != "ALL") {
    bool its = false;
    // For the band "20" the value accepted is "20M"; values such as "6M" or "222" pass the table
    // check above but are refused here.
    for (const char* band : contest.bands) its = its || given == std::string(band) + "M";
    if (!its) {
      std::string bands = "ALL";
      for (const char* band : contest.bands) bands += ", " + std::string(band) + "M";
      return refuse("CATEGORY-BAND " + given + " is no band of " + contest.name + ": " + bands);
    }
  }
  if (tag == "CATEGORY-TRANSMITTER" && given == "TWO") {
    return refuse(
        "CATEGORY-TRANSMITTER TWO numbers each contact's transmitter (0 or 1) on its QSO line, "
        "which the log does not hold");
  }
  return {given, ""};
}

Checked cabrillo_header_value(std::string_view option, std::string_view value) {
  for (const char c : value) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass as below 0x20;
    // unsigned, they are 0x80 or more and are let through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return refuse(std::string(option) + " \"" + table_text(std::string(value)) + "\"" +
                    " holds a control character; a header value is one line of text");
    }
  }
  return {std::string(trim(value, " ")), ""};
}

std::string cabrillo_frequency(std::string_view band) {
  const Checked stored = band_text(band);
  if (!stored.ok()) return "";
  for (const auto& [form, designator] : kDesignators) {
    if (stored.text == form) return designator;
  }
  for (const Band& b : kBands) {
    // Bands above 30 MHz without a designator fail this test and give "": 8m ends at 45, 5m at
    // 69.9. The 1e-6 taken off before rounding up absorbs floating-point error, since a product a
    // hair above 14000 would otherwise become 14001.
    if (stored.text == b.stored && b.upper_mhz < 30.0) {
      // The lowest whole kHz inside the band (2190m starts at 135.7 kHz: 136).
      const double khz = std::ceil(b.lower_mhz * 1000.0 - 1e-6);
      return std::to_string(static_cast<long>(khz));
    }
  }
  return "";
}

std::string cabrillo_mode(std::string_view mode) {
  const std::optional<ModeGroup> group = mode_group(mode);
  if (!group) return "";
  // The group alone does not tell FM from other phone or RTTY from other data, so the first name
  // mode_adif gives decides within it.
  const std::string current = mode_adif(mode).first;
  switch (*group) {
    case ModeGroup::cw:
      return "CW";
    case ModeGroup::phone:
      return current == "FM" ? "FM" : "PH";
    case ModeGroup::data:
      return current == "RTTY" ? "RY" : "DG";
  }
  return "";
}

std::string cabrillo_qso_line(const CabrilloQso& qso) {
  std::string line = "QSO: ";
  // Right-aligns the frequency: "7000" gets one blank in front and "14000" none, so the mode
  // starts in column 12 for both.
  if (qso.frequency.size() < 5) line.append(5 - qso.frequency.size(), ' ');
  line += qso.frequency + " ";
  column(line, qso.mode, 2);
  column(line, qso.date, 10);
  column(line, qso.time, 4);
  column(line, qso.sent_call, 13);
  column(line, qso.sent_report, 3);
  column(line, qso.sent_zone, 6);
  column(line, qso.call, 13);
  column(line, qso.report, 3);
  column(line, qso.zone, 6);
  // The last column adds blanks after the zone: "14" is padded to 6 and followed by one more, so 5
  // are cut. The line starts with "QSO:", so a non-blank is always found.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

// header.contest must be set, as it is read without a test.
std::string cabrillo_header(const CabrilloHeader& header) {
  std::string text = "START-OF-LOG: 3.0\n";
  // Drops a tag whose value is empty, which is how optional fields such as CLUB stay out of the
  // header.
  const auto tag = [&](const std::string& name, const std::string& value) {
    if (!value.empty()) text += name + ": " + value + "\n";
  };
  tag("CREATED-BY", header.created_by);
  tag("CONTEST", header.contest->name);
  tag("CALLSIGN", header.call);
  bool mode_given = false;
  for (const auto& [name, value] : header.categories) mode_given |= name == "CATEGORY-MODE";
  for (const CabrilloCategory& category : kCategories) {
    const std::string name = category.tag;
    // The contest's mode is written at the tag's own place in the table order, and only when the
    // caller gave no CATEGORY-MODE, so that the default does not repeat a given tag.
    if (name == "CATEGORY-MODE" && !mode_given) tag(name, header.contest->category_mode);
    // The lines follow kCategories and not the caller's order; a name that is no tag of the table
    // matches nothing and is left out.
    for (const auto& [given, value] : header.categories) {
      if (given == name) tag(name, value);
    }
  }
  tag("CLUB", header.club);
  tag("NAME", header.name);
  tag("EMAIL", header.email);
  tag("OPERATORS", header.operators);
  for (const std::string& line : header.soapbox) tag("SOAPBOX", line);
  return text;
}

}  // namespace logbook
