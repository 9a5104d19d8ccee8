// Cabrillo logs: the contests whose exchange the log holds, category values, a band as
// the frequency field and a mode as the mode field, QSO lines in their columns, the
// header, the window, and which contacts a contest takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/cabrillo.h"
#include "log/cabrillo_log.h"

namespace logbook {
namespace {

// Each test feeds literal values to the functions of the Cabrillo writer and compares whole
// strings, so column widths, tag order and the wording of refusals are all fixed here. The small
// checks come first: contest, category, header value, band, mode and moment. The last test joins
// them: cabrillo_take sorts each contact into a selection's counts and lines, and cabrillo_text
// then writes the selection under a header. contest() and category() turn a name into the
// reference those calls need. contest() is for accepted names; refusals are read from
// cabrillo_contest directly.
const CabrilloContest& contest(const char* name) {
  const ContestChoice choice = cabrillo_contest(name);
  EXPECT_NE(choice.contest, nullptr) << choice.error;
  // The choice is a local, but the reference is to the object it points at, so contests must
  // outlive the lookup that found them.
  return *choice.contest;
}

// Returns a reference into the table of categories, which therefore has to outlive this call.
const CabrilloCategory& category(const std::string& tag) {
  for (const CabrilloCategory& c : cabrillo_categories()) {
    if (c.tag == tag) return c;
  }
  // A function that returns a value cannot use gtest's fatal checks, so the failure is recorded
  // and the first category stands in. Mismatches reported after it for the same row then concern
  // that first category.
  ADD_FAILURE() << tag;
  return cabrillo_categories()[0];
}

// Lookup ignores case and surrounding spaces. The two refusals differ on purpose: CQ-WW-RTTY is
// told which part of its exchange is lacking, while ARRL-DX-CW gets the general message that lists
// the contests accepted.
TEST(Cabrillo, ContestsAreThoseWhoseExchangeTheLogHolds) {
  EXPECT_STREQ(contest("cq-ww-cw").name, "CQ-WW-CW");
  EXPECT_EQ(contest(" CQ-WW-SSB ").group, ModeGroup::phone);
  EXPECT_EQ(cabrillo_contest("CQ-WW-RTTY").error,
            "CQ-WW-RTTY exchanges a state or province (of stations in the USA and Canada), "
            "which the log does not hold; it cannot be written");
  EXPECT_EQ(cabrillo_contest("ARRL-DX-CW").error,
            "contest ARRL-DX-CW is not one whose exchange the log holds; CQ-WW-CW and "
            "CQ-WW-SSB are");
}

// Values are trimmed and put in upper case before they are compared, so " qrp " gives QRP. Some
// tags also depend on the contest: CATEGORY-MODE CW passes for CQ-WW-CW, while SSB, a mode in its
// own right, is refused there.
TEST(Cabrillo, CategoryValuesAreTheTagsOwnAndFitTheContest) {
  struct Case {
    const char* contest;
    const char* tag;
    const char* value;
    const char* text;   // the value written; "" when refused
    const char* error;  // the refusal
  };
  const Case cases[] = {
      {"CQ-WW-CW", "CATEGORY-OPERATOR", "single-op", "SINGLE-OP", ""},
      {"CQ-WW-CW", "CATEGORY-POWER", " qrp ", "QRP", ""},
      {"CQ-WW-CW", "CATEGORY-POWER", "MEDIUM", "",
       "CATEGORY-POWER MEDIUM is none of HIGH, LOW, QRP"},
      {"CQ-WW-CW", "CATEGORY-MODE", "cw", "CW", ""},
      {"CQ-WW-CW", "CATEGORY-MODE", "SSB", "",
       "CQ-WW-CW is a CW contest: CATEGORY-MODE SSB is not its"},
      {"CQ-WW-SSB", "CATEGORY-MODE", "MIXED", "",
       "CQ-WW-SSB is a SSB contest: CATEGORY-MODE MIXED is not its"},
      {"CQ-WW-SSB", "CATEGORY-BAND", "all", "ALL", ""},
      {"CQ-WW-SSB", "CATEGORY-BAND", "160m", "160M", ""},
      {"CQ-WW-CW", "CATEGORY-BAND", "2M", "",
       "CATEGORY-BAND 2M is no band of CQ-WW-CW: ALL, 160M, 80M, 40M, 20M, 15M, 10M"},
      {"CQ-WW-CW", "CATEGORY-TRANSMITTER", "unlimited", "UNLIMITED", ""},
      {"CQ-WW-CW", "CATEGORY-TRANSMITTER", "TWO", "",
       "CATEGORY-TRANSMITTER TWO numbers each contact's transmitter (0 or 1) on its QSO line, "
       "which the log does not hold"},
      {"CQ-WW-CW", "CATEGORY-OVERLAY", "tb-wires", "TB-WIRES", ""},
  };
  for (const Case& c : cases) {
    const Checked checked = cabrillo_category(contest(c.contest), category(c.tag), c.value);
    // Text and error are both compared on every row, so an accepted value must leave no message
    // and a refused one must leave no text.
    EXPECT_EQ(checked.text, c.text) << c.tag << " " << c.value;
    EXPECT_EQ(checked.error, c.error) << c.tag << " " << c.value;
  }
}

TEST(Cabrillo, AHeaderValueIsOneLine) {
  EXPECT_EQ(cabrillo_header_value("--name", "  Ann Smith ").text, "Ann Smith");
  // Written as it is, this newline would end the SOAPBOX line and start a false QSO line. The
  // message shows it as the two characters \n, so the refusal itself stays on one line.
  EXPECT_EQ(cabrillo_header_value("--soapbox", "fun\nQSO: 14000").error,
            "--soapbox \"fun\\nQSO: 14000\" holds a control character; a header value is one "
            "line of text");
  EXPECT_FALSE(cabrillo_header_value("--club", "a\tb").ok());
}

// The unit may be left out and its case does not matter: 160, 80m and 10M all work. HF and lower
// bands give kHz, 6m and up give MHz, and from 23cm the number carries a G. 070 gives 432, not the
// 70 that belongs to 4m. An empty result means there is no frequency to write, as for 21m.
TEST(Cabrillo, ABandIsItsLowestKhzOnHfAndItsDesignatorAbove) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"160", "1800"},   {"80m", "3500"},  {"60m", "5060"}, {"20", "14000"},  {"17m", "18068"},
      {"10M", "28000"},  {"2190m", "136"}, {"630m", "472"}, {"6m", "50"},     {"4m", "70"},
      {"2", "144"},      {"1.25m", "222"}, {"070", "432"},  {"23cm", "1.2G"}, {"3cm", "10G"},
      {"2.5mm", "122G"}, {"1mm", "241G"},  {"8m", ""},      {"5m", ""},       {"submm", ""},
      {"", ""},          {"21m", ""},
  };
  for (const auto& [band, frequency] : cases) {
    EXPECT_EQ(cabrillo_frequency(band), frequency) << band;
  }
}

