// The stored prefix tables answer as the country file does: a country file loaded into
// a real database folder, then its exact calls and calls made from its own prefixes
// (plain, after a slash, moved to each call area) looked up both in the stored tables
// and in the file's index, which must agree on entity, prefix, zone and position.
#include "log/prefix_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log/call_lookup.h"
#include "log/prefix_load.h"
#include "log/prefix_tables.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

std::string fixture_path() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
          "cty_small.dat")
      .string();
}

// Calls made from file's prefixes: with every form when all_forms, else the plain one
// and one other in turn (to keep the installed file's comparison short).
std::vector<std::string> calls_from(const CtyFile& file, bool all_forms) {
  std::vector<std::string> calls = {"G4ABC/MM", "W1AW/AM", "QQ1X", ""};
  std::size_t turn = 0;
  for (const CtyEntity& entity : file.entities) {
    for (const CtyEntry& entry : entity.entries) {
      const std::string& t = entry.text;
      if (entry.exact) {
        calls.push_back(t);
        continue;
      }
      std::vector<std::string> forms = {t + "XYZ", t, "W1AW/" + t, t + "1A/P"};
      for (char area = '0'; area <= '9'; ++area) forms.push_back(t + "1AB/" + area);
      if (all_forms) {
        calls.insert(calls.end(), forms.begin(), forms.end());
      } else {
        calls.push_back(forms[0]);
        calls.push_back(forms[1 + turn++ % (forms.size() - 1)]);
      }
    }
  }
  return calls;
}

// Loads path into a temporary folder and compares both lookups over calls_from; the
// number of calls compared.
long compare_lookups(const std::string& path, bool all_forms) {
  testing::TempDir dir;
  PrefixLoadReport report;
  EXPECT_EQ(prefixes_load(dir.path(), path, report), 0);
  const CtyIndex index = cty_index(cty_read(path));
  const FileNo files[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};
  EXPECT_EQ(open_database((dir.path() + "/").c_str(), files), 0);
  std::string problem;
  EXPECT_EQ(prefix_exact_calls_read(dir.path(), problem), ExactCallsState::sound) << problem;
  long compared = 0;
  for (const std::string& call : calls_from(index.file, all_forms)) {
    const CallLookup want = lookup(index, call);
    const StoredLookup got = stored_lookup(call);
    ++compared;
    EXPECT_EQ(got.status, want.status) << call;
    if (got.status != want.status || want.status != CallStatus::found) continue;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%02d", want.place.cq_zone);
    EXPECT_EQ(got.entity, want.entity->name) << call;
    EXPECT_EQ(got.prefix, want.entity->prefix) << call;
    EXPECT_EQ(got.zone, zone) << call;
    EXPECT_EQ(got.latitude, coordinate_text(want.place.latitude, 'N', 'S')) << call;
    EXPECT_EQ(got.longitude, coordinate_text(want.place.longitude, 'E', 'W')) << call;
  }
  close_database();
  return compared;
}

TEST(PrefixLookup, TheStoredTablesAgreeWithTheFixturesIndex) {
  EXPECT_GT(compare_lookups(fixture_path(), true), 400);
}

TEST(PrefixLookup, TheStoredTablesAgreeWithTheInstalledFilesIndex) {
  constexpr const char* kInstalled = "/usr/share/hamradio-files/cty.dat";
  if (!std::filesystem::exists(kInstalled)) {
    GTEST_SKIP() << kInstalled << " is absent (apt-get install hamradio-files)";
  }
  const long compared = compare_lookups(kInstalled, false);
  EXPECT_GT(compared, 15000);
  std::printf("compared %ld calls\n", compared);
}

}  // namespace
}  // namespace logbook
