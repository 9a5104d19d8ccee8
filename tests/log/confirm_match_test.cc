// Which stored contact a confirmation confirms: call, band, window and mode group, and
// among several the exact mode, then the nearest start, with a tie left ambiguous.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/confirm_match.h"

namespace logbook::testing {
namespace {

// A QSO on 2026-12-01 at minutes past 12:00 (negative: before), its mode's group taken
// from the mode unless given.
QsoPoint qso(const std::string& call, const std::string& band, const std::string& mode,
             long long minutes, std::optional<ModeGroup> group = std::nullopt) {
  // Starts are counted in seconds, so minutes may run past midnight or below zero without any care
  // for the date: -30 gives 1800 seconds before noon.
  const long long noon = *stored_start("261201", "12:00:00");
  // The test is whether a group was given, not which one. An empty mode without a given group
  // yields none, which the row about a stored mode without a group relies on.
  return {call, band, mode, group ? group : mode_group(mode), noon + minutes * 60};
}

// A stored contact is a candidate only if call and band are equal, the start lies within the
// window and the mode groups do not disagree. Among candidates an equal mode comes first, then the
// smaller distance in time.
TEST(ConfirmMatch, CallBandWindowAndModeGroupDecideAndTheBestMatchWins) {
  struct Case {
    const char* what;
    QsoPoint confirmation;
    std::vector<QsoPoint> stored;
    MatchKind kind;
    // Positions in stored, in ascending order for a tie; empty when nothing matches.
    std::vector<std::size_t> found;  // chosen, or the tied ones
  };
  // Two rows traced: with starts at +10, +50 and -10 minutes, the second is out of the window and
  // the others are both 600 seconds away, so 0 and 2 tie. With +10, -10 and +3, the last is only
  // 180 seconds away and must clear the tie already noted. Mode outweighs time: FT8 at 20 minutes
  // beats FT4 at 1 minute.
  const std::vector<Case> cases = {
      {"the same start",
       qso("DL1ABC", "20", "FT8", 0),
       {qso("DL1ABC", "20", "FT8", 0)},
       MatchKind::one,
       {0}},
      {"29 minutes off",
       qso("DL1ABC", "20", "FT8", 29),
       {qso("DL1ABC", "20", "FT8", 0)},
       MatchKind::one,
       {0}},
      {"30 minutes off, the window's edge",
       qso("DL1ABC", "20", "FT8", -30),
       {qso("DL1ABC", "20", "FT8", 0)},
       MatchKind::one,
       {0}},
      {"31 minutes off",
       qso("DL1ABC", "20", "FT8", 31),
       {qso("DL1ABC", "20", "FT8", 0)},
       MatchKind::none,
       {}},
      {"across midnight",
       qso("DL1ABC", "20", "CW", 11 * 60 + 50),
       {qso("DL1ABC", "20", "CW", 12 * 60 + 10)},
       MatchKind::one,
       {0}},
      {"another band",
       qso("DL1ABC", "40", "CW", 0),
       {qso("DL1ABC", "20", "CW", 0)},
       MatchKind::none,
       {}},
      {"a portable form matches only itself",
       qso("DL1ABC/P", "20", "CW", 0),
       {qso("DL1ABC", "20", "CW", 0), qso("DL1ABC/P", "20", "CW", 5)},
       MatchKind::one,
       {1}},
      {"FT4 stored, MFSK reported: both DATA",
       qso("DL1ABC", "20", "MFSK", 2),
       {qso("DL1ABC", "20", "FT4", 0)},
       MatchKind::one,
       {0}},
      {"the group alone, as LoTW may give it",
       qso("DL1ABC", "20", "", 0, ModeGroup::phone),
       {qso("DL1ABC", "20", "FT8", 0), qso("DL1ABC", "20", "USB", 9)},
       MatchKind::one,
       {1}},
      {"groups that disagree",
       qso("DL1ABC", "20", "CW", 0),
       {qso("DL1ABC", "20", "SSB", 0)},
       MatchKind::none,
       {}},
      {"a stored mode without a group matches any",
       qso("DL1ABC", "20", "CW", 0),
       {qso("DL1ABC", "20", "", 0)},
       MatchKind::one,
       {0}},
      {"the exact mode before the nearer start",
       qso("DL1ABC", "20", "FT8", 0),
       {qso("DL1ABC", "20", "FT4", 1), qso("DL1ABC", "20", "FT8", 20)},
       MatchKind::one,
       {1}},
      {"then the nearer start",
       qso("DL1ABC", "20", "CW", 0),
       {qso("DL1ABC", "20", "CW", 10), qso("DL1ABC", "20", "CW", -4)},
       MatchKind::one,
       {1}},
      {"two equally good",
       qso("DL1ABC", "20", "CW", 0),
       {qso("DL1ABC", "20", "CW", 10), qso("DL1ABC", "20", "CW", 50),
        qso("DL1ABC", "20", "CW", -10)},
       MatchKind::ambiguous,
       {0, 2}},
      {"a better one after a tie",
       qso("DL1ABC", "20", "CW", 0),
       {qso("DL1ABC", "20", "CW", 10), qso("DL1ABC", "20", "CW", -10),
        qso("DL1ABC", "20", "CW", 3)},
       MatchKind::one,
       {2}},
  };
  for (const Case& c : cases) {
    // The window is 1800 seconds to either side, edge included: 30 minutes off still matches, 31
    // minutes (1860 seconds) does not.
    const ConfirmMatch m = match_confirmation(c.confirmation, c.stored, 30 * 60);
    EXPECT_EQ(m.kind, c.kind) << c.what;
    // When nothing matched, the tied list is compared with an empty one, so leftover candidates
    // would fail the row.
    const std::vector<std::size_t> found =
        m.kind == MatchKind::one ? std::vector<std::size_t>{m.chosen} : m.tied;
    EXPECT_EQ(found, c.found) << c.what;
  }
}

TEST(ConfirmMatch, StoredStartsCountAcrossDaysCenturiesAndLeapDays) {
  // The year 30 means 1930, and its first second is the zero of the count.
  EXPECT_EQ(*stored_start("300101", "00:00:00"), 0);
  // One second completes 28 February, and the 29th adds 86400 more.
  EXPECT_EQ(*stored_start("000301", "00:00:00") - *stored_start("000228", "23:59:59"), 86400 + 1)
      << "2000 is a leap year";
  // The year 99 is 1999 and 00 is 2000, so half an hour lies between these. Comparing the two
  // digits alone would put them a century apart in the wrong order.
  EXPECT_EQ(*stored_start("000101", "00:00:00") - *stored_start("991231", "23:30:00"), 1800);
  // An empty date or a time without seconds gives no value, so callers must test the result before
  // reading it.
  EXPECT_FALSE(stored_start("", "12:00:00"));
  EXPECT_FALSE(stored_start("261201", "12:00"));
}

}  // namespace
}  // namespace logbook::testing