// Voice modes become PH, digital voice such as DMR included, but FM keeps a code of its own. RTTY
// and ASCI share RY, and the other data modes here fall to DG. An unknown or empty mode gives an
// empty string.
TEST(Cabrillo, AModeIsItsCabrilloMode) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"CW", "CW"},  {"PCW", "CW"}, {"SSB", "PH"},  {"USB", "PH"},  {"AM", "PH"},
      {"DMR", "PH"}, {"FM", "FM"},  {"RTTY", "RY"}, {"ASCI", "RY"}, {"FT8", "DG"},
      {"FT4", "DG"}, {"PSK", "DG"}, {"", ""},       {"ABCD", ""},
  };
  for (const auto& [mode, cabrillo] : cases) EXPECT_EQ(cabrillo_mode(mode), cabrillo) << mode;
}

// The frequency is right-aligned in five places, so 7000 gets one more space than 14000 would.
// Calls are padded to 13, the reports to 3 and the sent exchange to 6, each followed by a space.
// The received exchange ends the line without padding.
TEST(Cabrillo, AQsoLineKeepsTheColumns) {
  CabrilloQso qso{"7000", "CW", "2026-11-28",  "0005", "W1AW",
                  "599",  "05", "VP2E/DL1ABC", "579",  "14"};
  EXPECT_EQ(cabrillo_qso_line(qso),
            "QSO:  7000 CW 2026-11-28 0005 W1AW          599 05     VP2E/DL1ABC   579 14\n");
  qso.frequency = "1.2G";
  qso.mode = "PH";
  // A two-character report is padded to three, so the columns after it stay where they were.
  qso.sent_report = "59";
  EXPECT_EQ(cabrillo_qso_line(qso),
            "QSO:  1.2G PH 2026-11-28 0005 W1AW          59  05     VP2E/DL1ABC   579 14\n");
}

