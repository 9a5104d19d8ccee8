// The rules of a contact's values: what each accepts and the text it gives, and what
// it refuses with a message that names the value and its limit.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "log/contact_rules.h"
#include "log/shown_text.h"

namespace logbook {
namespace {

// Rules for single values are run from one table, which works because each takes a string view and
// returns a Checked. An accepted value comes back as the text its field will hold; a refused one
// comes back as a message quoting the value and its limit. Two further tests cover what the rules
// lean on: showing arbitrary bytes as valid UTF-8 with a character count, and placing two-digit
// years in calendar order. The accepted range of 1930 to 2029 and that order have to agree, or
// dates would be stored in one century and sorted in another.
struct Case {
  // Only a function with exactly this signature can join the table; rule_name exists because a
  // function pointer tells a reader of a failure nothing.
  Checked (*rule)(std::string_view);
  const char* rule_name;
  const char* in;
  const char* text;   // the text given back, when accepted
  const char* error;  // the message, when refused
};

// Limits apply to the finished text. VP2E/DL1ABC has 11 characters and just fits, and /P takes it
// to 13. For power, the unit is dropped and fractions are rounded, so 0.5 becomes 1 and not 0;
// whole_power_text instead refuses 99.9 but takes 100.00W, which loses nothing. End times drop
// their seconds without rounding. A zone is padded, 5 to 05, yet 005 is refused as too long.
TEST(ContactRules, EachValueBecomesItsFieldsTextOrIsRefusedWithItsLimit) {
  // The order of the date checks shows in the messages: 1900-02-29 is refused for its year,
  // although 1900 had no such day either, while 2023-02-29 is within range and fails on the
  // calendar.
  const std::vector<Case> cases = {
      {call_sign_text, "call", "dl1abc", "DL1ABC", ""},
      {call_sign_text, "call", "VP2E/DL1ABC", "VP2E/DL1ABC", ""},
      {call_sign_text, "call", "VP2E/DL1ABC/P", "",
       "call sign VP2E/DL1ABC/P is 13 characters; at most 11 fit"},
      {call_sign_text, "call", "DL1-AB", "",
       "call sign DL1-AB holds '-'; only letters, digits and / are allowed"},
      {call_sign_text, "call", "", "", "the call sign is empty"},
      {date_text, "date", "2026-12-22", "261222", ""},
      {date_text, "date", "1930-01-01", "300101", ""},
      {date_text, "date", "2029-12-31", "291231", ""},
      {date_text, "date", "2024-02-29", "240229", ""},
      {date_text, "date", "1929-12-31", "",
       "date 1929-12-31 is outside 1930 to 2029 (the log keeps two-digit years)"},
      {date_text, "date", "2030-01-01", "",
       "date 2030-01-01 is outside 1930 to 2029 (the log keeps two-digit years)"},
      {date_text, "date", "2023-02-29", "", "date 2023-02-29 is no day of the calendar"},
      {date_text, "date", "2000-02-29", "000229", ""},
      {date_text, "date", "1900-02-29", "",
       "date 1900-02-29 is outside 1930 to 2029 (the log keeps two-digit years)"},
      {date_text, "date", "26-12-22", "", "date 26-12-22 is not of the form YYYY-MM-DD"},
      {adif_date_text, "adif date", "19991231", "991231", ""},
      {adif_date_text, "adif date", "2024-03-15", "",
       "date 2024-03-15 is not of the form YYYYMMDD"},
      {time_text, "time", "09:15", "09:15:00", ""},
      {time_text, "time", "23:59:59", "23:59:59", ""},
      {time_text, "time", "24:00", "", "time 24:00 is not a time of day HH:MM or HH:MM:SS"},
      {time_text, "time", "9:15", "", "time 9:15 is not a time of day HH:MM or HH:MM:SS"},
      {end_time_text, "end time", "10:02:30", "10:02", ""},
      {report_text, "report", "599", "599", ""},
      {report_text, "report", "-10", "-10", ""},
      {report_text, "report", "5999", "", "report 5999 is 4 characters; at most 3 fit"},
      {report_text, "report", "5n9", "", "report 5n9 is not a number such as 599 or -10"},
      {power_text, "power", "100", "100", ""},
      {power_text, "power", "50W", "50", ""},
      {power_text, "power", "5 w", "5", ""},
      {power_text, "power", "0.5", "1", ""},
      {power_text, "power", "1500", "1500", ""},
      {power_text, "power", "10000", "", "power 10000 W is 5 digits; at most 4 fit"},
      {power_text, "power", "100% EFLW", "", "power 100% EFLW is not a number of watts"},
      {power_text, "power", "", "", "the power is empty"},
      {call_sign_text, "call", "2O0BAD", "2O0BAD", ""},
      {call_sign_text, "call", "k1/abcd", "K1/ABCD", ""},  // the part that is a call names it
      {call_sign_text, "call", "W1/K", "W1/K", ""},
      {call_name_text, "call name", "dl", "DL", ""},
      {end_minute_text, "end minute", "10:02", "10:02", ""},
      {whole_power_text, "whole power", "100.00W", "100", ""},
      {whole_power_text, "whole power", "99.9", "",
       "power 99.9 is not a whole number of watts; the log holds whole watts"},
      {comment_text, "comment", "30 bytes of comment, exactly 30", "",
       "comment is 31 bytes; "
       "at most 30 bytes fit"},
      {cq_zone_text, "cq zone", "5", "05", ""},
      {cq_zone_text, "cq zone", "0", "", "zone 0 is none of the CQ zones 1 to 40"},
      {cq_zone_text, "cq zone", "005", "", "zone 005 is none of the CQ zones 1 to 40"},
      {qsl_text, "qsl", "y", "Y", ""},
      {qsl_text, "qsl", "V", "Y", ""},
      {qsl_text, "qsl", "l", "L", ""},
      {qsl_text, "qsl", "E", "E", ""},
      {qsl_text, "qsl", "Q", "", "QSL state Q is none of Y, L, E, N, R, I (or V)"},
  };
  for (const Case& c : cases) {
    const Checked got = c.rule(c.in);
    EXPECT_EQ(got.text, c.text) << c.rule_name << " " << c.in;
    EXPECT_EQ(got.error, c.error) << c.rule_name << " " << c.in;
    // ok() has to agree with the message: true exactly when no error is expected.
    EXPECT_EQ(got.ok(), std::string(c.error).empty()) << c.rule_name << " " << c.in;
  }
}

TEST(ShownText, IsValidUtf8WhateverTheBytesAndCountsItsCharacters) {
  // Valid UTF-8 passes unchanged. Bytes that do not form it are each taken as one Latin-1
  // character and encoded anew: E9 becomes C3 A9, and the cut-short E2 82 becomes C3 A2 C2 82.
  const struct {
    const char* in;
    const char* shown;
    // Characters as shown, not bytes: the euro sign, a space and the radio take 3 + 1 + 4 = 8
    // bytes but count as 3. Limits given in characters depend on this difference.
    std::size_t characters;
  } cases[] = {
      {"DL1ABC", "DL1ABC", 6},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 3},  // UTF-8 as it is
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9", 3},          // Latin-1 bytes
      {"\xE2\x82\xAC \xF0\x9F\x93\xBB", "\xE2\x82\xAC \xF0\x9F\x93\xBB",
       3},                                              // three and four bytes
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", 2},              // an overlong form
      {"\xE2\x82", "\xC3\xA2\xC2\x82", 2},              // cut short
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", 3},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_text(c.in), c.shown) << c.in;
    EXPECT_EQ(character_count(c.in), c.characters) << c.in;
  }
}

// Two-digit years from 30 to 99 belong to the 1900s and those from 00 to 29 to the 2000s, which
// gives every year from 1930 to 2029 one spelling.
TEST(ContactRules, CalendarOrderPutsTheThirtiesToNinetiesBeforeTheTwoThousands) {
  EXPECT_EQ(dt_year("300101"), 1930);
  EXPECT_EQ(dt_year("991231"), 1999);
  EXPECT_EQ(dt_year("000101"), 2000);
  EXPECT_EQ(dt_year("291231"), 2029);
  // A blank date gives year 0 and so stays apart from all real years.
  EXPECT_EQ(dt_year("      "), 0);
  std::vector<std::string> dts = {"261222", "991231", "000101", "300101", "291231"};
  // Sorting the raw text would put 000101 (2000) ahead of 300101 (1930). Comparing the
  // calendar_order keys puts 1930 and 1999 first, then 2000, 2026 and 2029.
  std::sort(dts.begin(), dts.end(), [](const std::string& a, const std::string& b) {
    return calendar_order(a) < calendar_order(b);
  });
  EXPECT_EQ(dts, (std::vector<std::string>{"300101", "991231", "000101", "261222", "291231"}));
}

}  // namespace
}  // namespace logbook
