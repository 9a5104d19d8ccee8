// The screen as the hub of the station, the real program on a pseudo-terminal: a QSO
// that comes over UDP is on the status row and among the latest contacts, a UDP port
// that is taken is said there while the screen runs on, and what other commands change
// in the log it holds is on the next frame.
#include <string>
#include <vector>

#include "station/datagram_builder.h"
#include "tool/station.h"

namespace logbook::testing {
namespace {

TEST(StationScreen, AQsoOverUdpIsOnTheStatusRowAndAmongTheLatestContacts) {
  const TempDir dir;
  build_log(dir.path());
  const int port = free_udp_port();
  TerminalScreen screen(screen_in(dir.path(), {"--udp", udp_address(port)}));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  ASSERT_TRUE(send_datagram(port, test::qso_logged(test::SentQso{}).bytes));
  ASSERT_TRUE(screen.wait_for("WSJT-X: K1ABC FT8 12:03", kStationRow)) << screen.text();
  EXPECT_TRUE(screen.wait_for("2024-03-15 12:03:15 K1ABC       20m    FT8")) << screen.text();
  leave_screen(screen);
  const ProgramResult find = run_logbook(dir.path(), {"find", "K1ABC", "--format", "csv"});
  EXPECT_NE(find.out.find("2024-03-15,12:03:15,K1ABC,20m,FT8,"), std::string::npos) << find.out;
}

TEST(StationScreen, AUdpPortTakenIsSaidOnTheStatusRowAndTheScreenRunsOn) {
  const TempDir dir;
  build_log(dir.path());
  const HeldUdpPort taken;
  TerminalScreen screen(screen_in(dir.path(), {"--udp", udp_address(taken.port())}));
  ASSERT_TRUE(screen.wait_for(
      "UDP " + udp_address(taken.port()) + ": cannot bind: Address already in use", kStationRow))
      << screen.text();
  screen.type("dl1abc\t\t59\t\t20\tssb\r");
  ASSERT_TRUE(screen.wait_for("Added", kMessageRow)) << screen.text();
  leave_screen(screen);
  EXPECT_NE(run_logbook(dir.path(), {"list"}).out.find("DL1ABC"), std::string::npos);
}

TEST(StationScreen, WhatOtherCommandsChangeIsOnTheNextFrame) {
  const TempDir dir;
  build_log(dir.path());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"add", "DL1ABC", "--date", "2026-12-20", "--time",
                                              "08:00", "--band", "20m", "--mode", "SSB"},
                                             {"add", "G4XYZ", "--date", "2026-12-21", "--time",
                                              "09:00", "--band", "15m", "--mode", "CW"}}) {
    ASSERT_EQ(run_logbook(dir.path(), args).exit_status, 0);
  }
  TerminalScreen screen(screen_in(dir.path(), {"--udp", "off"}));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();

  // The contact browsed is deleted elsewhere: the form lets it go and says so.
  screen.type(kPageUp);
  ASSERT_TRUE(screen.wait_for("DT 261221  TIME 09:00:00  CALLSIGN G4XYZ", 2)) << screen.text();
  const ProgramResult deleted =
      run_logbook(dir.path(), {"delete", "G4XYZ", "--date", "2026-12-21", "--time", "09:00"});
  ASSERT_EQ(deleted.exit_status, 0) << deleted.err;
  EXPECT_TRUE(screen.wait_for(
      "Another program deleted the contact shown (or changed its date, time or call)", kMessageRow))
      << screen.text();
  EXPECT_TRUE(screen.wait_for("CALLSIGN ___________", 2)) << screen.text();
  EXPECT_EQ(screen.text().find("G4XYZ"), std::string::npos) << screen.text();

  // A contact added elsewhere of the call being typed: its count and the latest list.
  screen.type("dl1abc");
  ASSERT_TRUE(screen.wait_for("Worked before: 1", 8)) << screen.text();
  const ProgramResult added =
      run_logbook(dir.path(), {"add", "DL1ABC", "--date", "2026-12-22", "--time", "10:00", "--band",
                               "40m", "--mode", "CW"});
  ASSERT_EQ(added.exit_status, 0) << added.err;
  EXPECT_TRUE(screen.wait_for("Worked before: 2", 8)) << screen.text();
  EXPECT_TRUE(screen.wait_for("2026-12-22 10:00:00 DL1ABC      40m    CW")) << screen.text();
  EXPECT_TRUE(screen.wait_for("CALLSIGN DL1ABC", 2)) << "what was typed stays";
  const ProgramResult edited = run_logbook(
      dir.path(), {"edit", "DL1ABC", "--date", "2026-12-20", "--time", "08:00", "--band", "17m"});
  ASSERT_EQ(edited.exit_status, 0) << edited.err;
  EXPECT_TRUE(screen.wait_for("2026-12-20 08:00:00 DL1ABC      17m    SSB")) << screen.text();
  screen.type("\033");
  ASSERT_TRUE(screen.wait_for("Leave and drop the contact typed?", kMessageRow)) << screen.text();
  screen.type("y");
  EXPECT_EQ(screen.wait_exit(), 0) << screen.text();
}

}  // namespace
}  // namespace logbook::testing
