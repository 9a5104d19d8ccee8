// The rig on the screen, through the real rigctld's dummy rig: the status row follows
// it, a new contact takes its band and mode, a daemon that goes away is said and found
// again, and a daemon that never answers costs the keys nothing.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/rig_daemon.h"
#include "tool/station.h"

namespace logbook::testing {
namespace {

const std::string kShiftTab = "\033[Z";
const std::string kHome = "\033[H";
const std::string kBackspace = "\177";

TEST(StationRig, TheScreensNewContactTakesTheBandAndModeOfEachTuning) {
  const TempDir dir;
  build_log(dir.path());
  RigDaemon daemon;
  daemon.tune("7074000", "USB", "2400");
  TerminalScreen screen(screen_in(dir.path(), {"--udp", "off", "--rig", daemon.address()}));
  const struct {
    const char* hz;
    const char* mode;
    const char* passband;
    const char* row;   // the status row's rig
    const char* form;  // BAND and MODE as the form shows them
    const char* call;
    const char* found;  // what find has after the call
  } cases[] = {
      {"7074000", "USB", "2400", "rig: 7.074.000 USB", "BAND 40_  MODE USB_", "K1ABC", ",40m,USB,"},
      {"14025000", "CW", "500", "rig: 14.025.000 CW", "BAND 20_  MODE CW__", "K2ABC", ",20m,CW,"},
      {"50313000", "PKTUSB", "2400", "rig: 50.313.000 PKTUSB", "BAND 6__  MODE ____", "K3ABC",
       ",6m,,"},
  };
  int minute = 0;
  for (const auto& c : cases) {
    daemon.tune(c.hz, c.mode, c.passband);
    ASSERT_TRUE(screen.wait_for(c.row, kStationRow)) << screen.text();
    ASSERT_TRUE(screen.wait_for(c.form, 3)) << screen.text();
    const std::string time = "12:0" + std::to_string(minute++) + ":00";
    // Back from the call to the date and the time, typed over the running clock's.
    screen.type(kShiftTab + kShiftTab + kHome + "261222\t" + kHome + time + "\t" + c.call + "\r");
    ASSERT_TRUE(
        screen.wait_for(std::string("Added 2026-12-22 ") + time + " " + c.call, kMessageRow))
        << screen.text();
    // `add --rig` from another terminal, run by the screen that holds the log.
    const std::string other = "W" + std::string(c.call).substr(1);
    const ProgramResult add = run_logbook(dir.path(), {"add", other, "--date", "2026-12-22",
                                                       "--time", time, "--rig", daemon.address()});
    EXPECT_EQ(add.exit_status, 0) << add.err;
    for (const std::string& call : {std::string(c.call), other}) {
      const ProgramResult find = run_logbook(dir.path(), {"find", call, "--format", "csv"});
      EXPECT_NE(find.out.find("2026-12-22," + time + "," + call + c.found), std::string::npos)
          << find.out;
    }
  }

  // A mode typed stays when the rig moves; the band the operator left alone follows it.
  screen.type(kShiftTab + kShiftTab + kHome + "261222\t" + kHome + "12:09:00\tK4ABC\t\t\t\t\tFT8");
  ASSERT_TRUE(screen.wait_for("BAND 6__  MODE FT8_", 3)) << screen.text();
  daemon.tune("14025000", "CW", "500");
  ASSERT_TRUE(screen.wait_for("rig: 14.025.000 CW", kStationRow)) << screen.text();
  ASSERT_TRUE(screen.wait_for("BAND 20_  MODE FT8_", 3)) << screen.text();
  screen.type("\r");
  ASSERT_TRUE(screen.wait_for("Added 2026-12-22 12:09:00 K4ABC", kMessageRow)) << screen.text();
  EXPECT_NE(run_logbook(dir.path(), {"find", "K4ABC", "--format", "csv"})
                .out.find("2026-12-22,12:09:00,K4ABC,20m,FT8,"),
            std::string::npos);
  leave_screen(screen);
}

TEST(StationRig, ADaemonStoppedIsSaidAndFoundAgainWhenItIsBack) {
  const TempDir dir;
  build_log(dir.path());
  RigDaemon daemon;
  daemon.tune("14025000", "CW", "500");
  TerminalScreen screen(screen_in(dir.path(), {"--udp", "off", "--rig", daemon.address()}));
  ASSERT_TRUE(screen.wait_for("rig: 14.025.000 CW", kStationRow)) << screen.text();
  daemon.stop();
  ASSERT_TRUE(screen.wait_for("rig: not connected", kStationRow)) << screen.text();
  daemon.start();
  daemon.tune("7074000", "USB", "2400");
  // Connections are tried again every few seconds.
  EXPECT_TRUE(screen.wait_for("rig: 7.074.000 USB", kStationRow, 15000)) << screen.text();
  leave_screen(screen);
}

TEST(StationRig, ADaemonThatNeverAnswersLeavesEveryKeyEchoedPromptly) {
  const TempDir dir;
  build_log(dir.path());
  const SilentListener silent;
  TerminalScreen screen(screen_in(dir.path(), {"--udp", "off", "--rig", silent.address()}));
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  // The rig is given 1 s to answer, then 3 s until it is tried again: the keys are typed
  // over more than one such round, so that some land while a question is out. A loop
  // that waited on the answer would hold the first key typed in that second until the
  // second is over, over 800 ms with a key every 200 ms; the screen that never waits
  // echoes each in a frame, a few ms even under the sanitizers and a loaded machine,
  // well inside 750 ms.
  const std::string call = "K1ABCDEFGH";
  std::vector<std::pair<std::string, std::string>> keys;  // a key and the field after it
  for (std::size_t n = 1; n <= call.size(); ++n) {
    keys.emplace_back(call.substr(n - 1, 1), call.substr(0, n));
  }
  for (std::size_t n = call.size(); n > 0; --n) {
    keys.emplace_back(kBackspace, call.substr(0, n - 1));
  }
  const auto started = std::chrono::steady_clock::now();
  for (const auto& [key, field] : keys) {
    screen.type(key);
    ASSERT_TRUE(screen.wait_for("CALLSIGN " + field + std::string(11 - field.size(), '_'), 2, 750))
        << "the echo of a key took longer than 750 ms: " << screen.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4))
      << "the keys cover a round of the rig's";
  EXPECT_TRUE(screen.wait_for("rig: not connected", kStationRow)) << screen.text();
  leave_screen(screen);
}

}  // namespace
}  // namespace logbook::testing