TEST(Cabrillo, TheHeaderOpensTheLogWithItsTagsInOrder) {
  CabrilloHeader header;
  header.contest = &contest("CQ-WW-SSB");
  header.call = "W1AW";
  header.created_by = "logbook 0.1.0";
  // Power is given before operator, yet operator is written first: the order comes from the
  // writer, not from this list. CATEGORY-MODE is not given at all and is taken from the contest,
  // while a category such as CATEGORY-BAND gets no line.
  header.categories = {{"CATEGORY-POWER", "LOW"}, {"CATEGORY-OPERATOR", "SINGLE-OP"}};
  header.name = "Ann";
  header.soapbox = {"fun", "wx"};
  EXPECT_EQ(cabrillo_header(header),
            "START-OF-LOG: 3.0\nCREATED-BY: logbook 0.1.0\nCONTEST: CQ-WW-SSB\nCALLSIGN: W1AW\n"
            "CATEGORY-OPERATOR: SINGLE-OP\nCATEGORY-MODE: SSB\nCATEGORY-POWER: LOW\n"
            "NAME: Ann\nSOAPBOX: fun\nSOAPBOX: wx\n");
}

TEST(Cabrillo, AWindowRunsFromTheFirstSecondToTheLast) {
  struct Case {
    const char* given;
    // True when the moment closes the window. Missing parts are then filled to the end: a bare
    // date gets 23:59:59 and 12:30 gets 12:30:59. Otherwise they are filled with zeros. A moment
    // given to the second is unchanged.
    bool last;
    const char* moment;  // "" when refused
  };
  const Case cases[] = {
      {"2026-11-28", false, "2026-11-28 00:00:00"},
      {"2026-11-29", true, "2026-11-29 23:59:59"},
      {"2026-11-28 12:30", false, "2026-11-28 12:30:00"},
      {"2026-11-28T12:30", true, "2026-11-28 12:30:59"},
      {"2026-11-28 12:30:15", true, "2026-11-28 12:30:15"},
      {"2026-11-31", false, ""},
      {"2026-11-28 25:00", false, ""},
      {"2026-11-28/12:00", false, ""},
      {"28.11.2026", false, ""},
  };
  for (const Case& c : cases) {
    const Checked checked = cabrillo_moment(c.given, c.last);
    EXPECT_EQ(checked.text, c.moment) << c.given;
    // A first character of '\0' marks the empty string, so ok() must be false exactly on the
    // refused rows.
    EXPECT_EQ(checked.ok(), *c.moment != '\0') << c.given;
  }
}

ContactView view(const char* date, const char* time, const char* call, const char* band,
                 const char* mode, const char* zone, const char* sent = "599",
                 const char* received = "599") {
  ContactView v;
  v.date = date;
  v.time = time;
  v.call = call;
  v.band = band;
  v.mode = mode;
  v.zone = zone;
  v.sent = sent;
  v.received = received;
  return v;
}

