// Bands: every ADIF band has one stored form that leads back to it, users' spellings
// reach the same form, frequencies find their band at the edges, and the rest is
// refused with the value named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "log/bands.h"

namespace logbook {
namespace {

// True for an empty string as well, so the caller has to check for that itself.
bool numeric_text(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(Bands, EveryAdifBandRoundTripsThroughOneUniqueStoredForm) {
  std::set<std::string> seen;
  for (const Band& b : kBands) {
    const Checked c = band_text(b.adif);
    ASSERT_TRUE(c.ok()) << b.adif << ": " << c.error;
    EXPECT_EQ(c.text, b.stored) << b.adif;
    EXPECT_TRUE(!c.text.empty() && c.text.size() <= 3 && numeric_text(c.text)) << c.text;
    EXPECT_TRUE(seen.insert(c.text).second) << b.adif << " shares " << c.text;
    ASSERT_NE(band_adif(c.text), nullptr) << c.text;
    EXPECT_STREQ(band_adif(c.text), b.adif);
    EXPECT_EQ(band_text(c.text).text, c.text) << "the stored form is read back as itself";
  }
  EXPECT_EQ(seen.size(), 33u);
}

// The comparison with the next band is strict, so neighbours do not even share an edge and a
// frequency lies in one band at most. band_rank must give the position in this table.
TEST(Bands, TableRunsInOrderOfFrequencyWithoutOverlaps) {
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    EXPECT_LT(kBands[i].lower_mhz, kBands[i].upper_mhz) << kBands[i].adif;
    EXPECT_EQ(band_rank(kBands[i].stored), static_cast<int>(i));
    if (i > 0) {
      EXPECT_LT(kBands[i - 1].upper_mhz, kBands[i].lower_mhz) << kBands[i].adif;
    }
  }
}

TEST(Bands, StoredFormsBelowAMetreSortAheadOfMetreBandsWithMillimetresFirst) {
  std::vector<std::string> sorted;
  for (const Band& b : kBands) sorted.emplace_back(b.stored);
  // The sort is by text, not by number: "01" comes before "013" as its beginning, and "03" after
  // "023" since 3 is greater than 2. A leading zero is what puts the forms below a metre ahead of
  // the others.
  std::sort(sorted.begin(), sorted.end());
  const std::vector<std::string> expected_front = {"000", "001", "002", "003", "004", "006", "01",
                                                   "013", "023", "03",  "033", "06",  "070", "09"};
  EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.begin() + 14), expected_front);
}

// A number without a unit means metres. 2190 does not fit three characters and is stored as 219,
// and 1.25m becomes 1 while 1.25cm becomes 01.
TEST(Bands, UserSpellingsReachTheStoredForm) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"20m", "20"},    {"20M", "20"},    {"20", "20"},     {" 20m ", "20"},  {"160m", "160"},
      {"630M", "630"},  {"2190m", "219"}, {"2190", "219"},  {"1.25m", "1"},   {"1.25", "1"},
      {"70cm", "070"},  {"70CM", "070"},  {"1.25cm", "01"}, {"2.5mm", "003"}, {"2.5MM", "003"},
      {"SubMM", "000"}, {"submm", "000"}, {"9cm", "09"},    {"6mm", "006"},   {"2", "2"},
  };
  for (const auto& [in, stored] : cases) {
    const Checked c = band_text(in);
    EXPECT_TRUE(c.ok()) << in << ": " << c.error;
    EXPECT_EQ(c.text, stored) << in;
  }
}

TEST(Bands, UnknownBandsAreRefusedNamingTheValue) {
  // 70 and 9 are refused although 70cm and 9cm are bands: a missing unit is not guessed. Blanks
  // around a value are trimmed, but not the one inside "20 m".
  for (const char* in : {"21m", "70", "3", "9", "70c", "20 m", "1.2m", "m", "-20", "2.5.0"}) {
    const Checked c = band_text(in);
    EXPECT_TRUE(c.text.empty()) << in;
    EXPECT_EQ(c.error, "band " + std::string(in) + " is none of the 33 bands of the ADIF standard");
  }
  EXPECT_EQ(band_text("").error, "the band is empty");
  EXPECT_EQ(band_text("   ").error, "the band is empty");
}

TEST(Bands, ExportNamesOnlyStoredForms) {
  EXPECT_STREQ(band_adif("20 "), "20m") << "a blank-padded field";
  EXPECT_STREQ(band_adif("070"), "70cm");
  // 20m is a spelling that band_text accepts but not a form it gives, so the lookups by stored
  // form turn it down.
  for (const char* text : {"", "70", "20m", "0", "0000", "9"}) {
    EXPECT_EQ(band_adif(text), nullptr) << text;
    EXPECT_EQ(band_rank(text), -1) << text;
  }
}

// Both edges belong to a band: 54.0 is still in 6, and 54.000001 is already in 5.
TEST(Bands, FrequencyFindsTheBandHoldingItEdgesIncluded) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0.1357, "219"}, {0.1378, "219"}, {1.8, "160"},     {14.074, "20"},     {14.35, "20"},
      {50.0, "6"},     {54.0, "6"},     {54.000001, "5"}, {69.9, "5"},        {144.174, "2"},
      {432.2, "070"},  {1296.2, "023"}, {24048.0, "01"},  {7500000.0, "000"},
  };
  for (const auto& [mhz, stored] : cases) {
    const Checked c = band_of_frequency(mhz);
    EXPECT_TRUE(c.ok()) << mhz << ": " << c.error;
    EXPECT_EQ(c.text, stored) << mhz;
  }
}

TEST(Bands, FrequencyJustOutsideEveryBandIsRefused) {
  for (const Band& b : kBands) {
    // The step has to be small enough not to land in a neighbour: 54 * (1 + 1e-9) is 54.000000054,
    // still below 54.000001, which belongs to 5.
    for (const double mhz : {b.lower_mhz * (1 - 1e-9), b.upper_mhz * (1 + 1e-9)}) {
      const Checked c = band_of_frequency(mhz);
      EXPECT_FALSE(c.ok()) << b.adif << " " << mhz;
      EXPECT_TRUE(c.text.empty());
    }
  }
  EXPECT_EQ(band_of_frequency(14.5).error,
            "frequency 14.5 MHz lies in none of the bands of the ADIF standard");
  EXPECT_FALSE(band_of_frequency(0.0).ok());
  EXPECT_FALSE(band_of_frequency(-14.074).ok());
  // NaN compares false with both edges, so a check for lying outside a band would let it through;
  // only a check for lying inside refuses it.
  EXPECT_FALSE(band_of_frequency(std::nan("")).ok());
}

}  // namespace
}  // namespace logbook
