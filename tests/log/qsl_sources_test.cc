// Which confirmation replaces which QSL state: a stronger source over a weaker, any
// source over none, nothing over I.
#include <gtest/gtest.h>

#include "log/qsl_sources.h"

namespace logbook::testing {
namespace {

TEST(QslSources, AStrongerSourceReplacesAWeakerAndNothingReplacesI) {
  using S = QslSource;
  const struct {
    const char* stored;
    S source;
    bool replaces;
  } cases[] = {
      {"", S::eqsl, true},   {"N", S::eqsl, true},  {"R", S::lotw, true},  {"E", S::lotw, true},
      {"E", S::card, true},  {"L", S::card, true},  {"E", S::eqsl, false}, {"L", S::lotw, false},
      {"L", S::eqsl, false}, {"Y", S::lotw, false}, {"Y", S::eqsl, false}, {"Y", S::card, false},
      {"I", S::card, false}, {"I", S::eqsl, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(confirmation_replaces(c.stored, c.source), c.replaces)
        << c.stored << " by " << qsl_source_row(c.source).name;
  }
  EXPECT_TRUE(qsl_for_dxcc("Y"));
  EXPECT_TRUE(qsl_for_dxcc("L"));
  EXPECT_FALSE(qsl_for_dxcc("E"));
  EXPECT_FALSE(qsl_for_dxcc("I"));
}

}  // namespace
}  // namespace logbook::testing
