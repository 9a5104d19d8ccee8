// The notice a terminal too small for the logging screen shows: wrapped to the
// terminal's width between words, shortened to its height, the question kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/logbook/screen/notice.h"

namespace logbook {
namespace {

// Puts one space between lines, so the cases can state the text without where it breaks; a word
// cut in two would show a space inside it.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

TEST(Wrap, BreaksBetweenWordsAndCutsOnlyAWordWiderThanALine) {
  // A line may fill the width: "needs 80" has 8 characters, and " x" would make 10, more than 9.
  EXPECT_EQ(wrap_words("needs 80 x 25; this", 9),
            (std::vector<std::string>{"needs 80", "x 25;", "this"}));
  EXPECT_EQ(wrap_words("a terminal", 4), (std::vector<std::string>{"a", "term", "inal"}));
  // A width of 0 counts as 1, so that each line still takes a character of the text.
  EXPECT_EQ(wrap_words("abc", 0), (std::vector<std::string>{"a", "b", "c"}));
}

struct NoticeCase {
  int columns;
  int rows;
  const char* question;
  const char* shows;  // the lines joined by spaces
};

const char* const kQuestion =
    "Leave and drop the contact typed? Y leaves, any other key goes back to the form";

TEST(TooSmallNotice, TheFullestWordingThatFitsTheTerminalWhole) {
  const std::vector<NoticeCase> cases = {
      {79, 25, "",
       "The logging screen needs 80 x 25; this terminal is 79 x 25. Enlarge it, or press Esc "
       "to leave."},
      {40, 10, "",
       "The logging screen needs 80 x 25; this terminal is 40 x 10. Enlarge it, or press Esc "
       "to leave."},
      {20, 4, "", "Needs 80 x 25, this is 20 x 4. Enlarge it, or Esc leaves."},
      {12, 3, "", "Needs 80 x 25. Esc leaves."},
      {8, 2, "", "Needs 80 x"},  // nothing whole fits: cut after its last whole line
      {40, 10, kQuestion,
       "The logging screen needs 80 x 25; this terminal is 40 x 10. Enlarge it. Leave and drop "
       "the contact typed? Y leaves, any other key goes back to the form"},
      {30, 4, kQuestion,
       "Leave and drop the contact typed? Y leaves, any other key goes back to the form"},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    const std::vector<std::string> lines = too_small_notice(c.columns, c.rows, c.question);
    EXPECT_EQ(joined(lines), c.shows);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.rows));
    for (const std::string& line : lines) {
      // Stricter than wrap_words, as the last column stays free. At 12 columns a line has at most
      // 11 characters, so "Needs 80 x 25. Esc leaves." takes all 3 rows: "Needs 80 x", "25. Esc",
      // "leaves."
      EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns)) << line;
    }
  }
}

// At 60 columns a line holds 59 characters, just what the sentence up to "60 x 20." needs.
// "Enlarge it." then stands alone on the second line, although "Leave" would fit after it, and the
// question fills the third and fourth.
TEST(TooSmallNotice, TheQuestionStartsALineOfItsOwn) {
  const std::vector<std::string> lines = too_small_notice(60, 20, kQuestion);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Leave and drop the contact typed? Y leaves, any other key");
}

}  // namespace
}  // namespace logbook
