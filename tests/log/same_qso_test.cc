// The rule of the same QSO on records as the contact rules make them, the starts that
// count as given to the minute, and the second after a start.
#include "log/same_qso.h"

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <vector>

#include "log/contact_record.h"

namespace logbook {
namespace {

// Compares QSOs by facts read from real records: a Contact goes through contact_record into a
// LOGBOOK record, and qso_facts reads from it what same_qso and given_to_the_minute judge. The
// rules are so tested on values in their stored form, such as a start given as HH:MM or a submode
// in the mode field. next_second needs no record and works on the stored date and time texts
// alone.
struct Contact {
  const char* call;
  const char* date;  // YYYY-MM-DD
  const char* time;  // HH:MM or HH:MM:SS
  const char* band;
  const char* mode;
  // Empty by default, so that a row without a submode can end with its mode.
  const char* submode = "";
};

// Gives the facts of a contact by way of its record. If the contact rules refuse the input, the
// test is marked failed with their error but runs on, so a wrong comparison after that may only be
// a consequence.
QsoFacts facts_of(const Contact& c) {
  ContactInput in;
  in.call = c.call;
  in.date = c.date;
  in.time = c.time;
  in.band = c.band;
  in.mode = c.mode;
  in.submode = c.submode;
  // This buffer ends with the function, while the facts returned are used after it.
  std::vector<char> record(static_cast<std::size_t>(record_size(0)));
  std::string error;
  EXPECT_TRUE(contact_record(in, record.data(), error)) << error;
  return qso_facts(record.data());
}

// A start with seconds 00 may stand for its whole minute, so 12:00 meets 12:00:15. Two starts that
// both carry other seconds must be equal: 12:00:10 and 12:00:40 are two QSOs.
TEST(SameQso, CallBandAndAdifModeAgreeAndTheStartsMeetToTheMinute) {
  struct Case {
    const char* name;
    Contact a;
    Contact b;
    bool same;
  };
  // The minute is that of the clock, not a distance in time: 23:59 and 00:00:15 of the next day
  // are 75 seconds apart and differ in both date and minute. An empty band is a value like others,
  // equal to another empty one but not to 20m. Modes are compared after export to ADIF, so USB
  // meets SSB, and FT4 meets JS8 as both are MFSK.
  const Case cases[] = {
      {"12:00 and 12:00:15",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:00:15", "20m", "CW"},
       true},
      {"both to the second",
       {"DL1ABC", "2026-12-01", "12:00:10", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:00:40", "20m", "CW"},
       false},
      {"equal starts to the second",
       {"DL1ABC", "2026-12-01", "12:00:10", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:00:10", "20m", "CW"},
       true},
      {"the next minute",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:01:15", "20m", "CW"},
       false},
      {"another call",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"},
       {"DL1ABD", "2026-12-01", "12:00", "20m", "CW"},
       false},
      {"another band",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:00", "40m", "CW"},
       false},
      {"another mode",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "12:00", "20m", "SSB"},
       false},
      {"USB is SSB",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "SSB", "USB"},
       {"DL1ABC", "2026-12-01", "12:00:15", "20m", "SSB"},
       true},
      {"two submodes of MFSK",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "MFSK", "FT4"},
       {"DL1ABC", "2026-12-01", "12:00:15", "20m", "MFSK", "JS8"},
       true},
      {"FT8 is no submode of MFSK",
       {"DL1ABC", "2026-12-01", "12:00", "20m", "MFSK", "FT4"},
       {"DL1ABC", "2026-12-01", "12:00:15", "20m", "FT8"},
       false},
      {"no band on one side",
       {"DL1ABC", "2026-12-01", "12:00", "", "CW"},
       {"DL1ABC", "2026-12-01", "12:00:15", "20m", "CW"},
       false},
      {"no band and no mode on both",
       {"DL1ABC", "2026-12-01", "12:00", "", ""},
       {"DL1ABC", "2026-12-01", "12:00:15", "", ""},
       true},
      {"across midnight",
       {"DL1ABC", "2026-12-01", "23:59", "20m", "CW"},
       {"DL1ABC", "2026-12-02", "00:00:15", "20m", "CW"},
       false},
      {"the same times a day apart",
       {"DL1ABC", "2026-12-01", "00:00", "20m", "CW"},
       {"DL1ABC", "2026-12-02", "00:00:15", "20m", "CW"},
       false},
      {"the last minute of a day",
       {"DL1ABC", "2026-12-01", "23:59", "20m", "CW"},
       {"DL1ABC", "2026-12-01", "23:59:45", "20m", "CW"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QsoFacts a = facts_of(c.a);
    const QsoFacts b = facts_of(c.b);
    // Asked both ways round, since either side may be the one given to the minute and the answer
    // must not depend on which record comes first.
    EXPECT_EQ(same_qso(a, b), c.same);
    EXPECT_EQ(same_qso(b, a), c.same);
  }
}

// An import moves a start on by a second when its key is taken, so 12:00:01 can stand for a
// contact given as 12:00. That is believed only if each second from 00 up to the start is held by
// the same call on the same date.
TEST(SameQso, AStartCountsAsToTheMinuteWhenEveryEarlierSecondHoldsItsCall) {
  struct Case {
    const char* name;
    const char* time;
    std::vector<Contact> minute;
    bool to_the_minute;
  };
  // With 12:00:02 and only 12:00:00 held, the free second 12:00:01 would have been taken first, so
  // the 02 is a real time. The row with both seconds held lists them in reverse order and on two
  // bands, neither of which matters.
  const Case cases[] = {
      {"seconds 00 alone", "12:00:00", {}, true},
      {"12:00:01 beside 12:00:00",
       "12:00:01",
       {{"DL1ABC", "2026-12-01", "12:00", "20m", "CW"}},
       true},
      {"12:00:02 beside 12:00:00 and 12:00:01",
       "12:00:02",
       {{"DL1ABC", "2026-12-01", "12:00:01", "40m", "CW"},
        {"DL1ABC", "2026-12-01", "12:00", "20m", "CW"}},
       true},
      {"a second between not held",
       "12:00:02",
       {{"DL1ABC", "2026-12-01", "12:00", "20m", "CW"}},
       false},
      {"12:00:00 held by another call",
       "12:00:01",
       {{"DL1ABD", "2026-12-01", "12:00", "20m", "CW"}},
       false},
      {"12:00:00 of another day",
       "12:00:01",
       {{"DL1ABC", "2026-11-30", "12:00", "20m", "CW"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QsoFacts> minute;
    for (const Contact& other : c.minute) minute.push_back(facts_of(other));
    // The contact asked about is on 15m, a band none of its neighbours has, so a rule that also
    // compared bands would fail here.
    EXPECT_EQ(given_to_the_minute(facts_of({"DL1ABC", "2026-12-01", c.time, "15m", "CW"}), minute),
              c.to_the_minute);
  }
}

// Dates hold two digits of the year, with 30 to 99 read as 1930 to 1999 and 00 to 29 as 2000 to
// 2029. So 991231 runs on to 000101, but after 291231 the next date would be 300101, which means
// 1930, and there is no next second.
TEST(SameQso, TheNextSecondRunsOnIntoTheNextDayMonthAndYearAndEndsWith2029) {
  struct Case {
    const char* date;
    const char* time;
    const char* next_date;  // nullptr: none follows
    const char* next_time;
  };
  // February is taken in a leap year (240228 to 240229) and in a common one (230228 to 230301).
  // The last three rows are not valid stored forms: a time without seconds, a date of five digits
  // and the hour 24.
  const Case cases[] = {
      {"261201", "12:00:00", "261201", "12:00:01"}, {"261201", "12:00:59", "261201", "12:01:00"},
      {"261201", "12:59:59", "261201", "13:00:00"}, {"261201", "23:59:59", "261202", "00:00:00"},
      {"240228", "23:59:59", "240229", "00:00:00"}, {"230228", "23:59:59", "230301", "00:00:00"},
      {"261231", "23:59:59", "270101", "00:00:00"}, {"991231", "23:59:59", "000101", "00:00:00"},
      {"291231", "23:59:59", nullptr, nullptr},     {"261201", "12:00", nullptr, nullptr},
      {"26120", "12:00:00", nullptr, nullptr},      {"261201", "24:00:00", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    std::string date = c.date;
    std::string time = c.time;
    // next_second changes its two arguments in place, so each case works on copies.
    EXPECT_EQ(next_second(date, time), c.next_date != nullptr);
    // When no second follows, both texts must be left as they were, not half moved on.
    EXPECT_EQ(date, c.next_date != nullptr ? c.next_date : c.date);
    EXPECT_EQ(time, c.next_time != nullptr ? c.next_time : c.time);
  }
}

}  // namespace
}  // namespace logbook
