// The country file Debian installs (hamradio-files): it reads without a problem, holds
// what it is known to hold, and gives the known answers for portable calls. Skipped
// where the package is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "log/call_lookup.h"
#include "log/cty_file.h"

namespace logbook {
namespace {

constexpr const char* kInstalled = "/usr/share/hamradio-files/cty.dat";

// The installed file, read once for the suite; null where it is absent.
const CtyFile* installed() {
  // A local static is set on the first call and lives until the program ends, so the pointer stays
  // good in every test. Whether the file exists is also decided only then.
  static const std::optional<CtyFile> file =
      std::filesystem::exists(kInstalled) ? std::optional(cty_read(kInstalled)) : std::nullopt;
  return file ? &*file : nullptr;
}

class InstalledCty : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, which is why the tests use file_ without
  // checking it for null.
  void SetUp() override {
    file_ = installed();
    if (file_ == nullptr)
      GTEST_SKIP() << kInstalled << " is absent (apt-get install hamradio-files)";
  }
  const CtyFile* file_ = nullptr;
};

TEST_F(InstalledCty, ReadsWithoutProblemsAndHoldsItsKnownCounts) {
  // Each problem is added as a failure of its own and the test goes on, so one run lists them all.
  for (const CtyProblem& p : file_->problems) ADD_FAILURE() << p.line << ": " << p.message;
  // The counts here and below belong to one edition of the data, so a package with other entities
  // or entries changes them even when the reader is the same.
  EXPECT_EQ(file_->entities.size(), 346u);
  std::size_t award_only = 0, prefixes = 0, exact = 0;
  for (const CtyEntity& e : file_->entities) {
    award_only += e.award_only ? 1 : 0;
    // The conditional picks the counter itself, not its value, so the addition goes to one of the
    // two. Entries of award-only entities are counted too.
    for (const CtyEntry& entry : e.entries) (entry.exact ? exact : prefixes) += 1;
  }
  EXPECT_EQ(award_only, 6u);
  EXPECT_EQ(prefixes, 7738u);
  EXPECT_EQ(exact, 19707u);
}

TEST_F(InstalledCty, EntityValuesTakeTheUsualSigns) {
  const CtyIndex index = cty_index(*file_);
  const CallLookup malta = lookup(index, "1A0KM");
  // The status is checked first because the entity is read through a pointer.
  ASSERT_EQ(malta.status, CallStatus::found);
  EXPECT_EQ(malta.entity->name, "Sov Mil Order of Malta");
  EXPECT_DOUBLE_EQ(malta.entity->place.longitude, 12.43);
  const CallLookup usa = lookup(index, "K1ABC");
  ASSERT_EQ(usa.status, CallStatus::found);
  EXPECT_DOUBLE_EQ(usa.entity->place.longitude, -91.87);
  EXPECT_DOUBLE_EQ(usa.entity->place.utc_offset, -5.0);
}

TEST_F(InstalledCty, PortableCallsGiveTheKnownEntitiesAndZones) {
  const CtyIndex index = cty_index(*file_);
  // A prefix before the slash decides the entity (DL/G4ABC is DL), and so can one after it
  // (W1AW/KG4 is KG4), while /P, /M and /QRP change nothing for G4ABC. A digit after the slash
  // moves the call to another area: W1AW/6 stays in K but takes zones 3 and 6, not 5 and 8. IT9ABC
  // gives I, since this index leaves award-only entities out.
  const struct {
    const char* call;
    const char* prefix;  // the entity's primary prefix
    int cq, itu;
  } cases[] = {
      {"DL/G4ABC", "DL", 14, 28}, {"G4ABC/P", "G", 14, 27},       {"G4ABC/M", "G", 14, 27},
      {"G4ABC/QRP", "G", 14, 27}, {"VP2E/DL1ABC", "VP2E", 8, 11}, {"KH6/W1AW", "KH6", 31, 61},
      {"W1AW/4", "K", 5, 8},      {"W1AW/6", "K", 3, 6},          {"W1AW/KG4", "KG4", 8, 11},
      {"VE2EM/M", "VE", 5, 9},    {"IT9ABC", "I", 15, 28},        {"IT9CKA/CA", "I", 15, 28},
      {"W1ABC/R", "K", 5, 8},     {"4U1UN", "4U1U", 5, 8},        {"KC4AAA", "CE9", 39, 74},
  };
  for (const auto& c : cases) {
    const CallLookup r = lookup(index, c.call);
    ASSERT_EQ(r.status, CallStatus::found) << c.call;
    EXPECT_EQ(r.entity->prefix, c.prefix) << c.call;
    // The zones come from the result's own place, not the entity's, as calls of one entity can
    // differ: W1AW/4 and W1AW/6 are both K.
    EXPECT_EQ(r.place.cq_zone, c.cq) << c.call;
    EXPECT_EQ(r.place.itu_zone, c.itu) << c.call;
  }
  // A station at sea or in the air gets a status of its own instead of being placed in the entity
  // of its call.
  EXPECT_EQ(lookup(index, "G4ABC/MM").status, CallStatus::maritime_mobile);
  EXPECT_EQ(lookup(index, "G4ABC/AM").status, CallStatus::aeronautical_mobile);
  const CtyIndex with_awards = cty_index(*file_, CtyScope::all);
  const CallLookup sicily = lookup(with_awards, "IT9ABC");
  ASSERT_EQ(sicily.status, CallStatus::found);
  EXPECT_EQ(sicily.entity->prefix, "IT9");
}

}  // namespace
}  // namespace logbook
