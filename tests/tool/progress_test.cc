// The progress bar of check and repair: drawn on standard error only when it is a
// terminal, erased at the end, never mixed into standard output. The tests set
// LOGBOOK_PROGRESS_DELAY_MS=0 so that the bar shows on work that takes less than the
// usual second.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

const Env kNoDelay = {{"LOGBOOK_PROGRESS_DELAY_MS", "0"}};
constexpr int kRecords = 2000;

struct BarCase {
  const char* command;
  bool damaged;  // repair then has indexes to rebuild
};
const BarCase kBarCases[] = {{"check", false}, {"repair", true}};

// The lines of out after a repair's actions and backup, which name the moment of the
// run; all of out for a check.
std::vector<std::string> after_backup(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  auto from = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.starts_with("Records: "); });
  if (from == lines.end()) from = lines.begin();
  return {from, lines.end()};
}

TEST(Progress, BarIsDrawnOnATerminalAndErasedAtTheEnd) {
  for (const BarCase& c : kBarCases) {
    TempDir on_terminal;
    TempDir on_pipe;
    for (const TempDir* dir : {&on_terminal, &on_pipe}) {
      build_large_log(dir->path(), kRecords);
      if (c.damaged) damage_log(dir->path());
    }
    const ProgramResult t = run_logbook(on_terminal.path(), {c.command}, kNoDelay, true);
    const ProgramResult p = run_logbook(on_pipe.path(), {c.command}, kNoDelay, false);
    EXPECT_EQ(t.exit_status, 0) << c.command << "\n" << t.out;
    EXPECT_EQ(p.exit_status, 0) << c.command << "\n" << p.out;
    EXPECT_EQ(p.err, "") << c.command;
    EXPECT_NE(t.err.find("%\033[K"), std::string::npos) << c.command << ": no bar in " << t.err;
    EXPECT_TRUE(t.err.starts_with("\r")) << c.command;
    EXPECT_TRUE(t.err.ends_with("\r\033[K")) << c.command << ": not erased";
    EXPECT_EQ(t.err.find('\n'), std::string::npos) << c.command;
    EXPECT_EQ(after_backup(t.out), after_backup(p.out)) << c.command;
  }
}

}  // namespace
}  // namespace logbook::testing
