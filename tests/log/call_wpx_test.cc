// The WPX prefix of a call: its own prefix, a place it is operated from, a call-area
// move, and the parts that never count.
#include "log/call_wpx.h"

#include <gtest/gtest.h>

namespace logbook {
namespace {

TEST(CallWpx, PrefixFollowsTheContestRules) {
  const struct {
    const char* call;
    const char* prefix;
  } cases[] = {
      // The call's own prefix: up to its last digit before the last letters.
      {"N8BJQ", "N8"},
      {"2E0ABC", "2E0"},
      {"LY1000X", "LY1000"},
      {"3DA0RS", "3DA0"},
      {"w1aw", "W1"},
      // No digit: a '0' after the first two letters.
      {"XEFTJW", "XE0"},
      // A place designator becomes the prefix, before or after the call.
      {"N8BJQ/KH9", "KH9"},
      {"KH6/W1AW", "KH6"},
      {"VP2E/DL1ABC", "VP2E"},
      {"PA/N8BJQ", "PA0"},
      {"G4ABC/F", "F0"},
      // Call-area digit: the digit of the prefix is replaced.
      {"W1AW/4", "W4"},
      {"2E0ABC/1", "2E1"},
      // Parts that never count.
      {"N8BJQ/P", "N8"},
      {"N8BJQ/M", "N8"},
      {"N8BJQ/MM", "N8"},
      {"N8BJQ/AM", "N8"},
      {"N8BJQ/QRP", "N8"},
      {"N8BJQ/AG", "N8"},
      {"N8BJQ/R", "N8"},
      {"N8BJQ/LH", "N8"},
      {"PA/N8BJQ/P", "PA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(wpx_prefix(c.call), c.prefix) << c.call;
}

TEST(CallWpx, CallWithNothingToTakeAPrefixFromHasNone) {
  for (const char* call : {"", "  ", "/", "//P"}) EXPECT_EQ(wpx_prefix(call), "") << call;
}

}  // namespace
}  // namespace logbook
