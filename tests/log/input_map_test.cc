// The input of an import: what is read is the input as it was when opened, whatever
// another program does to the file meanwhile; a pipe reads as a file does; the copy
// leaves nothing in its folder; a regular file is still read where no copy can be made.
#include "log/input_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::TempDir;

const std::string kText(3 << 20, 'x');  // three MiB, over more than one page

void write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(InputMap, AFileShortenedWhileItIsReadReadsAsItWasOpened) {
  TempDir dir;
  TempDir spool;
  write_text(dir.file("in.adi"), kText);
  InputMap input;
  ASSERT_TRUE(input.open(dir.file("in.adi"), spool.path()));
  ASSERT_EQ(truncate(dir.file("in.adi").c_str(), 0), 0);
  EXPECT_TRUE(input.regular());
  ASSERT_EQ(input.bytes().size(), kText.size());
  EXPECT_EQ(input.bytes(), kText) << "every page readable, none of them cut";
  input.release_before(kText.size() / 2);
  EXPECT_EQ(input.bytes().substr(kText.size() / 2), kText.substr(kText.size() / 2));
  EXPECT_TRUE(std::filesystem::is_empty(spool.path())) << "the copy has no name";
}

TEST(InputMap, APipeReadsAsAFile) {
  TempDir spool;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(ends[0]);
    std::size_t done = 0;
    while (done < kText.size()) {
      const ssize_t n = write(ends[1], kText.data() + done, kText.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  InputMap input;
  ASSERT_TRUE(input.open("/dev/fd/" + std::to_string(ends[0]), spool.path()));
  close(ends[0]);
  EXPECT_FALSE(input.regular());
  EXPECT_EQ(input.bytes(), kText);
  EXPECT_TRUE(std::filesystem::is_empty(spool.path()));
}

TEST(InputMap, WithNoFolderForACopyARegularFileIsReadAsItIsAndAPipeIsRefused) {
  TempDir dir;
  write_text(dir.file("in.adi"), "<CALL:5>K1ABC <EOR>\n");
  InputMap input;
  ASSERT_TRUE(input.open(dir.file("in.adi"), dir.file("no such folder")));
  EXPECT_EQ(input.bytes(), "<CALL:5>K1ABC <EOR>\n");
  InputMap piped;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  EXPECT_FALSE(piped.open("/dev/fd/" + std::to_string(ends[0]), dir.file("no such folder")));
  EXPECT_EQ(errno, ENOENT);
  close(ends[0]);
}

}  // namespace
}  // namespace logbook
