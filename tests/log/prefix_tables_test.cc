// The forms of the prefix tables' fields: coordinates in six characters that read back
// to their tenth of a degree, and the OFFSET key of a prefix.
#include "log/prefix_tables.h"

#include <gtest/gtest.h>

namespace logbook {
namespace {

TEST(PrefixTables, CoordinatesTakeSixCharactersAndReadBackToTheirTenth) {
  const struct {
    double degrees;
    char positive, negative;
    const char* text;
  } cases[] = {
      {51.5, 'N', 'S', "051.5N"},  {-23.70, 'N', 'S', "023.7S"}, {-91.87, 'E', 'W', "091.9W"},
      {12.43, 'E', 'W', "012.4E"}, {-180.0, 'E', 'W', "180.0W"}, {0.0, 'N', 'S', "000.0N"},
      {-0.04, 'E', 'W', "000.0E"}, {-0.05, 'E', 'W', "000.1W"},  {89.96, 'N', 'S', "090.0N"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coordinate_text(c.degrees, c.positive, c.negative), c.text) << c.degrees;
    const std::optional<double> back = coordinate_value(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_NEAR(*back, c.degrees, 0.05 + 1e-9) << c.text;
  }
  for (const char* text : {"51.5N ", "051.5X", "051,5N", "", "0051.5N"}) {
    EXPECT_FALSE(coordinate_value(text).has_value()) << text;
  }
  EXPECT_EQ(coordinate_value("012.4E"), 12.4);
  EXPECT_EQ(coordinate_value("012.4W"), -12.4);
}

TEST(PrefixTables, AnOverrideKeyIsThePrefixWithItsCallAreaDigitApart) {
  EXPECT_EQ(offset_key("W6"), "W    6");
  EXPECT_EQ(offset_key("AA0"), "AA   0");
  EXPECT_EQ(offset_key("R8H"), "R8H   ");
  EXPECT_EQ(offset_key("VK9XY1"), "VK9XY1");
  EXPECT_EQ(offset_key("VK9XYZ"), "");
  EXPECT_EQ(offset_key("VK9XYZ1"), "");
}

}  // namespace
}  // namespace logbook
