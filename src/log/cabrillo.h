// Cabrillo 3.0, the form contest logs are sent in: the contests whose exchange the log
// holds, the header's category tags and their values, and a contact as a `QSO:` line.
//
// A Cabrillo log is lines of `TAG: value`: `START-OF-LOG: 3.0` first, the header, one
// `QSO:` line per contact, `END-OF-LOG:` last. A QSO line holds, apart by blanks, in
// the columns contest logs keep:
//   QSO: ffff mo yyyy-mm-dd hhmm sent-call     rst exch   rcvd-call     rst exch
//   col  6    12 15         26   31            45  49     56            70  74
// the frequency right-aligned in 5 columns, each other field left-aligned in its own.
//
// Invariants
//  (1) A contest here exchanges what a contact of the log holds: the RST (HRST given,
//      MRST received) and the CQ zone (ZON3 received, the entrant's own given). Each is
//      of one mode group and takes only that group's contacts, on its own bands.
//  (2) A category value written is one of its tag's values, in upper case.
//  (3) A header value holds no control character, so that every tag is one line.
// Pure functions over fixed tables; no state.
#ifndef LOGBOOK_LOG_CABRILLO_H_
#define LOGBOOK_LOG_CABRILLO_H_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/contact_rules.h"
#include "log/mode_group.h"

namespace logbook {

// A contest whose exchange the log holds.
struct CabrilloContest {
  const char* name;                  // as CONTEST names it: "CQ-WW-CW"
  ModeGroup group;                   // the contacts it takes
  const char* category_mode;         // CATEGORY-MODE, the only one it has
  const char* report;                // the report of its exchange when the log holds none
  std::array<const char*, 6> bands;  // the stored forms of its bands
};

// The contest named (any case), or a refusal saying why it cannot be written: one
// whose exchange holds what the log lacks (CQ-WW-RTTY's state or province), or a name
// of none of them. error is empty when contest is set.
struct ContestChoice {
  const CabrilloContest* contest = nullptr;
  std::string error;
};
[[nodiscard]] ContestChoice cabrillo_contest(std::string_view name);

// A category tag of the header and the values Cabrillo 3.0 gives it.
struct CabrilloCategory {
  const char* tag;     // "CATEGORY-OPERATOR"
  const char* option;  // the command's option: "--category-operator"
  std::span<const char* const> values;
};
inline constexpr std::size_t kCabrilloCategories = 9;
[[nodiscard]] std::span<const CabrilloCategory, kCabrilloCategories> cabrillo_categories();

// A value of category for contest, upper-cased, or a refusal naming the values it may
// have: one of the tag's, and for CATEGORY-MODE the contest's own, for CATEGORY-BAND
// ALL or one of the contest's bands. CATEGORY-TRANSMITTER TWO is refused: its QSO lines
// name the transmitter of each contact, which the log does not hold.
[[nodiscard]] Checked cabrillo_category(const CabrilloContest& contest,
                                        const CabrilloCategory& category, std::string_view value);

// A header value as given for option ("--name"): blanks at the ends cut, or a refusal
// when it holds a control character.
[[nodiscard]] Checked cabrillo_header_value(std::string_view option, std::string_view value);

// The frequency field of a band (its stored form or ADIF name): the band's lowest
// whole kHz below 30 MHz ("14000"), the designator above ("50", "144", "1.2G"); "" for
// a band with neither (8m, 5m, submm) and for a text that is no band.
[[nodiscard]] std::string cabrillo_frequency(std::string_view band);

// The mode field of a stored mode: CW, PH (phone but FM), FM, RY (RTTY), DG (other
// data); "" for a mode the tables lack.
[[nodiscard]] std::string cabrillo_mode(std::string_view mode);

// One contact's fields as its QSO line holds them.
struct CabrilloQso {
  std::string frequency;  // cabrillo_frequency
  std::string mode;       // cabrillo_mode
  std::string date;       // yyyy-mm-dd
  std::string time;       // hhmm, UTC
  std::string sent_call;
  std::string sent_report;
  std::string sent_zone;
  std::string call;
  std::string report;
  std::string zone;
};

// The QSO line of a contact, in the columns above, ending in a line break; trailing
// blanks are left out.
[[nodiscard]] std::string cabrillo_qso_line(const CabrilloQso& qso);

// The header a log opens with.
struct CabrilloHeader {
  const CabrilloContest* contest = nullptr;
  std::string call;                                             // CALLSIGN
  std::vector<std::pair<std::string, std::string>> categories;  // tag, value; in order
  std::string club;
  std::string name;
  std::string email;
  std::string operators;
  std::vector<std::string> soapbox;  // one SOAPBOX line each
  std::string created_by;            // CREATED-BY
};

// `START-OF-LOG: 3.0` and the header's tags, one a line: CREATED-BY, CONTEST,
// CALLSIGN, CATEGORY-MODE (the contest's unless given), the categories given, then
// CLUB, NAME, EMAIL, OPERATORS and SOAPBOX where they hold a value.
[[nodiscard]] std::string cabrillo_header(const CabrilloHeader& header);

// The line a log ends with.
inline constexpr std::string_view kCabrilloEnd = "END-OF-LOG:\n";

}  // namespace logbook

#endif  // LOGBOOK_LOG_CABRILLO_H_
