// The script behind `make run`, on the Debug programs and a temporary data folder: a
// first run builds the database and checks it, a later run keeps a filled log byte for
// byte.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

const std::string kBuilt =
    "\nCreating file LOGBOOK.dat with length 98\nFailed to delete file ZONE.DB\n"
    "Failed to delete file COUNTRY.DB\n";

ProgramResult run_demo(const std::string& data) {
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {LOGBOOK_RUN_DEMO_PATH,
              std::filesystem::path(LOGBOOK_TOOL_PATH).parent_path().string(), data};
  return run_program(run);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder_bytes(dir)) names.push_back(name);
  return names;
}

TEST(RunDemo, FirstRunBuildsTheFiveFilesThenChecksThem) {
  TempDir dir;
  const std::string data = dir.file("logbook-data");
  const ProgramResult r = run_demo(data);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(names_in(data), (std::vector<std::string>{"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02",
                                                      "LOGBOOK.x03", "LOGBOOK.x04"}));
  EXPECT_EQ(r.out, kBuilt + run_logbook(data, {"check"}).out);
  EXPECT_EQ(r.err, "");
}

TEST(RunDemo, LaterRunLeavesAFilledLogAsItIsAndRebuildsAnEmptyOne) {
  TempDir dir;
  const std::string data = dir.file("logbook-data");
  ASSERT_EQ(run_demo(data).exit_status, 0);

  const ProgramResult empty = run_demo(data);
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_TRUE(empty.out.starts_with(kBuilt)) << empty.out;

  run_in(data, LOGBOOK_CONTACTS_PATH);
  const auto filled = folder_bytes(data);
  const ProgramResult kept = run_demo(data + "/");
  EXPECT_EQ(kept.exit_status, 0) << kept.err;
  EXPECT_EQ(kept.out, data + "/ already holds a log; it is left as it is\n" +
                          run_logbook(data, {"check"}).out);
  EXPECT_EQ(folder_bytes(data), filled);
}

}  // namespace
}  // namespace logbook::testing
