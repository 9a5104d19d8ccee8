// The block cache changes when nodes reach the index files, never what they hold: the
// same commands leave the same bytes with every node written through, with room for a
// few blocks and with the default bound.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

const std::string kSampleLog =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
     "sample-log.adi")
        .string();

// Imports the sample log, then of the first thirty contacts in date order changes the
// comment of every third and deletes every third after it, with LOGBOOK_CACHE set to bound; the
// folder's files afterwards.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> run_with_bound(
    const std::string& bound) {
  TempDir dir;
  build_log(dir.path());
  TempDir input;  // the side files of the import go beside its input, not in the log
  std::filesystem::copy_file(kSampleLog, input.file("sample-log.adi"));
  const Env env = {{"LOGBOOK_CACHE", bound}};
  EXPECT_EQ(run_logbook(dir.path(), {"import", input.file("sample-log.adi")}, env).exit_status, 0);
  const std::vector<std::string> rows =
      lines_of(run_logbook(dir.path(), {"list", "--format", "csv", "--limit", "30"}, env).out);
  EXPECT_EQ(rows.size(), 31u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string date = rows[i].substr(0, 10);
    const std::string time = rows[i].substr(11, 8);
    const std::string call = rows[i].substr(20, rows[i].find(',', 20) - 20);
    std::vector<std::string> args = {"delete", call, "--date", date, "--time", time};
    if (i % 3 == 1) args = {"edit", call, "--date", date, "--time", time, "--comment", "kept"};
    if (i % 3 == 0) continue;
    EXPECT_EQ(run_logbook(dir.path(), args, env).exit_status, 0) << rows[i];
  }
  return folder_bytes(dir.path());
}

TEST(CacheBound, TheSameCommandsLeaveTheSameFilesWhateverTheBound) {
  const auto through = run_with_bound("0");
  ASSERT_FALSE(through.empty());
  EXPECT_EQ(run_with_bound("4K"), through);
  EXPECT_EQ(run_with_bound("256M"), through);
}

}  // namespace
}  // namespace logbook::testing
