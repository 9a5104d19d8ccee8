// The logging screen, the real program on a pseudo-terminal of 80 x 25: contacts typed,
// stored and listed, a refusal on line 25 with the form kept, the question before a
// contact typed is dropped, the ways out (keys and signals) with the log closed and
// the terminal's mode as it was, a terminal too small, and no screen without a
// terminal.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

constexpr int kStatusRow = 24;
const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";
const std::string kShiftTab = "\033[Z";
const std::string kHome = "\033[H";

// Prepares a run without starting it, so a test can still set the environment or the terminal's
// size. With no arguments the program opens the logging screen by itself.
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
  // The cursor ends behind the call, so a caller can append Enter to store at once or Tabs to go
  // on to further fields.
  return kShiftTab + kShiftTab + kHome + dt + "\t" + kHome + time + "\t" + call;
}

// The program has left: status 0, the log closed (`logbook check` finds it sound) and
// the terminal's mode as before.
void expect_left_cleanly(TerminalScreen& screen, const std::string& dir) {
  // Waiting for the end comes first: the terminal's mode and the state of the log are final only
  // when the process is gone.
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
  // The cursor is read as it is at that moment, without waiting, so the drawing must have come to
  // rest first.
  screen.settle();
  EXPECT_EQ(screen.cursor_y(), 2);
  // The call field starts at column 35: "DT " and 6 digits, two spaces, "TIME " and 8 characters,
  // two spaces, then "CALLSIGN " make 3+6+2+5+8+2+9.
  EXPECT_EQ(screen.cursor_x(), 35) << "in the call field";
  EXPECT_EQ(
      screen.row(3).rfind("Rcvd (MRST) ___  Sent (HRST) ___  BAND ___  MODE ____  POWER ____", 0),
      0u)
      << screen.row(3);
  // The band is the fourth Tab stop after the call, with 59 typed at the second. Band 20 and mode
  // ssb must come out as 20m and SSB.
  screen.type(contact_keys("261223", "12:00:00", "dl1abc") + "\t\t59\t\t20\tssb\r");
  ASSERT_TRUE(screen.wait_for("DL1ABC", 15)) << screen.text();
  EXPECT_NE(screen.row(15).find("2026-12-23 12:00:00 DL1ABC      20m    SSB"), std::string::npos)
      << screen.row(15);
  EXPECT_TRUE(screen.wait_for("CALLSIGN ___________", 2)) << "the form is cleared";
  EXPECT_TRUE(screen.wait_for("Added 2026-12-23 12:00:00 DL1ABC", kStatusRow));

  std::cerr << screen.text();
  // Noted just before the repeat, so that the refusal can be held to exactly one bell.
  const int bells = screen.bells();
  // The same date, time and call again, this time without band or mode; the taken key alone is
  // enough for the refusal.
  screen.type(contact_keys("261223", "12:00:00", "dl1abc") + "\r");
  ASSERT_TRUE(screen.wait_for("DL1ABC 2026-12-23 12:00:00 20m SSB is in the log; 12:00:01 is free",
                              kStatusRow))
      << screen.text();
  EXPECT_EQ(screen.bells(), bells + 1);
  EXPECT_TRUE(screen.wait_for("CALLSIGN DL1ABC____", 2)) << "the form keeps what was typed";
  screen.settle();
  EXPECT_EQ(screen.cursor_y(), 2) << "the cursor is back in the form";
  // Column 35 plus the six letters of DL1ABC: the cursor stands behind the call that was kept.
  EXPECT_EQ(screen.cursor_x(), 41);
  EXPECT_EQ(screen.row(16).find("DL1ABC"), std::string::npos) << "stored once";

  // Leaving with the refused contact in the form asks first; N goes back to it.
  const std::string question =
      "Leave and drop the contact typed? Y leaves, any other key goes back to the form";
  screen.type("\033");
  ASSERT_TRUE(screen.wait_for(question, kStatusRow)) << screen.text();
  screen.type("n");
  // Waits until the question is wiped from the status line, so that the next one found there is a
  // new one and not the old text.
  ASSERT_TRUE(screen.wait_for(std::string(79, ' '), kStatusRow)) << screen.text();
  EXPECT_TRUE(screen.wait_for("CALLSIGN DL1ABC____", 2)) << "n is not typed";
  screen.type("\003");  // Ctrl-C, a byte on the raw terminal
  ASSERT_TRUE(screen.wait_for(question, kStatusRow)) << screen.text();
  screen.type("y");
  expect_left_cleanly(screen, dir.path());
  const ProgramResult list = run_logbook(dir.path(), {"list", "--format", "csv"});
  // The heading and one contact: neither the refused repeat nor the dropped form was stored.
  EXPECT_EQ(lines_of(list.out).size(), 2u) << list.out;
}

