// WholeFile: a file appears under its name whole or not at all, a new one never over
// an existing file, a replacing one in one step, and an abandoned one leaves nothing.
#include "log/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace logbook::testing {
namespace {

// The names are sorted because a directory iterator gives no fixed order. Every entry counts, so a
// work file left in the folder under a temporary name would fail a comparison just as the final
// name would.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

TEST(WholeFile, NothingIsSeenUnderTheNameBeforeTheFileIsFinished) {
  TempDir dir;
  const std::string path = dir.file("out.adi");
  WholeFile file;
  ASSERT_TRUE(file.open(path));
  ASSERT_TRUE(file.write(std::string(200000, 'x')));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{}) << "no name while written";
  ASSERT_TRUE(file.write("end"));
  ASSERT_TRUE(file.finish());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.adi"});
  EXPECT_EQ(text_of(path), std::string(200000, 'x') + "end");

  // Dropping a half-written file must leave the folder as it was, with only the finished out.adi
  // in it.
  WholeFile dropped;
  ASSERT_TRUE(dropped.open(dir.file("dropped.adi")));
  ASSERT_TRUE(dropped.write("half"));
  dropped.abandon();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.adi"});
}

TEST(WholeFile, ANewFileNeverGoesOverOneAndAReplacingOneDoes) {
  TempDir dir;
  const std::string path = dir.file("a.txt");
  ASSERT_TRUE(write_whole_file(path, "first"));
  EXPECT_FALSE(write_whole_file(path, "second"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(text_of(path), "first");
  ASSERT_TRUE(write_whole_file(path, "third", WholeFile::Mode::kReplace));
  EXPECT_EQ(text_of(path), "third");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.txt"});

  // Candidate names come from a number, so name_of(2) ends in a-2.txt. finish_first_free calls
  // this to try one name after another.
  const auto name_of = [&](int n) { return dir.file("a-" + std::to_string(n) + ".txt"); };
  ASSERT_TRUE(write_whole_file(name_of(1), "1"));
  ASSERT_TRUE(write_whole_file(name_of(2), "2"));
  WholeFile next;
  std::string chosen;
  // Opening succeeds although a-1.txt exists. A clash of names is settled only when the file is
  // finished.
  ASSERT_TRUE(next.open(name_of(1)) && next.write("3"));
  // 1 and 2 are taken, so the third try is the first free one, well within the limit of 9.
  ASSERT_TRUE(next.finish_first_free(name_of, 9, chosen));
  EXPECT_EQ(chosen, name_of(3));
  EXPECT_EQ(text_of(name_of(3)), "3");
  WholeFile full;
  ASSERT_TRUE(full.open(name_of(1)) && full.write("4"));
  // Now a-1, a-2 and a-3 all exist and the limit is 3, so there is no name left to give.
  EXPECT_FALSE(full.finish_first_free(name_of, 3, chosen)) << "every name tried is taken";
  // The four are a.txt and a-1 to a-3. The failed finish has left no extra entry, even while its
  // WholeFile is still in scope.
  EXPECT_EQ(names_in(dir.path()).size(), 4u);
}

TEST(WholeFile, AFolderThatCannotBeWrittenIsAFailureWithItsReason) {
  TempDir dir;
  EXPECT_FALSE(write_whole_file(dir.file("missing/out.adi"), "x"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace logbook::testing