TEST(Cabrillo, AContestTakesItsWindowModeGroupAndBandsAndKeepsDupes) {
  CabrilloEntry entry;
  entry.contest = &contest("CQ-WW-CW");
  // Both ends belong to the window: the contact at 23:59:59 on the 29th is taken, and the one at
  // 00:00:00 on the 30th is not.
  entry.from = "2026-11-28 00:00:00";
  entry.to = "2026-11-29 23:59:59";
  entry.call = "W1AW";
  entry.zone = "05";
  CabrilloSelection s;
  const std::vector<ContactView> views = {
      view("2026-11-29", "23:59:59", "JA1XYZ", "40m", "CW", "25"),      // last second
      view("2026-11-28", "00:10:00", "DL1ABC", "20m", "CW", "14"),      //
      view("2026-11-28", "00:10:00", "DK0AA", "20m", "CW", "14"),       // same second
      view("2026-11-28", "01:00:00", "DL1ABC", "20m", "CW", "14", ""),  // dupe, no report
      view("2026-11-28", "02:00:00", "DL1ABC", "15m", "CW", "14"),      // another band
      view("2026-11-27", "23:59:59", "G4ABC", "20m", "CW", "14"),       // before
      view("2026-11-30", "00:00:00", "G4ABC", "20m", "CW", "14"),       // after
      view("261128", "00:00:00", "G4ABC", "20m", "CW", "14"),           // no date
      view("2026-11-28", "03:00:00", "G4ABC", "20m", "USB", "14"),      // phone
      view("2026-11-28", "03:00:00", "G4ABC", "20m", "", "14"),         // no mode
      view("2026-11-28", "04:00:00", "G4ABC", "30m", "CW", "14"),       // WARC
      view("2026-11-28", "04:00:00", "G4ABC", "", "CW", "14"),          // no band
      view("2026-11-28", "05:00:00", "G4ABC", "20m", "CW", ""),         // no zone
  };
  // Each contact left out adds to one count: 3 outside, 2 by mode, 2 by band and 1 without a zone
  // make 8 of 13. The other 5 become the QSO lines below.
  for (const ContactView& v : views) cabrillo_take(s, entry, v);
  EXPECT_EQ(s.read, 13);
  EXPECT_EQ(s.outside, 3);
  EXPECT_EQ(s.other_mode, 2);
  EXPECT_EQ(s.other_band, 2);
  EXPECT_EQ(s.without_zone, 1);
  // The second DL1ABC on 20m is counted as a dupe but still written at 0100. The one on 15m is no
  // dupe, because the band differs.
  EXPECT_EQ(s.dupes, 1);
  // The contact at 0100 has an empty sent report, which is written as 599.
  EXPECT_EQ(s.reports_filled, 1);
  CabrilloHeader header;
  header.contest = entry.contest;
  header.call = entry.call;
  const std::string text = cabrillo_text(s, header);
  // Lines are ordered by start and then by call, not as taken: JA1XYZ came first and ends last,
  // and DK0AA precedes DL1ABC at the same second. The sent exchange is the entry's zone, the
  // received one the contact's.
  EXPECT_EQ(text.substr(text.find("QSO:")),
            "QSO: 14000 CW 2026-11-28 0010 W1AW          599 05     DK0AA         599 14\n"
            "QSO: 14000 CW 2026-11-28 0010 W1AW          599 05     DL1ABC        599 14\n"
            "QSO: 14000 CW 2026-11-28 0100 W1AW          599 05     DL1ABC        599 14\n"
            "QSO: 21000 CW 2026-11-28 0200 W1AW          599 05     DL1ABC        599 14\n"
            "QSO:  7000 CW 2026-11-29 2359 W1AW          599 05     JA1XYZ        599 25\n"
            "END-OF-LOG:\n");
}

}  // namespace
}  // namespace logbook
