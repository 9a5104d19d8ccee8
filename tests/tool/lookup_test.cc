// `logbook lookup` on real folders: a call is found in the prefix tables the fixture
// was loaded into, as an exact call of the country file before any prefix, else by the
// longest prefix, through its portable forms and call-area moves, with the zone and
// position of an override; calls in no entity, calls that match nothing and empty
// tables; and the contacts of every route get what the lookup gives.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Loads country files with `prefixes load` and compares the whole text that `lookup` prints, or
// the csv listing of stored contacts, with expected values. The Lookup suite shares one folder,
// loaded from the fixture once, because its tests only look calls up. The other tests build their
// own folders, since they load a different country file or need the tables empty or absent.
// Expected answers go through LookupCase to expect_lookups, which runs the program once for each
// call. The fixture's path is derived from __FILE__, so the source tree must still be reachable
// when the tests run.
const std::string kFixture =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();

// Values are passed as they are printed: the call as typed, the zone in two digits, degrees with
// three whole digits, one decimal and a hemisphere letter. The override is "none" when the answer
// comes from the entity's own values. Calls in no entity print only two lines, so their cases
// spell the text out instead of using this.
std::string found(const std::string& call, const std::string& entity, const std::string& prefix,
                  const std::string& zone, const std::string& lat, const std::string& lon,
                  const std::string& override_prefix) {
  return "Call: " + call + "\nEntity: " + entity + "\nPrefix: " + prefix + "\nCQ zone: " + zone +
         "\nLatitude: " + lat + "\nLongitude: " + lon + "\nOverride: " + override_prefix + "\n";
}

// Holds the complete expected output rather than separate values, so full answers and the short
// "no entity" ones fit the same table.
struct LookupCase {
  const char* call;
  std::string out;
};