// A log with the prefix tables of the small country file and three contacts, two of
// them with DL1ABC.
void build_browsing_log(const std::string& dir) {
  build_log(dir);
  const std::vector<std::vector<std::string>> commands = {
      {"prefixes", "load", (kFixtures / "cty_small.dat").string()},
      {"add", "DL1ABC", "--date", "2026-12-20", "--time", "08:00", "--band", "20m", "--mode",
       "SSB"},
      {"add", "G4XYZ", "--date", "2026-12-21", "--time", "09:00", "--band", "15m", "--mode", "CW"},
      {"add", "DL1ABC", "--date", "2026-12-22", "--time", "10:00", "--band", "40m", "--mode", "CW"},
  };
  for (const std::vector<std::string>& args : commands) {
    const ProgramResult r = run_logbook(dir, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
}

TEST(Screen, TheCallTypedShowsItsEntityWhatWasWorkedAndTheKnownCallsThatContainIt) {
  const TempDir dir;
  build_browsing_log(dir.path());
  TerminalRun run = screen_in(dir.path());
  run.env = {{"LOGBOOK_KNOWN_CALLS", (kFixtures / "known_calls.scp").string()}};
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  // Part of a call is enough for the entity and the known calls. "Not worked before" goes by the
  // whole call, so DL1 has no contacts although DL1ABC is in the log.
  screen.type("dl1");
  ASSERT_TRUE(screen.wait_for("Fed. Rep. of Germany   prefix DL   zone 14", 7)) << screen.text();
  EXPECT_TRUE(screen.wait_for("Not worked before", 8));
  EXPECT_TRUE(screen.wait_for("DL1ABC       DL1XYZ", 9)) << screen.text();
  // Now the call is complete and row 9, which held the known calls, shows the earlier contacts,
  // latest first.
  screen.type("abc");
  ASSERT_TRUE(screen.wait_for("Worked before: 2", 8)) << screen.text();
  EXPECT_TRUE(screen.wait_for("2026-12-22 40m CW", 9));
  EXPECT_TRUE(screen.wait_for("2026-12-20 20m SSB", 10));
  // Date and time are left to the running clock, so only "Added" and the call can be expected, not
  // a fixed time.
  screen.type("\r");
  ASSERT_TRUE(screen.wait_for("Added", kStatusRow)) << screen.text();
  EXPECT_TRUE(screen.wait_for(" DL1ABC      ", 15));
  EXPECT_NE(screen.row(15).find("DL    14"), std::string::npos)
      << "PF1 and ZON3 from the prefix tables: " << screen.row(15);
  screen.type("\033");
  expect_left_cleanly(screen, dir.path());
}

TEST(Screen, BrowsingByDateAndByCallThenChangingAndDeletingAContact) {
  const TempDir dir;
  build_browsing_log(dir.path());
  TerminalScreen screen(screen_in(dir.path()));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  const std::string page_up = "\033[5~";
  const std::string page_down = "\033[6~";
  struct Step {
    std::string keys;
    const char* row2;  // what the form's first row then starts with
  };
  // By date the first two steps go back from 22 to 21 December. F3 keeps the contact shown and
  // changes only the order, which by call is DL1ABC of the 22nd, DL1ABC of the 20th, G4XYZ; going
  // back from G4XYZ therefore meets the 20th before the 22nd.
  const std::vector<Step> steps = {
      {page_up, "DT 261222  TIME 10:00:00  CALLSIGN DL1ABC"},
      {page_up, "DT 261221  TIME 09:00:00  CALLSIGN G4XYZ"},
      {"\033[13~", "DT 261221  TIME 09:00:00  CALLSIGN G4XYZ"},  // F3: by call
      {page_up, "DT 261220  TIME 08:00:00  CALLSIGN DL1ABC"},  // equal calls: the later added first
      {page_up, "DT 261222  TIME 10:00:00  CALLSIGN DL1ABC"},
  };
  for (const Step& step : steps) {
    screen.type(step.keys);
    ASSERT_TRUE(screen.wait_for(step.row2, 2)) << screen.text();
  }
  // The F3 step expects the same form row as the step before it, so its wait proves nothing by
  // itself; this line shows that the key was taken.
  EXPECT_TRUE(screen.wait_for("browsing by call", 0));
  // The contact of the 22nd is first by call, so one step further back must report the beginning.
  screen.type(page_up);
  ASSERT_TRUE(screen.wait_for("Beginning of file", kStatusRow)) << screen.text();

  // Down twice: from the call to BAND, then COMMENT; F4 saves.
  screen.type("\033[B\033[Bchanged\033[14~");
  ASSERT_TRUE(screen.wait_for("Changed 2026-12-22 10:00:00 DL1ABC", kStatusRow)) << screen.text();

  // Still by call: the contact after the 22nd is that of the 20th, not a later date.
  screen.type(page_down);
  ASSERT_TRUE(screen.wait_for("DT 261220  TIME 08:00:00  CALLSIGN DL1ABC", 2)) << screen.text();
  // The cursor is in the empty comment: Delete takes back a character typed there.
  screen.type("x");
  ASSERT_TRUE(screen.wait_for("COMMENT x_____", 4)) << screen.text();
  // Delete removes the character under the cursor, so Home has to step back onto the x first.
  // Thirty underscores are the whole comment field, empty again.
  screen.type(kHome + "\033[3~");
  ASSERT_TRUE(screen.wait_for("COMMENT " + std::string(30, '_'), 4)) << screen.text();
  screen.type("\033[19~");  // F8
  ASSERT_TRUE(screen.wait_for("Delete 2026-12-20 08:00:00 DL1ABC? Y deletes it", kStatusRow))
      << screen.text();
  screen.type("y");
  ASSERT_TRUE(screen.wait_for("Deleted 2026-12-20 08:00:00 DL1ABC", kStatusRow)) << screen.text();
  // The form is empty after the deletion, which is why the Esc that follows leaves without a
  // question.
  EXPECT_TRUE(screen.wait_for("CALLSIGN ___________", 2));
  screen.type("\033");
  expect_left_cleanly(screen, dir.path());

  const ProgramResult list = run_logbook(dir.path(), {"list", "--format", "csv"});
  const std::vector<std::string> lines = lines_of(list.out);
  // The heading and the two contacts left, listed by date: G4XYZ of the 21st, then the changed one
  // of the 22nd.
  ASSERT_EQ(lines.size(), 3u) << list.out;
  EXPECT_NE(lines[1].find("G4XYZ"), std::string::npos);
  EXPECT_NE(lines[2].find("2026-12-22,10:00:00,DL1ABC"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("changed"), std::string::npos) << lines[2];
}

TEST(Screen, F1ShowsTheKeys) {
  const TempDir dir;
  build_log(dir.path());
  TerminalScreen screen(screen_in(dir.path()));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  screen.type("\033OP");
  ASSERT_TRUE(screen.wait_for("F3                        browsing key: date, call, prefix, zone"))
      << screen.text();
  // The same key closes the help again; the heading of the contact list shows that the logging
  // screen is back.
  screen.type("\033OP");
  ASSERT_TRUE(screen.wait_for("Latest contacts", 13)) << screen.text();
  screen.type("\033");
  expect_left_cleanly(screen, dir.path());
}

TEST(Screen, EscF10CtrlCAndSignalsLeaveWithTheLogClosed) {
  const TempDir dir;
  build_log(dir.path());
  struct Way {
    const char* typed;  // into the call field first
    const char* keys;
    bool asks;  // Y answers the question on line 25
    int signal;
  };
  // An empty form leaves at once, and F10 with a call typed asks first. A signal must end the
  // screen without asking even with K1A in the form, since no answer may ever come.
  const Way ways[] = {
      {"", "\033", false, 0},      {"", "\003", false, 0},      {"K1A", "\033[21~", true, 0},
      {"K1A", "", false, SIGTERM}, {"K1A", "", false, SIGINT},  {"K1A", "", false, SIGHUP},
      {"K1A", "", false, SIGPIPE}, {"K1A", "", false, SIGXFSZ},
  };
  // The ways share one folder, so each start also has to open the log that the way before it
  // closed.
  for (const Way& way : ways) {
    SCOPED_TRACE(std::string(way.typed) + " then " +
                 (way.signal != 0 ? "signal " + std::to_string(way.signal) : "keys"));
    TerminalScreen screen(screen_in(dir.path()));
    ASSERT_TRUE(screen.wait_for("CALLSIGN")) << screen.text();
    screen.type(way.typed);
    // The underscore after the typed text is the next free place in the field, so the wait ends
    // only when the call has been drawn: "CALLSIGN K1A_", or "CALLSIGN _" for nothing typed. A
    // signal sent sooner could arrive before the form holds anything.
    ASSERT_TRUE(screen.wait_for("CALLSIGN " + std::string(way.typed).append(1, '_'), 2))
        << screen.text();
    if (way.signal != 0) screen.signal(way.signal);
    screen.type(way.keys);
    if (way.asks) {
      ASSERT_TRUE(screen.wait_for("? Y leaves", kStatusRow)) << screen.text();
      screen.type("y");
    }
    // Status 0 is asked of the signals too: the program has to catch them and leave by itself, not
    // be killed by them.
    expect_left_cleanly(screen, dir.path());
  }
}

TEST(Screen, AFatalReportEndsTheScreenWithItsLineAndTheTerminalRestored) {
  const TempDir dir;
  build_log(dir.path());
  TerminalRun run = screen_in(dir.path());
  // Opening writes the four index headers; the fifth write is the stored contact's.
  run.env = {{"LOGBOOK_CACHE", "0"}, {"LOGBOOK_FAULTS", "write:5"}};
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  screen.type("k1abc\r");
  // A fatal report ends with status 1, so expect_left_cleanly does not fit here and the terminal's
  // mode is checked directly.
  EXPECT_EQ(screen.wait_exit(), 1) << screen.text();
  // The line is expected on the top row, where it can be read after the screen is gone.
  EXPECT_TRUE(screen.wait_for("logbook: LOGBOOK.dat: Disk i/o error", 0)) << screen.text();
  EXPECT_EQ(screen.text().find("CALLSIGN"), std::string::npos) << "the screen gave way";
  EXPECT_TRUE(same_terminal_mode(screen.mode(), screen.mode_before()));
}

TEST(Screen, ATooSmallTerminalIsToldSoInWholeWordsAndAResizeDrawsTheScreen) {
  const TempDir dir;
  build_log(dir.path());
  TerminalRun run = screen_in(dir.path(), {"screen"});
  run.columns = 40;
  run.rows = 10;
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("press Esc to leave.", 2)) << screen.text();
  // Rows are padded to the 40 columns. This text fills 38 of them, and since "terminal" no longer
  // fits it starts the next row whole.
  EXPECT_EQ(screen.row(0), "The logging screen needs 80 x 25; this  ");
  EXPECT_EQ(screen.row(1), "terminal is 40 x 10. Enlarge it, or     ");
  screen.type("k1abc");
  // Lets the program read the keys while the terminal is still too small; if they arrived after
  // the resize they would be typed into the form.
  screen.settle();
  screen.resize(80, 25);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________", 2))
      << "keys out of sight are dropped: " << screen.text();

  // A question asked out of sight is shown with the notice, and answered there.
  screen.type("k1");
  ASSERT_TRUE(screen.wait_for("CALLSIGN K1_", 2)) << screen.text();
  screen.resize(40, 10);
  ASSERT_TRUE(screen.wait_for("needs 80 x 25", 0)) << screen.text();
  screen.type("\033");
  ASSERT_TRUE(screen.wait_for("Leave and drop the contact typed? Y", 2)) << screen.text();
  EXPECT_EQ(screen.text().find("Esc"), std::string::npos) << "Esc would not leave now";
  // After n the plain notice returns with its advice about Esc, and the K1 typed earlier must
  // still be in the form when the terminal is enlarged.
  screen.type("n");
  ASSERT_TRUE(screen.wait_for("press Esc to leave.", 2)) << screen.text();
  screen.resize(80, 25);
  ASSERT_TRUE(screen.wait_for("CALLSIGN K1_", 2)) << "the form as it was: " << screen.text();
  screen.resize(40, 10);
  ASSERT_TRUE(screen.wait_for("needs 80 x 25", 0)) << screen.text();
  screen.type("\033");
  ASSERT_TRUE(screen.wait_for("Leave and drop the contact typed? Y", 2)) << screen.text();
  screen.type("y");
  expect_left_cleanly(screen, dir.path());
}

TEST(Screen, WithoutATerminalTheUsageAndStatusTwo) {
  const TempDir dir;
  build_log(dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"screen"}}) {
    // The program is run here without a terminal, so both the bare command and `screen` must
    // refuse with the usage on standard error.
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Screen, StationAddressesAreCheckedFirstAndTheRigHasTheStatusRow) {
  const TempDir dir;
  build_log(dir.path());
  struct Refused {
    std::vector<std::string> args;
    const char* says;
  };
  // A rig address needs a port, a UDP address needs one too, a host name is refused for
  // `--adif-udp`, and the two UDP options may not share an address.
  const std::vector<Refused> cases = {
      {{"screen", "--rig", "localhost"}, "rig address localhost is not HOST:PORT"},
      {{"screen", "--udp", "127.0.0.1"}, "UDP address 127.0.0.1 needs a port"},
      {{"screen", "--adif-udp", "localhost:2333"}, "localhost"},
      {{"screen", "--udp", "127.0.0.1:2333", "--adif-udp", "127.0.0.1:2333"},
       "--udp and --adif-udp both name 127.0.0.1:2333"},
  };
  // These runs have no terminal either. The message about the address in place of the usage shows
  // that addresses are checked before the terminal is.
  for (const Refused& c : cases) {
    const ProgramResult r = run_logbook(dir.path(), c.args);
    EXPECT_EQ(r.exit_status, 2) << c.says;
    EXPECT_EQ(r.err.rfind("logbook: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
  }

  // `--rig` stands without an address and the option after it must not be taken for one. Row 23,
  // just above the status line, then shows the state of the rig.
  TerminalScreen screen(screen_in(dir.path(), {"screen", "--rig", "--udp", "off"}));
  ASSERT_TRUE(screen.wait_for("rig: not connected", 23)) << screen.text();
  screen.type("\033");
  expect_left_cleanly(screen, dir.path());
}

}  // namespace
}  // namespace logbook::testing
