// `logbook add --rig`: the band and mode of a contact from the real rigctld's dummy rig,
// and nothing stored when the rig cannot be read.
#include <string>
#include <vector>

#include "support/rig_daemon.h"
#include "tool.h"

namespace logbook::testing {
namespace {

// Runs the real program in temporary log folders and judges it by exit status, printed text and
// the bytes left in the folder. The first test retunes one daemon for a row of the table, adds a
// contact with `--rig` and reads it back through `find`, so it depends on the CSV heading held in
// kHeader. The second gives addresses from which no reading comes and compares the folder before
// and after.
const std::string kHeader =
    "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n";

// The table covers a band and mode taken as read, a rig mode stored as no mode (PKTUSB), a
// frequency stored as no band (11000000), and options that replace only the value they name:
// `--submode FT4` still leaves 40m to the rig.
TEST(AddFromRig, TakesTheBandAndModeOfEachTuningAndGivenValuesWin) {
  TempDir dir;
  build_log(dir.path());
  RigDaemon daemon;
  const struct {
    const char* hz;
    const char* mode;
    const char* passband;
    std::vector<std::string> given;
    const char* stored;  // the find line after the call
  } cases[] = {
      {"7074000", "USB", "2400", {}, "K1ABC,40m,USB,"},
      {"14025000", "CW", "500", {}, "K2ABC,20m,CW,"},
      {"50313000", "PKTUSB", "2400", {}, "K3ABC,6m,,"},
      {"7074000", "USB", "2400", {"--band", "20m", "--mode", "CW"}, "K4ABC,20m,CW,"},
      {"7074000", "LSB", "2400", {"--submode", "FT4"}, "K5ABC,40m,FT4,"},
      {"11000000", "AM", "6000", {}, "K6ABC,,AM,"},
  };
  // Gives the rows times from 12:00 to 12:05. The digit is appended to "12:0", so the table can
  // hold at most ten rows.
  int minute = 0;
  for (const auto& c : cases) {
    daemon.tune(c.hz, c.mode, c.passband);
    // The call is cut from the expected line, so calls in the table must be exactly five
    // characters long.
    const std::string call = std::string(c.stored).substr(0, 5);
    const std::string time = "12:0" + std::to_string(minute++);
    std::vector<std::string> args = {"add",    call, "--date", "2026-12-22",
                                     "--time", time, "--rig",  daemon.address()};
    args.insert(args.end(), c.given.begin(), c.given.end());
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << call << ": " << r.err;
    // c.stored ends with the comma after the mode; the seven more commas complete the eight empty
    // columns from sent to comment.
    EXPECT_EQ(run_logbook(dir.path(), {"find", call, "--format", "csv"}).out,
              kHeader + "2026-12-22," + time + ":00," + c.stored + ",,,,,,,\n");
  }
}

TEST(AddFromRig, ARigThatCannotBeReadStoresNothingAndSaysWhy) {
  TempDir dir;
  build_log(dir.path());
  const auto before = folder_bytes(dir.path());
  // The port was free when asked for, so with no listener there the connection is refused at once;
  // the silent listener covers the other failure, a rig that gives no answer.
  const std::string closed = "127.0.0.1:" + std::to_string(free_port());
  const SilentListener silent;
  const struct {
    std::string address;
    std::string err;
  } cases[] = {
      {closed, "logbook: the rig at " + closed +
                   " cannot be reached (Connection refused); nothing was stored\n"},
      {silent.address(), "logbook: the rig at " + silent.address() +
                             " cannot be reached (no answer within 2 s); nothing was stored\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_logbook(dir.path(), {"add", "K1ABC", "--rig", c.address});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder_bytes(dir.path()), before);
  // A malformed address is a usage error with status 2, unlike the status 1 of a rig that is well
  // addressed but out of reach.
  const ProgramResult bad = run_logbook(dir.path(), {"add", "K1ABC", "--rig", "K1ABC"});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.err, "logbook: rig address K1ABC is not HOST:PORT with a port of 1 to 65535\n");
}

}  // namespace
}  // namespace logbook::testing
