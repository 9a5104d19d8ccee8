/*
 * Reduces stored records to comparable facts and decides from them whether two contacts are one.
 * qso_facts fills the fields and flags a start whose seconds are 00; same_qso compares two such
 * sets and takes the flag as it finds it. It does not call given_to_the_minute, so that answer
 * counts only once it has been put in the flag. next_second steps a start on by one second,
 * carrying into minute, hour and date.
 */
#include "log/same_qso.h"

#include <cstdio>

#include <logbook/logbook.h>
#include "log/contact_fields.h"

#include "log/modes.h"

namespace logbook {
namespace {

constexpr std::size_t kMinuteLength = 5;  // HH:MM of HH:MM:SS

bool same_minute(const QsoFacts& a, const QsoFacts& b) {
  return a.date == b.date && a.time.size() == 8 && b.time.size() == 8 &&
         a.time.compare(0, kMinuteLength, b.time, 0, kMinuteLength) == 0;
}

// The number of two digits at text[at]; -1 when they are no digits.
int two_digits(const std::string& text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

QsoFacts qso_facts(const char* record) {
  QsoFacts f;
  f.call = contact_field(record, ContactField::call);
  f.band = contact_field(record, ContactField::band);
  const std::string mode = contact_field(record, ContactField::mode);
  f.mode = mode.empty() ? "" : mode_adif(mode).first;
  f.date = contact_field(record, ContactField::date);
  f.time = contact_field(record, ContactField::time);
  f.to_the_minute = f.time.size() == 8 && two_digits(f.time, 6) == 0;
  return f;
}

bool given_to_the_minute(const QsoFacts& facts, const std::vector<QsoFacts>& minute) {
  if (facts.time.size() != 8) return false;
  const int seconds = two_digits(facts.time, 6);
  if (seconds < 0) return false;
  // One slot for each earlier second: 12:00:02 needs both :00 and :01 held, while seconds 00 give
  // no slots and so true. Band and mode are not looked at, only call and minute.
  std::vector<bool> held(static_cast<std::size_t>(seconds), false);
  for (const QsoFacts& other : minute) {
    if (other.call != facts.call || !same_minute(other, facts)) continue;
    const int s = two_digits(other.time, 6);
    if (s >= 0 && s < seconds) held[static_cast<std::size_t>(s)] = true;
  }
  for (const bool h : held) {
    if (!h) return false;
  }
  return true;
}

bool same_qso(const QsoFacts& a, const QsoFacts& b) {
  if (a.call != b.call || a.band != b.band || a.mode != b.mode) return false;
  // Equal text settles it before same_minute is asked, so two equal times match even when they are
  // not eight characters long.
  if (a.date == b.date && a.time == b.time) return true;
  return same_minute(a, b) && (a.to_the_minute || b.to_the_minute);
}

bool next_second(std::string& date, std::string& time) {
  // The size test must come first: the indexing and two_digits read fixed positions with no bounds
  // check.
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || dt_year(date) == 0) return false;
  int h = two_digits(time, 0);
  int m = two_digits(time, 3);
  int s = two_digits(time, 6);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  std::string next_date = date;
  if (++s == 60) {
    s = 0;
    if (++m == 60) {
      m = 0;
      if (++h == 24) {
        h = 0;
        // The calendar's rules decide which day follows: the next day of the month,
        // else the first of the next month, else of the next year.
        const int year = dt_year(date);
        const int month = two_digits(date, 2);
        const int day = two_digits(date, 4);
        const auto dt = [](int y, int mo, int d) {
          char text[16];
          std::snprintf(text, sizeof text, "%04d%02d%02d", y, mo, d);
          return adif_date_text(text);
        };
        // From 240229, 20240230 is refused and 20240301 taken; from 231231, day 32 and month 13
        // both fail and 20240101 is taken.
        Checked c = dt(year, month, day + 1);
        if (!c.ok()) c = dt(year, month + 1, 1);
        if (!c.ok()) c = dt(year + 1, 1, 1);
        if (!c.ok()) return false;
        next_date = c.text;
      }
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  // Assigned only here, so that each false return above leaves both strings as they came.
  date = next_date;
  time = text;
  return true;
}

}  // namespace logbook
