// Looking calls up in a small country file: exact calls, longest prefixes, portable
// and mobile calls, call-area moves and award-only entities.
#include "log/call_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace logbook {
namespace {

// Calls are looked up in an index built from a small country file, and each result is compared
// with the entity, entry and zones expected. fixture_index finds the file next to the tests, reads
// it and indexes it for a scope, which decides whether award-only entities count. expect_lookups
// runs a table of calls that must be found; tests of other outcomes or of further place values
// call lookup themselves. The expected values are those of the fixture, so an edit to it can
// change results in several tests at once.
CtyIndex fixture_index(CtyScope scope = CtyScope::dxcc) {
  // Two steps up from this source file lead from tests/log to tests, and fixtures lies there. The
  // source tree must still be at the path the compiler saw when the test runs.
  const auto path =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat";
  CtyFile file = cty_read(path.string());
  // Problems have to be checked before the next line, which moves the file into the index.
  EXPECT_TRUE(file.problems.empty());
  return cty_index(std::move(file), scope);
}

// The zones are those of the resulting place, not fixed per entity: within Canada, VE3 gives 4 and
// 4 while VE gives 5 and 9.
struct Case {
  const char* call;
  const char* entity;  // "" for none
  const char* entry;   // the entry that matched
  int cq, itu;
};

void expect_lookups(const CtyIndex& index, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const CallLookup r = lookup(index, c.call);
    EXPECT_EQ(r.status, CallStatus::found) << c.call;
    // A call that was not found has no entity to read, so the rest of its checks are skipped and
    // the loop goes on with the next call.
    if (r.status != CallStatus::found) continue;
    EXPECT_EQ(r.entity->name, c.entity) << c.call;
    EXPECT_EQ(r.entry->text, c.entry) << c.call;
    EXPECT_EQ(r.place.cq_zone, c.cq) << c.call;
    EXPECT_EQ(r.place.itu_zone, c.itu) << c.call;
  }
}

// VE3ABC starts with both VE and VE3, and the longer entry sets its zones. VE1ABC has no longer
// entry to match and falls back to VE. Spaces around a call and its case are ignored.
TEST(CallLookup, PlainCallsTakeTheLongestPrefixTheyStartWith) {
  expect_lookups(fixture_index(), {
                                      {"G4ABC", "England", "G", 14, 27},
                                      {"2E0ABC", "England", "2E", 14, 27},
                                      {"VE3ABC", "Canada", "VE3", 4, 4},
                                      {"VE1ABC", "Canada", "VE", 5, 9},
                                      {"W6ABC", "United States of America", "W6", 3, 6},
                                      {"AA0AA", "United States of America", "AA0", 4, 7},
                                      {"KH6XX", "Hawaii", "KH6", 31, 61},
                                      {"K1ABC", "United States of America", "K", 5, 8},
                                      {" dl1abc ", "Fed. Rep. of Germany", "DL", 14, 28},
                                  });
}

TEST(CallLookup, ExactCallsWinOverPrefixesAndApplyTheirMarkers) {
  const CtyIndex index = fixture_index();
  // The whole call is tried before its parts are interpreted. N2NL/MM is therefore found in the
  // United States, although /MM otherwise puts a station in no entity. G4XYZ/P is not listed
  // itself, so it reaches the exact entry G4XYZ once /P is dropped.
  expect_lookups(index, {
                            {"DL0POL", "Fed. Rep. of Germany", "DL0POL", 15, 29},
                            {"VE2EM/M", "Canada", "VE2EM/M", 5, 9},
                            {"W1AW/KG4", "Guantanamo Bay", "W1AW/KG4", 8, 11},
                            {"N2NL/MM", "United States of America", "N2NL/MM", 7, 8},
                            {"G4XYZ/P", "England", "G4XYZ", 14, 27},
                        });
  // An entry can change more than zones: continent, position and UTC offset also have to arrive in
  // the place.
  const CallLookup pol = lookup(index, "DL0POL");
  EXPECT_EQ(pol.place.continent, "AS");
  const CallLookup xyz = lookup(index, "G4XYZ");
  EXPECT_DOUBLE_EQ(xyz.place.latitude, 51.5);
  EXPECT_DOUBLE_EQ(xyz.place.longitude, -0.12);
  EXPECT_DOUBLE_EQ(xyz.place.utc_offset, 1.0);
  // An exact call matches only whole: DL0POLA is a plain German call.
  EXPECT_EQ(lookup(index, "DL0POLA").entry->text, "DL");
  // The file's release mark is no call: it falls to the prefix VE.
  EXPECT_EQ(lookup(index, "VER20230502").entry->text, "VE");
}

