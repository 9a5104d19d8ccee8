// `logbook lookup` on real folders: a call is found in the prefix tables the fixture
// was loaded into, by the longest prefix, through its portable forms and call-area
// moves, with the zone and position of an override; calls in no entity, calls that
// match nothing and empty tables.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

const std::string kFixture =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();

std::string found(const std::string& call, const std::string& entity, const std::string& prefix,
                  const std::string& zone, const std::string& lat, const std::string& lon,
                  const std::string& override_prefix) {
  return "Call: " + call + "\nEntity: " + entity + "\nPrefix: " + prefix + "\nCQ zone: " + zone +
         "\nLatitude: " + lat + "\nLongitude: " + lon + "\nOverride: " + override_prefix + "\n";
}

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
  static TempDir* dir_;
};

TempDir* Lookup::dir_ = nullptr;

TEST_F(Lookup, CallsAreFoundByTheirLongestPrefixPortableFormAndCallArea) {
  const std::string usa = "United States of America";
  const struct {
    const char* call;
    std::string out;
  } cases[] = {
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
      {"N2NL/MM", "Call: N2NL/MM\nEntity: no entity (maritime mobile)\n"},
      {"KH6ABC/AM", "Call: KH6ABC/AM\nEntity: no entity (aeronautical mobile)\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_logbook(dir_->path(), {"lookup", c.call});
    EXPECT_EQ(r.exit_status, 0) << c.call << ": " << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Lookup, ACallThatMatchesNoPrefixIsRefused) {
  for (const char* call : {"QQ1X", "/P", "XX/YY1A"}) {
    const ProgramResult r = run_logbook(dir_->path(), {"lookup", call});
    EXPECT_EQ(r.exit_status, 1) << call;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("logbook: ") + call + " matches no prefix of the prefix tables\n");
  }
  EXPECT_EQ(run_logbook(dir_->path(), {"lookup"}).exit_status, 2);
}

TEST(LookupWithoutTables, EmptyOrMissingTablesSayToLoadThem) {
  TempDir bare;
  TempDir log_only;
  build_log(log_only.path());
  TempDir empty_tables;
  ASSERT_EQ(run_logbook(empty_tables.path(), {"init"}).exit_status, 0);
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
