// Stored values that hold control characters or bytes of no valid UTF-8 character, as
// `find`, `list` and `stats` show them: tables with visible escapes, JSON valid.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/shown_text.h"
#include "support/run_program.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Two contacts of DL1ABC, their comments holding ESC, a line break and a Latin-1 byte,
// and a mode holding ESC.
void build_hostile_log(const std::string& dir) {
  build_log(dir);
  const ChangeDir in(dir);
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  std::vector<char> a = contact("261222", "09:15:00", "DL1ABC", "\x1b[2Jgone\nG4XYZ");
  std::vector<char> b = contact("261223", "10:00:00", "DL1ABC", "caf\xe9");
  ASSERT_EQ(field_set(kLogbook, b.data(), element_named("MODE"), "C\x1bW"), 0);
  ASSERT_EQ(record_add(kLogbook, a.data()), 0);
  ASSERT_EQ(record_add(kLogbook, b.data()), 0);
  close_database();
}

TEST(ShownValues, TablesShowEscapesAndJsonStaysValid) {
  TempDir dir;
  build_hostile_log(dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"find", "DL1ABC"}, std::vector<std::string>{"list"},
        std::vector<std::string>{"list", "--by", "call", "--reverse"}}) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(lines_of(r.out).size(), 3u) << r.out;  // the heading and two rows
    EXPECT_NE(r.out.find("\\x1B[2Jgone\\nG4XYZ"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("C\\x1BW"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("caf\\xE9"), std::string::npos) << r.out;
  }
  const ProgramResult stats = run_logbook(dir.path(), {"stats"});
  EXPECT_EQ(stats.out.find('\x1b'), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("C\\x1BW"), std::string::npos) << stats.out;

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"find", "DL1ABC", "--format", "json"},
        std::vector<std::string>{"list", "--format", "json"}}) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(shown_text(r.out), r.out) << "not valid UTF-8: " << r.out;
    EXPECT_NE(r.out.find("\"comment\": \"\\u001b[2Jgone\\u000aG4XYZ\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"comment\": \"caf\xef\xbf\xbd\""), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "logbook: 1 contact holds bytes that are not UTF-8; the JSON shows each as "
              "U+FFFD\n");
  }
}

}  // namespace
}  // namespace logbook::testing