// Runs `logbook lookup` in dir on each case's call and expects its output.
void expect_lookups(const std::string& dir, const std::vector<LookupCase>& cases) {
  // The checks inside are not fatal, so one wrong call does not hide the results of those after
  // it.
  for (const LookupCase& c : cases) {
    const ProgramResult r = run_logbook(dir, {"lookup", c.call});
    EXPECT_EQ(r.exit_status, 0) << c.call << ": " << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Tests of this suite must leave the folder as they found it: it is built once, before the first
// of them, and a change would reach whichever test runs next.
class Lookup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    build_log(dir_->path());
    const ProgramResult r = run_logbook(dir_->path(), {"prefixes", "load", kFixture});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Static because the suite-level set-up and tear-down run without a test object. Being a
  // pointer, it lets the folder be created and removed at those two moments instead of at program
  // start and exit.
  static TempDir* dir_;
};

TempDir* Lookup::dir_ = nullptr;

TEST_F(Lookup, CallsAreFoundByTheirLongestPrefixPortableFormAndCallArea) {
  const std::string usa = "United States of America";
  // A digit suffix replaces the call area: W1AW/6 gets zone 03 through override W6, just as w6xyz
  // does, while W1AW/4 finds no override and keeps the entity's zone 05. Outside the mainland the
  // digit moves nothing, so KH6ABC/8 stays in Hawaii. A prefix on either side of the slash decides
  // the entity, as in KH6/W1AW and VE3ABC/W4. G4ABC/MM is in no entity, yet N2NL/MM is in one
  // because the country file lists that call whole, and the exact match comes first.
  const std::vector<LookupCase> cases = {
      {"W1AW", found("W1AW", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"w6xyz", found("w6xyz", usa, "K", "03", "037.6N", "091.9W", "W6")},
      {"AA0AA", found("AA0AA", usa, "K", "04", "037.6N", "091.9W", "AA0")},
      {"AA1AA", found("AA1AA", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"VE3ABC", found("VE3ABC", "Canada", "VE", "04", "044.4N", "078.8W", "VE3")},
      {"1A0KM", found("1A0KM", "Sov Mil Order of Malta", "1A", "15", "041.9N", "012.4E", "none")},
      {"DL/G4ABC",
       found("DL/G4ABC", "Fed. Rep. of Germany", "DL", "14", "051.0N", "010.0E", "none")},
      {"G4ABC/P", found("G4ABC/P", "England", "G", "14", "052.8N", "001.5W", "none")},
      {"VP2E/DL1ABC", found("VP2E/DL1ABC", "Anguilla", "VP2E", "08", "018.2N", "063.0W", "none")},
      {"KH6/W1AW", found("KH6/W1AW", "Hawaii", "KH6", "31", "021.1N", "157.5W", "none")},
      {"VE3ABC/W4", found("VE3ABC/W4", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"W1AW/6", found("W1AW/6", usa, "K", "03", "037.6N", "091.9W", "W6")},
      {"W1AW/4", found("W1AW/4", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"KH6ABC/8", found("KH6ABC/8", "Hawaii", "KH6", "31", "021.1N", "157.5W", "none")},
      {"IT9ABC", found("IT9ABC", "Italy", "I", "15", "042.8N", "012.6E", "none")},
      {"W1AW/KG4", found("W1AW/KG4", "Guantanamo Bay", "KG4", "08", "020.0N", "075.0W", "none")},
      {"G4ABC/MM", "Call: G4ABC/MM\nEntity: no entity (maritime mobile)\n"},
      {"N2NL/MM", found("N2NL/MM", usa, "K", "07", "037.6N", "091.9W", "=N2NL/MM")},
      {"VE2EM/M", found("VE2EM/M", "Canada", "VE", "05", "044.4N", "078.8W", "none")},
      {"G4XYZ", found("G4XYZ", "England", "G", "14", "051.5N", "000.1W", "=G4XYZ")},
      {"DL0POL/P",
       found("DL0POL/P", "Fed. Rep. of Germany", "DL", "15", "051.0N", "010.0E", "=DL0POL")},
      {"IT9XYZ", found("IT9XYZ", "Italy", "I", "15", "042.8N", "012.6E", "none")},
      {"KH6ABC/AM", "Call: KH6ABC/AM\nEntity: no entity (aeronautical mobile)\n"},
  };
  expect_lookups(dir_->path(), cases);
}

TEST_F(Lookup, ACallThatMatchesNoPrefixIsRefused) {
  // The three calls fail in different ways: an unknown prefix, nothing in front of the suffix, and
  // unknown text on both sides of the slash.
  for (const char* call : {"QQ1X", "/P", "XX/YY1A"}) {
    const ProgramResult r = run_logbook(dir_->path(), {"lookup", call});
    EXPECT_EQ(r.exit_status, 1) << call;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("logbook: ") + call + " matches no prefix of the prefix tables\n");
  }
  // Leaving the call out is a usage error with status 2, distinct from the 1 of a call that is not
  // found.
  EXPECT_EQ(run_logbook(dir_->path(), {"lookup"}).exit_status, 2);
}

// A country file where exact calls decide: calls listed whole that no prefix of their
// entity matches, zone overrides of single calls, and European Russia's R for the
// rover suffix to fall into.
constexpr const char* kExactCountry =
    "United Nations HQ:        05:  08:  NA:   40.75:    73.97:     5.0:  4U1U:\n"
    "    =4U1UN;\n"
    "Switzerland:              14:  28:  EU:   46.87:    -8.12:    -1.0:  HB:\n"
    "    HB,4U;\n"
    "Antarctica:               13:  74:  SA:  -90.00:     0.00:     0.0:  CE9:\n"
    "    CE9,=KC4AAA(39),=KC4USN(30)<-77.85/-166.67>;\n"
    "Northern Ireland:         14:  27:  EU:   54.73:     6.68:     0.0:  GI:\n"
    "    GI,=2O0BAD;\n"
    "United States of America: 05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
    "    K,W,AA,AA0(4),=AA0O(5),=KC4AAA/W1;\n"
    "European Russia:          16:  29:  EU:   53.65:   -41.37:    -4.0:  UA:\n"
    "    R,UA;\n";

// Uses its own country file because the cases need exact calls that contradict the prefixes around
// them. For example, KC4AAA would fall to K by prefix but is listed under Antarctica with zone 39.
TEST(LookupExact, AnExactCallWinsOverEveryPrefixAndOperatingSuffixesAreDropped) {
  TempDir dir;
  build_log(dir.path());
  // The end pointer comes from strlen, so the string's terminating zero byte does not get into the
  // country file.
  write_file(dir.file("exact.dat"),
             std::vector<std::uint8_t>(kExactCountry, kExactCountry + std::strlen(kExactCountry)));
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", dir.file("exact.dat")}).exit_status, 0);
  const std::string usa = "United States of America";
  // AA0O shows the order of precedence: the exact entry gives zone 05 although prefix AA0 gives
  // 04, and AA0X, which is not listed, gets 04. With /6 the call area changes, so neither entry
  // applies and the override is "none". KC4AAA/W1 is listed whole under K and beats the listed
  // KC4AAA. An exact call without a zone or position of its own, such as 4U1UN, also shows "none".
  // Country-file longitudes are positive to the west, so 73.97 prints as 074.0W and -8.12 as
  // 008.1E.
  const std::vector<LookupCase> cases = {
      {"4U1UN", found("4U1UN", "United Nations HQ", "4U1U", "05", "040.8N", "074.0W", "none")},
      {"4U1ITU", found("4U1ITU", "Switzerland", "HB", "14", "046.9N", "008.1E", "none")},
      {"KC4AAA", found("KC4AAA", "Antarctica", "CE9", "39", "090.0S", "000.0E", "=KC4AAA")},
      {"KC4USN/P", found("KC4USN/P", "Antarctica", "CE9", "30", "077.9S", "166.7E", "=KC4USN")},
      {"KC4AAA/W1", found("KC4AAA/W1", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"KC4ABC", found("KC4ABC", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"2O0BAD", found("2O0BAD", "Northern Ireland", "GI", "14", "054.7N", "006.7W", "none")},
      {"AA0O", found("AA0O", usa, "K", "05", "037.6N", "091.9W", "=AA0O")},
      {"AA0O/6", found("AA0O/6", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"AA0X", found("AA0X", usa, "K", "04", "037.6N", "091.9W", "AA0")},
      {"W1ABC/R", found("W1ABC/R", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"W1ABC/LH", found("W1ABC/LH", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"W1ABC/B", found("W1ABC/B", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"W1ABC/J", found("W1ABC/J", usa, "K", "05", "037.6N", "091.9W", "none")},
      {"R1ABC", found("R1ABC", "European Russia", "UA", "16", "053.7N", "041.4E", "none")},
  };
  expect_lookups(dir.path(), cases);
  // 2O0BAD is listed only as a whole call, so another call that shares its 2O0 must not find
  // Northern Ireland through it.
  const ProgramResult none = run_logbook(dir.path(), {"lookup", "2O0ABC"});
  EXPECT_EQ(none.exit_status, 1) << "a prefix of an exact call is no prefix";
}

TEST(LookupExact, ContactsOfEveryRouteTakeTheExactCallsEntityAndZone) {
  TempDir dir;
  build_log(dir.path());
  // Added before any tables are loaded, so this contact has no entity to take yet. The order is
  // essential: it leaves `prefixes apply` something to fill in.
  ASSERT_EQ(run_logbook(dir.path(), {"add", "2O0BAD", "--date", "2026-12-22", "--time", "09:00"})
                .exit_status,
            0);
  write_file(dir.file("exact.dat"),
             std::vector<std::uint8_t>(kExactCountry, kExactCountry + std::strlen(kExactCountry)));
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", dir.file("exact.dat")}).exit_status, 0);
  ASSERT_EQ(run_logbook(dir.path(), {"add", "KC4AAA", "--date", "2026-12-22", "--time", "10:00"})
                .exit_status,
            0);
  // The number in each tag is the length of its value, so it must change with the text: 5 for
  // 4U1UN, 6 for AA0O/P.
  const std::string adi =
      "<EOH>\n"
      "<CALL:5>4U1UN<QSO_DATE:8>20261222<TIME_ON:4>1100<BAND:3>20m<MODE:2>CW<EOR>\n"
      "<CALL:6>AA0O/P<QSO_DATE:8>20261222<TIME_ON:4>1200<BAND:3>20m<MODE:2>CW<EOR>\n";
  write_file(dir.file("in.adi"), std::vector<std::uint8_t>(adi.begin(), adi.end()));
  const ProgramResult imported = run_logbook(dir.path(), {"import", "in.adi"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err << imported.out;
  const ProgramResult applied = run_logbook(dir.path(), {"prefixes", "apply"});
  // One change among four contacts: 2O0BAD predates the tables, while the added KC4AAA and the two
  // imported calls already got their prefix and zone on entry.
  EXPECT_EQ(applied.out, "Contacts: 4, 1 of them changed\n") << applied.err;
  const ProgramResult r = run_logbook(dir.path(), {"list", "--format", "csv"});
  // AA0O/P shows zone 05, not the 04 of prefix AA0, so the import dropped the suffix and used the
  // exact entry, as `lookup` does.
  EXPECT_EQ(r.out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "2026-12-22,09:00:00,2O0BAD,,,,,,,GI,14,,\n"
            "2026-12-22,10:00:00,KC4AAA,,,,,,,CE9,39,,\n"
            "2026-12-22,11:00:00,4U1UN,20m,CW,,,,,4U1U,05,,\n"
            "2026-12-22,12:00:00,AA0O/P,20m,CW,,,,,K,05,,\n");
}

TEST(LookupWithoutTables, EmptyOrMissingTablesSayToLoadThem) {
  TempDir bare;
  TempDir log_only;
  build_log(log_only.path());
  TempDir empty_tables;
  ASSERT_EQ(run_logbook(empty_tables.path(), {"init"}).exit_status, 0);
  // A folder without files, a log without prefix tables and tables with no records must give the
  // same answer. The snapshot also shows that a lookup does not create the missing files.
  for (const TempDir* dir : {&bare, &log_only, &empty_tables}) {
    const auto before = folder_bytes(dir->path());
    const ProgramResult r = run_logbook(dir->path(), {"lookup", "W1AW"});
    EXPECT_EQ(r.exit_status, 1) << dir->path();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "logbook: the prefix tables are empty; run `logbook prefixes load`\n");
    EXPECT_EQ(folder_bytes(dir->path()), before);
  }
}

}  // namespace
}  // namespace logbook::testing
