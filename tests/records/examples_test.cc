// The example programs, run against a database that mklogbook made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;

// Runs the program at path in folder dir with args.
ProgramResult run_in(const char* path, const std::string& dir, std::vector<std::string> args = {}) {
  ProgramRun run;
  run.path = path;
  run.dir = dir;
  run.args = std::move(args);
  return testing::run_program(run);
}

void make_database(const TempDir& dir) {
  const ProgramResult made = run_in(LOGBOOK_MKLOGBOOK_PATH, dir.path());
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

TEST(Examples, ContactsProgramLogsBrowsesUpdatesAndDeletes) {
  TempDir dir;
  make_database(dir);
  const ProgramResult run = run_in(LOGBOOK_CONTACTS_PATH, ".", {dir.path()});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "DL1ABC worked 2 times\n"
            "261220 07:30:00 DL1ABC      FT8 \n"
            "261221 18:40:00 JA1XYZ      CW  \n"
            "261222 09:15:00 DL1ABC      SSB \n"
            "261222 11:02:00 W1AW        CW  \n"
            "3 contacts in the log\n");
  // A second run finds the contacts of the first: the same keys are refused.
  const ProgramResult again = run_in(LOGBOOK_CONTACTS_PATH, ".", {dir.path()});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.out.find("Record already exists"), std::string::npos);
}

TEST(Examples, TheReadmeExampleRuns) {
  TempDir dir;
  make_database(dir);
  const ProgramResult run = run_in(LOGBOOK_README_EXAMPLE_PATH, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "DL1ABC\n");
}

}  // namespace
}  // namespace logbook