// A part that names a place wins on either side of the slash. P, M, QRP and A after the call name
// none and are dropped, but a leading M is a prefix, so M/DL1ABC is in England. When both parts
// could be places, as in KH6/KH8, the first is taken. XX matches nothing, which leaves G4ABC to
// decide.
TEST(CallLookup, PortableCallsAreLookedUpWhereTheStationIs) {
  expect_lookups(fixture_index(), {
                                      {"DL/G4ABC", "Fed. Rep. of Germany", "DL", 14, 28},
                                      {"G4ABC/DL", "Fed. Rep. of Germany", "DL", 14, 28},
                                      {"KH6/W1AW", "Hawaii", "KH6", 31, 61},
                                      {"VP2E/DL1ABC", "Anguilla", "VP2E", 8, 11},
                                      {"VE3ABC/W6", "United States of America", "W6", 3, 6},
                                      {"G4ABC/P", "England", "G", 14, 27},
                                      {"G4ABC/M", "England", "G", 14, 27},
                                      {"G4ABC/QRP", "England", "G", 14, 27},
                                      {"G4ABC/A", "England", "G", 14, 27},
                                      {"DL/G4ABC/P", "Fed. Rep. of Germany", "DL", 14, 28},
                                      {"M/DL1ABC", "England", "M", 14, 27},
                                      {"KH6/KH8", "Hawaii", "KH6", 31, 61},
                                      {"XX/G4ABC", "England", "G", 14, 27},
                                  });
}

// A single digit after the slash replaces the call area: W1AW/6 is looked up under W6 and gets
// zones 3 and 6, while W1AW/4 finds no entry for its area and falls back to W. The digit still
// counts after another suffix, as in W6ABC/P/1.
TEST(CallLookup, CallAreaDigitMovesZonesWithinTheHomeEntity) {
  expect_lookups(fixture_index(), {
                                      {"W1AW/4", "United States of America", "W", 5, 8},
                                      {"W1AW/6", "United States of America", "W6", 3, 6},
                                      {"VE1ABC/3", "Canada", "VE3", 4, 4},
                                      {"VE3ABC/1", "Canada", "VE", 5, 9},
                                      {"W6ABC/P/1", "United States of America", "W", 5, 8},
                                      // KH8 is another entity: the home one keeps its values.
                                      {"KH6ABC/8", "Hawaii", "KH6", 31, 61},
                                  });
}

// The suffix outranks a place in front, so DL/G4ABC/MM is not in Germany. The null entity means
// that callers must look at the status before they use it.
TEST(CallLookup, MobileAtSeaOrInTheAirIsInNoEntity) {
  const CtyIndex index = fixture_index();
  const struct {
    const char* call;
    CallStatus status;
  } cases[] = {
      {"G4ABC/MM", CallStatus::maritime_mobile},
      {"G4ABC/AM", CallStatus::aeronautical_mobile},
      {"DL/G4ABC/MM", CallStatus::maritime_mobile},
  };
  for (const auto& c : cases) {
    const CallLookup r = lookup(index, c.call);
    EXPECT_EQ(r.status, c.status) << c.call;
    EXPECT_EQ(r.entity, nullptr) << c.call;
  }
}

// Blank input, bare slashes, a suffix without a call and parts that match no prefix all end as
// unknown with a null entity.
TEST(CallLookup, CallsThatMatchNothingAreUnknown) {
  const CtyIndex index = fixture_index();
  for (const char* call : {"", "   ", "/", "/P", "XX1ABC", "QQ/ZZ", "#!?"}) {
    const CallLookup r = lookup(index, call);
    EXPECT_EQ(r.status, CallStatus::unknown) << call;
    EXPECT_EQ(r.entity, nullptr) << call;
  }
}

// Under dxcc the IT9 prefix is passed over and IT9ABC falls to Italy's I. The exact entry IT9XYZ
// still matches, but is credited to Italy. I1ABC shows that the wider scope leaves other Italian
// calls alone.
TEST(CallLookup, AwardOnlyEntitiesCountOnlyWhenTheScopeIncludesThem) {
  expect_lookups(fixture_index(CtyScope::dxcc), {
                                                    {"IT9ABC", "Italy", "I", 15, 28},
                                                    {"IT9XYZ", "Italy", "IT9XYZ", 15, 28},
                                                });
  expect_lookups(fixture_index(CtyScope::all), {
                                                   {"IT9ABC", "Sicily", "IT9", 15, 28},
                                                   {"IT9XYZ", "Sicily", "IT9XYZ", 15, 28},
                                                   {"I1ABC", "Italy", "I", 15, 28},
                                               });
}

}  // namespace
}  // namespace logbook
