// The programs as they ship carry no reader of LOGBOOK_FAULTS: an environment that arms
// the host layer's faults changes nothing for them, while the test builds that every
// other suite runs fail as the variable says.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

TEST(ShippedPrograms, IgnoreTheFaultsTheTestBuildsArmFromTheEnvironment) {
  struct Case {
    const char* what;
    const char* shipped;
    const char* test_build;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"mklogbook", LOGBOOK_SHIPPED_MKLOGBOOK_PATH, LOGBOOK_MKLOGBOOK_PATH, {}},
      {"logbook add",
       LOGBOOK_SHIPPED_TOOL_PATH,
       LOGBOOK_TOOL_PATH,
       {"add", "DL1ABC", "--time", "10:00", "--mode", "SSB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    build_log(dir.path());
    ProgramRun run;
    run.dir = dir.path();
    run.args = c.args;
    run.env = {{"LOGBOOK_FAULTS", "create:1,write:1"}};
    run.path = c.shipped;
    const ProgramResult shipped = run_program(run);
    EXPECT_EQ(shipped.exit_status, 0) << shipped.out << shipped.err;
    run.path = c.test_build;
    const ProgramResult test_build = run_program(run);
    EXPECT_EQ(test_build.exit_status, 1) << test_build.out << test_build.err;
  }
}

}  // namespace
}  // namespace logbook::testing
