// The logging screen, the real program on a pseudo-terminal of 80 x 25: contacts typed,
// stored and listed, a refusal on line 25 with the form kept, the ways out (keys and
// signals) with the log closed and the terminal's mode as it was, a terminal too
// small, and no screen without a terminal.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

constexpr int kStatusRow = 24;
const std::string kShiftTab = "\033[Z";
const std::string kHome = "\033[H";

TerminalRun screen_in(const std::string& dir, std::vector<std::string> args = {}) {
  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.args = std::move(args);
  return run;
}

// The keys of a contact typed with its own date and time over the running clock's,
// the cursor starting in the call field.
std::string contact_keys(const std::string& dt, const std::string& time, const std::string& call) {
  return kShiftTab + kShiftTab + kHome + dt + "\t" + kHome + time + "\t" + call;
}

// The program has left: status 0, the log closed (`logbook check` finds it sound) and
// the terminal's mode as before.
void expect_left_cleanly(TerminalScreen& screen, const std::string& dir) {
  EXPECT_EQ(screen.wait_exit(), 0) << screen.text();
  EXPECT_TRUE(same_terminal_mode(screen.mode(), screen.mode_before()));
  const ProgramResult check = run_logbook(dir, {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
}

TEST(Screen, ATypedContactIsStoredAndListedAndARepeatIsRefusedOnLine25) {
  const TempDir dir;
  build_log(dir.path());
  TerminalScreen screen(screen_in(dir.path()));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  screen.settle();
  EXPECT_EQ(screen.cursor_y(), 2);
  EXPECT_EQ(screen.cursor_x(), 35) << "in the call field";
  screen.type(contact_keys("261223", "12:00:00", "dl1abc") + "\t\t59\t\t20\tssb\r");
  ASSERT_TRUE(screen.wait_for("DL1ABC", 15)) << screen.text();
  EXPECT_NE(screen.row(15).find("2026-12-23 12:00:00 DL1ABC      20m    SSB"), std::string::npos)
      << screen.row(15);
  EXPECT_TRUE(screen.wait_for("CALLSIGN ___________", 2)) << "the form is cleared";
  EXPECT_TRUE(screen.wait_for("Added 2026-12-23 12:00:00 DL1ABC", kStatusRow));

  std::cerr << screen.text();
  const int bells = screen.bells();
  screen.type(contact_keys("261223", "12:00:00", "dl1abc") + "\r");
  ASSERT_TRUE(screen.wait_for("Record already exists", kStatusRow)) << screen.text();
  EXPECT_EQ(screen.bells(), bells + 1);
  EXPECT_TRUE(screen.wait_for("CALLSIGN DL1ABC____", 2)) << "the form keeps what was typed";
  screen.settle();
  EXPECT_EQ(screen.cursor_y(), 2) << "the cursor is back in the form";
  EXPECT_EQ(screen.cursor_x(), 41);
  EXPECT_EQ(screen.row(16).find("DL1ABC"), std::string::npos) << "stored once";

  screen.type("\033");
  expect_left_cleanly(screen, dir.path());
  const ProgramResult list = run_logbook(dir.path(), {"list", "--format", "csv"});
  EXPECT_EQ(lines_of(list.out).size(), 2u) << list.out;
}

TEST(Screen, EscF10AndSignalsLeaveWithTheLogClosed) {
  const TempDir dir;
  build_log(dir.path());
  struct Way {
    const char* keys;
    int signal;
  };
  for (const Way way :
       {Way{"\033", 0}, Way{"\033[21~", 0}, Way{"", SIGTERM}, Way{"", SIGINT}, Way{"", SIGHUP}}) {
    TerminalScreen screen(screen_in(dir.path()));
    ASSERT_TRUE(screen.wait_for("CALLSIGN")) << screen.text();
    screen.type("k1a");
    ASSERT_TRUE(screen.wait_for("K1A", 2));
    if (way.signal != 0) screen.signal(way.signal);
    screen.type(way.keys);
    SCOPED_TRACE(way.signal != 0 ? "signal " + std::to_string(way.signal) : "keys");
    expect_left_cleanly(screen, dir.path());
  }
}

TEST(Screen, ATooSmallTerminalIsToldSoAndAResizeDrawsTheScreen) {
  const TempDir dir;
  build_log(dir.path());
  TerminalRun run = screen_in(dir.path(), {"screen"});
  run.columns = 60;
  run.rows = 20;
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("needs 80 x 25")) << screen.text();
  EXPECT_TRUE(screen.wait_for("60 x 20"));
  screen.resize(80, 25);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________", 2)) << screen.text();
  screen.type("\033");
  expect_left_cleanly(screen, dir.path());
}

TEST(Screen, WithoutATerminalTheUsageAndStatusTwo) {
  const TempDir dir;
  build_log(dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"screen"}}) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace logbook::testing
