/*
 * Checks the values of a contact and turns them into the text its log fields hold, and reads
 * stored dates back. Each rule returns through accept or refuse, so a caller has one outcome to
 * test with ok(). The date rules split their own form and share dt_of for the range and calendar
 * checks; the time rules share clock and differ in the text they build. Small digit helpers sit
 * underneath and rely on the rule above them having checked length and characters first. Nothing
 * is kept between calls.
 */
#include "log/contact_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "log/contact_fields.h"
#include "log/shown_text.h"

namespace logbook {
namespace {

// The error must not be empty: ok() looks at nothing else, so an empty message would pass as an
// accepted empty text.
Checked refuse(std::string error) {
  return {"", std::move(error)};
}

Checked accept(std::string text) {
  return {std::move(text), ""};
}

// An empty text is not a number here, so callers need no separate test for a missing part. The
// cast to unsigned char is needed because isdigit is undefined for a negative char, which a byte
// above 127 can be.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// Takes digits only and checks neither characters nor overflow, so callers test with all_digits
// first and pass at most four digits.
int number(std::string_view digits) {
  int n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Holds for 0 to 99 only: 7 gives "07", while 100 would give a character past '9'.
std::string two(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table.
int days_in(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Checks year, month and day and gives DT; what names the value in a message.
Checked dt_of(std::string_view what, int year, int month, int day) {
  if (year < 1930 || year > 2029) {
    return refuse("date " + std::string(what) +
                  " is outside 1930 to 2029 (the log keeps two-digit years)");
  }
  // The month is tested before days_in is called; the short-circuit keeps a month of 0 or 13 from
  // reading outside its table.
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) {
    return refuse("date " + std::string(what) + " is no day of the calendar");
  }
  // 2024-02-29 passes as a leap day and becomes "240229". The century is dropped here, which is
  // why the year range above spans exactly one hundred years.
  return accept(two(year % 100) + two(month) + two(day));
}

// Splits HH:MM or HH:MM:SS into its numbers; false for any other form or range.
bool clock(std::string_view time, int& hours, int& minutes, int& seconds) {
  // Set before any test, so a time without seconds reads as second 0. Hours and minutes are
  // written only once the form is right, so callers start them at 0.
  seconds = 0;
  if (time.size() != 5 && time.size() != 8) return false;
  // The length test above makes these indexes valid; position 5 exists only in the longer form.
  if (time[2] != ':' || (time.size() == 8 && time[5] != ':')) return false;
  const std::string_view h = time.substr(0, 2);
  const std::string_view m = time.substr(3, 2);
  // A short time borrows "00", so both forms go through the same digit and range checks.
  const std::string_view s = time.size() == 8 ? time.substr(6, 2) : std::string_view("00");
  if (!all_digits(h) || !all_digits(m) || !all_digits(s)) return false;
  hours = number(h);
  minutes = number(m);
  seconds = number(s);
  return hours <= 23 && minutes <= 59 && seconds <= 59;
}

// The width of the CALLSIGN element; a larger value would let call_characters accept a text that
// the field cannot hold.
constexpr std::size_t kCallLength = 11;

// Upper-cases a call sign, or start of one, and checks its characters and length.
Checked call_characters(std::string_view call) {
  std::string text;
  // Walks by character, not by byte, so a refusal can show a whole multi-byte character rather
  // than one piece of it.
  for (std::size_t at = 0; at < call.size();) {
    const auto [cp, length] = character_at(call, at);
    // The test for 0x80 comes first because isalnum is defined only for values that fit an
    // unsigned char, and a code point can be far larger.
    if (cp >= 0x80 || (std::isalnum(static_cast<int>(cp)) == 0 && cp != '/')) {
      return refuse("call sign " + shown_text(call) + " holds " + character_shown(cp) +
                    "; only letters, digits and / are allowed");
    }
    text.push_back(static_cast<char>(std::toupper(static_cast<int>(cp))));
    at += length;
  }
  if (text.empty()) return refuse("the call sign is empty");
  // Bytes equal characters here, since only ASCII got through the loop.
  if (text.size() > kCallLength) {
    return refuse("call sign " + text + " is " + std::to_string(text.size()) +
                  " characters; at most " + std::to_string(kCallLength) + " fit");
  }
  return accept(text);
}

// True when part holds a letter and a digit, as the part of a call sign that names
// the station does.
bool names_station(std::string_view part) {
  bool letter = false;
  bool digit = false;
  for (const char c : part) {
    letter = letter || std::isalpha(static_cast<unsigned char>(c)) != 0;
    digit = digit || std::isdigit(static_cast<unsigned char>(c)) != 0;
  }
  return letter && digit;
}

}  // namespace

// Tries the parts between slashes from left to right and accepts at the first one with both a
// letter and a digit. "F/DL1ABC" fails on "F", then passes on "DL1ABC"; the whole call is
// returned, not just that part.
Checked call_sign_text(std::string_view call) {
  Checked checked = call_characters(call);
  if (!checked.ok()) return checked;
  const std::string_view text = checked.text;
  // The bound includes text.size() so that an empty part after a final '/' is looked at too.
  // Without another '/', find gives npos, min turns it into the size, and the next start lies past
  // the end and stops the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (names_station(text.substr(start, end - start))) return checked;
    start = end + 1;
  }
  return refuse("call sign " + checked.text +
                " names no station: a call needs a letter and a digit in the part that names "
                "the station (DL1ABC, VP2E/DL1ABC/P)");
}

Checked call_name_text(std::string_view call) {
  return call_characters(call);
}

Checked date_text(std::string_view date) {
  // The length is tested first, as the indexes and substr calls after it need all ten characters.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !all_digits(date.substr(0, 4)) ||
      !all_digits(date.substr(5, 2)) || !all_digits(date.substr(8, 2))) {
    return refuse("date " + shown_text(date) + " is not of the form YYYY-MM-DD");
  }
  return dt_of(date, number(date.substr(0, 4)), number(date.substr(5, 2)),
               number(date.substr(8, 2)));
}

Checked adif_date_text(std::string_view date) {
  if (date.size() != 8 || !all_digits(date)) {
    return refuse("date " + shown_text(date) + " is not of the form YYYYMMDD");
  }
  return dt_of(date, number(date.substr(0, 4)), number(date.substr(4, 2)),
               number(date.substr(6, 2)));
}

Checked time_text(std::string_view time) {
  int h = 0;
  int m = 0;
  int s = 0;
  if (!clock(time, h, m, s)) {
    return refuse("time " + shown_text(time) + " is not a time of day HH:MM or HH:MM:SS");
  }
  // Seconds not given become zero: "12:20" is stored as "12:20:00".
  return accept(two(h) + ":" + two(m) + ":" + two(s));
}

Checked end_time_text(std::string_view time) {
  int h = 0;
  int m = 0;
  int s = 0;
  if (!clock(time, h, m, s)) {
    return refuse("end time " + shown_text(time) + " is not a time of day HH:MM or HH:MM:SS");
  }
  // Seconds are cut, not rounded: "12:20:59" gives "12:20". They still have to be valid, since
  // clock checks them.
  return accept(two(h) + ":" + two(m));
}

Checked end_minute_text(std::string_view time) {
  int h = 0;
  int m = 0;
  int s = 0;
  // Picks out a valid time with seconds to give it a message of its own. "25:00:00" fails clock
  // and falls through to the general refusal below.
  if (time.size() == 8 && clock(time, h, m, s)) {
    return refuse("end time " + std::string(time) +
                  " gives seconds; the log keeps the end time to the minute, HH:MM");
  }
  if (time.size() != 5 || !clock(time, h, m, s)) {
    return refuse("end time " + shown_text(time) + " is not a time of day HH:MM");
  }
  return accept(two(h) + ":" + two(m));
}

Checked report_text(std::string_view report) {
  // Takes off one sign at most, so "+-5" leaves "-5" and is refused, and a lone "-" leaves an
  // empty text, which all_digits refuses.
  const std::string_view digits =
      !report.empty() && (report[0] == '-' || report[0] == '+') ? report.substr(1) : report;
  if (!all_digits(digits)) {
    return refuse("report " + shown_text(report) + " is not a number such as 599 or -10");
  }
  // The sign counts towards the length: "-10" fits, "-100" does not.
  if (report.size() > 3) {
    return refuse("report " + std::string(report) + " is " + std::to_string(report.size()) +
                  " characters; at most 3 fit");
  }
  return accept(std::string(report));
}

Checked power_text(std::string_view power) {
  if (power.empty()) return refuse("the power is empty");
  std::string_view value = power;
  // Removes one unit letter and at most one blank before it; "50  W" keeps a blank and fails the
  // digit check.
  if (!value.empty() && (value.back() == 'W' || value.back() == 'w')) {
    value.remove_suffix(1);
    if (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  }
  const std::size_t point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  // Both sides of a point need digits, so ".5" and "5." are refused. A sign is no digit either, so
  // the value is never negative.
  if (!all_digits(whole) || (point != std::string_view::npos && !all_digits(fraction))) {
    return refuse("power " + shown_text(power) + " is not a number of watts");
  }
  // The view is copied because strtod needs a terminated string. Halves round away from zero.
  const long watts = std::lround(std::strtod(std::string(value).c_str(), nullptr));
  const std::string text = std::to_string(watts);
  // The length is measured after rounding: "9999.5" becomes 10000, five digits, and is refused
  // although its whole part has four.
  if (text.size() > 4) {
    return refuse("power " + std::string(power) + " W is " + std::to_string(text.size()) +
                  " digits; at most 4 fit");
  }
  return accept(text);
}

// Looks only at the digits after the point and leaves every other check to power_text, so both
// rules agree on form, unit and size.
Checked whole_power_text(std::string_view power) {
  const std::size_t point = power.find('.');
  if (point != std::string_view::npos) {
    const std::size_t fraction_end = power.find_first_not_of("0123456789", point + 1);
    // When the digits run to the end, fraction_end is npos and the count is huge; substr cuts it
    // to what is there. In "100.0 W" the fraction is "0".
    const std::string_view fraction = power.substr(point + 1, fraction_end - point - 1);
    if (fraction.find_first_not_of('0') != std::string_view::npos) {
      return refuse("power " + shown_text(power) +
                    " is not a whole number of watts; the log holds whole watts");
    }
  }
  return power_text(power);
}

Checked comment_text(std::string_view comment) {
  // The limit comes from the field table, so this rule follows the record's layout. It is compared
  // with bytes, so an accented letter in UTF-8 uses up more than one.
  const std::size_t width = field_width(ContactField::comment);
  if (comment.size() <= width) return accept(std::string(comment));
  const std::size_t characters = character_count(comment);
  return refuse("comment is " + std::to_string(comment.size()) + " bytes" +
                (characters == comment.size()
                     ? std::string()
                     : " (" + std::to_string(characters) + " characters)") +
                "; at most " + std::to_string(width) + " bytes fit");
}

Checked qsl_text(std::string_view qsl) {
  if (qsl.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(qsl[0])));
    if (std::string_view("YLENRI").find(c) != std::string_view::npos) {
      return accept(std::string(1, c));
    }
    // Tested apart from the list above because V is stored as another letter.
    if (c == 'V') return accept("Y");
  }
  return refuse("QSL state " + shown_text(qsl) + " is none of Y, L, E, N, R, I (or V)");
}

