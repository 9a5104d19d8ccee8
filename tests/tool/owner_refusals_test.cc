// The commands that replace or rebuild the log's files (`repair`, `init --force`,
// `prefixes load` and mklogbook) are refused while an owner holds the log, naming it
// from its holder record, and change nothing: the owner, the real logging screen here,
// goes on working on the files it holds. An owner that was killed refuses nothing.
#include <csignal>
#include <string>
#include <vector>

#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

const std::filesystem::path kCountryFile =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat";

TEST(OwnerRefusals, CommandsThatRemakeTheFilesAreRefusedWhileTheScreenHoldsTheLog) {
  const TempDir dir;
  build_contacts_log(dir.path());
  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir.path();
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  screen.settle();
  const std::string held = "LOGBOOK is held by logbook screen, pid " +
                           std::to_string(screen.pid()) +
                           "; close the log there first (nothing was changed)\n";

  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {LOGBOOK_TOOL_PATH, {"repair"}, "logbook: " + held},
      {LOGBOOK_TOOL_PATH, {"init", "--force"}, "logbook: " + held},
      {LOGBOOK_TOOL_PATH, {"prefixes", "load", kCountryFile.string()}, "logbook: " + held},
      {LOGBOOK_MKLOGBOOK_PATH, {}, "mklogbook: " + held},
  };
  const auto before = folder_bytes(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
    ProgramRun command;
    command.path = c.program;
    command.dir = dir.path();
    command.args = c.args;
    const ProgramResult r = run_program(command);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folder_bytes(dir.path()), before) << "nothing changed";
  }
  screen.type("\033");
  EXPECT_EQ(screen.wait_exit(), 0) << screen.text();
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
}

// An owner killed leaves its holder record behind, naming a process that has ended: the
// log is one left open, and repair mends it.
TEST(OwnerRefusals, AnOwnerThatWasKilledRefusesNothing) {
  const TempDir dir;
  build_contacts_log(dir.path());
  {
    TerminalRun run;
    run.path = LOGBOOK_TOOL_PATH;
    run.dir = dir.path();
    TerminalScreen screen(run);
    ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
    screen.signal(SIGKILL);
    screen.wait_exit();
  }
  ASSERT_TRUE(std::filesystem::exists(dir.file("LOGBOOK.holder")));
  const ProgramResult repair = run_logbook(dir.path(), {"repair"});
  EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("LOGBOOK is sound."), std::string::npos) << repair.out;
}

}  // namespace
}  // namespace logbook::testing
