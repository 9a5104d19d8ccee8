// Statistics of a log, from LOGBOOK records built field by field.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <vector>

#include "log/log_stats.h"

namespace logbook {
namespace {

// Builds LOGBOOK contact records in memory, adds them one by one to a single LogStats and compares
// the totals that come out. contact() sets the fields of a cleared record from plain texts, so no
// database has to be opened. The expectations share one set of twelve contacts, so a row added or
// changed there can move several totals at once.
std::vector<char> contact(const char* dt, const char* call, const char* band, const char* mode,
                          const char* pf1, const char* zone, const char* cfm) {
  std::vector<char> r(static_cast<std::size_t>(record_size(0)));
  record_clear(0, r.data());
  // The time is the same for every contact, as nothing compared below depends on it.
  for (const auto& [element, text] :
       std::vector<std::pair<const char*, const char*>>{{"DT", dt},
                                                        {"TIME", "10:00:00"},
                                                        {"CALLSIGN", call},
                                                        {"BAND", band},
                                                        {"MODE", mode},
                                                        {"PF1", pf1},
                                                        {"ZON3", zone},
                                                        {"CFM", cfm}}) {
    // A text the field does not take is reported under its element name, and the record is still
    // returned, so wrong totals further down may only follow from this failure.
    EXPECT_EQ(field_set(0, r.data(), element_named(element), text), 0) << element;
  }
  return r;
}

TEST(LogStats, CountsContactsCallsBandsModesYearsAndWhatWasWorkedAndConfirmed) {
  LogStats stats;
  // The dates stand on both sides of the century: 30 and 99 are read as 1930 and 1999, 26 as 2026.
  for (const std::vector<char>& r : {contact("261222", "DL1ABC", "20", "SSB", "DL", "14", "Y"),
                                     contact("991231", "DL1ABC", "20", "CW", "DL", "14", "N"),
                                     contact("300101", "G4XYZ", "20", "CW", "G", "14", ""),
                                     contact("261223", "JA1XYZ", "40", "FT8", "JA", "25", "Y"),
                                     contact("261224", "W1AW", "40", "FT8", "", "", "Y"),
                                     contact("261225", "W1AW", "80", "USB", "", "", ""),
                                     contact("261225", "W2AW", "80", "LSB", "", "", ""),
                                     contact("261227", "OK1AB", "20", "CW", "OK", "15", "L"),
                                     contact("261227", "SP1AB", "20", "CW", "SP", "15", "E"),
                                     contact("261226", "W2AW", "80", "USB", "", "", ""),
                                     contact("261226", "K1AW", "80", "FT4", "", "", ""),
                                     contact("261226", "K2AW", "80", "ZZZ", "", "", "")}) {
    stats_add(stats, r.data());
  }
  EXPECT_EQ(stats.contacts, 12);
  // DL1ABC, W1AW and W2AW come twice each, so twelve contacts make nine calls.
  EXPECT_EQ(stats.calls.size(), 9u);
  EXPECT_EQ(stats.per_band, (std::map<std::string, long>{{"20", 5}, {"40", 2}, {"80", 5}}));
  std::map<std::string, std::pair<long, std::map<std::string, long>>> modes;
  // Copied into pairs, which compare with == as a whole map against the expected one.
  for (const auto& [mode, count] : stats.per_mode) modes[mode] = {count.contacts, count.submodes};
  using Submodes = std::map<std::string, long>;
  // The submode counts need not add up to the contacts: SSB has 4, of which only 2 USB and 1 LSB
  // are named below it. ZZZ, a mode not known, is counted under its own name.
  EXPECT_EQ(modes, (std::map<std::string, std::pair<long, Submodes>>{
                       {"CW", {4, {}}},
                       {"FT8", {2, {}}},
                       {"MFSK", {1, {{"FT4", 1}}}},
                       {"SSB", {4, {{"LSB", 1}, {"USB", 2}}}},
                       {"ZZZ", {1, {}}}}))
      << "SSB counts the stored SSB and its USB and LSB";
  EXPECT_EQ(stats.per_year, (std::map<int, long>{{1930, 1}, {1999, 1}, {2026, 10}}));
  EXPECT_EQ(stats.entities["20"].worked, (std::set<std::string>{"DL", "G", "OK", "SP"}));
  // DL stays confirmed by its first contact although the second one holds N; G has a blank CFM, so
  // it is worked only.
  EXPECT_EQ(stats.entities["20"].confirmed, (std::set<std::string>{"DL", "OK"}))
      << "a card and LoTW confirm, eQSL alone does not";
  EXPECT_EQ(stats.entities["40"].worked, (std::set<std::string>{"JA"})) << "a blank PF1 counts no";
  EXPECT_EQ(stats.zones["20"].worked, (std::set<std::string>{"14", "15"}));
  // Zone 15 is confirmed by the L of OK1AB; the E of SP1AB in the same zone would not do.
  EXPECT_EQ(stats.zones["20"].confirmed, (std::set<std::string>{"14", "15"}));
  // Counted by contact, not by entity: the three cards are DL1ABC, JA1XYZ and W1AW on 40, whose
  // blank PF1 keeps it out of the entities but not out of this count.
  EXPECT_EQ(stats.confirmed_by, (std::array<long, 3>{3, 1, 1})) << "card, LoTW, eQSL";
  EXPECT_EQ(stats.zones["40"].confirmed, (std::set<std::string>{"25"}));
}

}  // namespace
}  // namespace logbook