Checked cq_zone_text(std::string_view zone) {
  // The length test keeps number small and refuses "005"; the digit test must come before number
  // is called.
  if (zone.size() <= 2 && all_digits(zone) && number(zone) >= 1 && number(zone) <= 40) {
    return accept(zone_text(number(zone)));
  }
  return refuse("zone " + shown_text(zone) + " is none of the CQ zones 1 to 40");
}

Checked prefix_text(std::string_view prefix) {
  constexpr std::size_t kPrefixLength = 5;
  std::string text;
  for (const char c : prefix) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '/') {
      return refuse("prefix \"" + shown_text(prefix) + "\" holds other than letters, digits and /");
    }
    text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  // Reached with an empty text only for an empty prefix, since any other character was appended or
  // refused.
  if (text.empty()) return refuse("prefix is empty");
  if (text.size() > kPrefixLength) {
    // The message spells out the limit, so it has to change together with kPrefixLength.
    return refuse("prefix " + text + " is " + std::to_string(text.size()) +
                  " characters; a prefix has at most 5");
  }
  return accept(text);
}

std::string zone_text(std::string_view zone) {
  return zone.size() == 1 ? "0" + std::string(zone) : std::string(zone);
}

std::string zone_text(int zone) {
  return zone_text(std::to_string(zone));
}

// Checks for six digits, not for a real month or day. The split at 30 matches the range in dt_of:
// "300101" is 1930 and "290101" is 2029.
int dt_year(std::string_view dt) {
  if (dt.size() != 6 || !all_digits(dt)) return 0;
  const int yy = number(dt.substr(0, 2));
  return yy >= 30 ? 1900 + yy : 2000 + yy;
}

std::string dt_date(std::string_view dt) {
  const int year = dt_year(dt);
  // Year 0 marks a text that is no DT, such as a blank field.
  if (year == 0) return std::string(dt);
  return std::to_string(year) + "-" + std::string(dt.substr(2, 2)) + "-" +
         std::string(dt.substr(4, 2));
}

// Sorted as stored, "000101" would come before "991231"; with the century added they are
// "20000101" and "19991231", in the right order.
std::string calendar_order(std::string_view dt) {
  const int year = dt_year(dt);
  return year == 0 ? std::string(dt) : std::to_string(year) + std::string(dt.substr(2));
}

}  // namespace logbook
