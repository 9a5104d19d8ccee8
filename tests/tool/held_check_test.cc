// `logbook check` run by the process that holds the log (run_check_held, what an owner's
// forked child runs): it writes back what it holds changed and prints, byte for byte and
// with the same exit status, what `logbook check` prints of the same files once the
// holder has closed them; a write-back that fails is the engine's report.
#include <string>

#include "platform/host.h"
#include "tool/tool.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/report_handler.h"

namespace logbook::testing {
namespace {

// In a forked child, in dir: opens LOGBOOK as a program that writes, adds contacts whose
// index nodes stay in memory, then runs the held check (after arming fault, when given)
// and closes the log; the check's result.
ForkedEnd held_check_in(const std::string& dir, const char* fault = "") {
  return run_forked([&] {
    if (chdir(dir.c_str()) != 0) return 3;
    install_report_handler();
    const FileNo files[] = {kLogbook, -1};
    if (open_database("", files) != 0) return 4;
    for (int i = 0; i < 40; ++i) {
      const std::string time = "12:" + std::to_string(10 + i) + ":00";
      if (record_add(kLogbook, contact("261225", time, "DL" + std::to_string(i) + "AB").data()) !=
          0)
        return 5;
    }
    if (*fault != '\0' && !host_arm_faults(fault)) return 6;
    const int status = run_check_held();
    std::fflush(stdout);
    close_database();
    return status;
  });
}

TEST(HeldLogCheck, PrintsWhatCheckPrintsOfTheSameFilesAfterAClose) {
  struct Case {
    const char* name;
    const char* marked;  // an index of a file the holder does not open, left marked in use
    int status;
  };
  const Case cases[] = {{"a sound log", "", 0},
                        {"a prefix table left open by a program that ended", "PFX_TRAN.x01", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    build_contacts_log(dir.path());
    ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
    if (*c.marked != '\0') {
      std::vector<std::uint8_t> index = read_file(dir.file(c.marked));
      index[16] = 1;
      write_file(dir.file(c.marked), index);
    }
    const ForkedEnd held = held_check_in(dir.path());
    const ProgramResult closed = run_logbook(dir.path(), {"check"});
    EXPECT_EQ(held.exit_status, c.status) << held.out << held.err;
    EXPECT_EQ(held.out, closed.out);
    EXPECT_EQ(held.exit_status, closed.exit_status);
    EXPECT_EQ(held.err, "");
    EXPECT_NE(held.out.find("LOGBOOK.dat: 43 records, 0 freed\n"), std::string::npos) << held.out;
  }
}

TEST(HeldLogCheck, AWriteBackThatFailsIsTheEnginesReportAndChecksNothing) {
  const TempDir dir;
  build_log(dir.path());
  const ForkedEnd held = held_check_in(dir.path(), "write:1");
  EXPECT_EQ(held.exit_status, 1);
  EXPECT_EQ(held.out, "");
  EXPECT_EQ(held.err, "logbook: Disk i/o error\n");
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_NE(check.out.find("left open by a program that ended without closing it"),
            std::string::npos)
      << "the marks stay: " << check.out;
}

}  // namespace
}  // namespace logbook::testing
