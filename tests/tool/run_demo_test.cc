// The script behind `make run`, on the Debug programs and a temporary data folder: a
// first run builds the database, imports the sample log and checks it, a later run
// keeps the filled log byte for byte.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Runs the demo script through /bin/sh with two arguments, the folder that holds the built tool
// and a data folder, and checks its output and the files it leaves. Both tests name a data folder
// inside a temporary one without creating it, so the first run starts from nothing. kBuilt is the
// text with which that run's output must begin.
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

// Takes the names from the same folder listing that the byte comparison uses and drops the
// contents.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder_bytes(dir)) names.push_back(name);
  return names;
}

TEST(RunDemo, FirstRunBuildsTheDatabaseImportsTheSampleLogAndChecksIt) {
  TempDir dir;
  const std::string data = dir.file("logbook-data");
  const ProgramResult r = run_demo(data);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::vector<std::string> names = names_in(data);
  for (const char* name : {"LOGBOOK.dat", "LOGBOOK.x04", "PREFIX.dat", "PFX_TRAN.x02", "OFFSET.x02",
                           "sample-log.adi"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // The start, two middle parts and the end of the output are pinned, which leaves the lines
  // between them free to change.
  EXPECT_TRUE(r.out.starts_with(kBuilt + "Made: PREFIX.dat")) << r.out;
  // Read and stored are both 320, so the sample log goes in without a rejected or duplicate
  // record.
  EXPECT_NE(r.out.find("Read: 320 records from sample-log.adi\nStored: 320 "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Contacts: 320, distinct calls: 50\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("LOGBOOK is sound.\n")) << r.out;
}

TEST(RunDemo, ALaterRunLeavesTheFilledLogAsItIs) {
  TempDir dir;
  const std::string data = dir.file("logbook-data");
  ASSERT_EQ(run_demo(data).exit_status, 0);
  const auto filled = folder_bytes(data);
  // The added slash shows that a folder given with one is still recognised as holding a log; the
  // message repeats the path as given.
  const ProgramResult kept = run_demo(data + "/");
  EXPECT_EQ(kept.exit_status, 0) << kept.err;
  // The kept log is still checked: after its one line the script must print just what `logbook
  // check` prints here. That extra check also runs before the bytes are compared, so it too must
  // leave the files unchanged.
  EXPECT_EQ(kept.out, data + "/ already holds a log; it is left as it is\n" +
                          run_logbook(data, {"check"}).out);
  EXPECT_EQ(folder_bytes(data), filled);
}

}  // namespace
}  // namespace logbook::testing
