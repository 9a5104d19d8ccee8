// The console's exact bytes and the reporting of engine errors.
#include <gtest/gtest.h>
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include <cerrno>
#include <string>

#include "platform/fatal.h"
#include "platform/host.h"
#include "support/fatal_output.h"

namespace logbook {
namespace {

// Captures standard output for one test and starts with an empty status line.
class Console : public ::testing::Test {
 protected:
  // The capture must be in place before the status line is cleared, since clearing may write bytes
  // that would otherwise reach the real standard output.
  void SetUp() override {
    host_capture_output(&out_);
    blank_status_line();
  }
  // The capture points at a member of the fixture, so it has to be dropped before the fixture is
  // destroyed.
  void TearDown() override { host_capture_output(nullptr); }
  std::string take() {
    std::string s;
    s.swap(out_);
    return s;
  }
  // Takes a message an earlier test or case left off the status line, out of sight.
  void blank_status_line() {
    clear_status();
    take();
  }
  std::string out_;
};

const std::string kToStatus = "\033[25;01H";
const std::string kHome = "\033[01;01H";
const std::string kBlank50(50, ' ');

TEST_F(Console, MoveCursorWritesOneBasedZeroPaddedRowThenColumn) {
  // Arguments are zero-based with the column first; the sequence is one-based with the row first.
  // Two digits are a minimum width: row 99 comes out as 100, uncut.
  move_cursor(0, 24);
  EXPECT_EQ(take(), "\033[25;01H");
  move_cursor(79, 0);
  EXPECT_EQ(take(), "\033[01;80H");
  move_cursor(9, 99);
  EXPECT_EQ(take(), "\033[100;10H");
}

TEST_F(Console, PutCharTurnsTwoCodesIntoCursorMoves) {
  put_char(200);
  put_char(205);
  put_char('x');
  EXPECT_EQ(take(), "\033[A\033[Cx");
  clear_screen();
  EXPECT_EQ(take(), "\033[2J");
}

TEST_F(Console, StatusLineShowsPrintableBytesAndReturnsTheCursor) {
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // c. The tab and the byte E9 each come out as a dot.
  show_status(
      "a\tb\xE9"
      "c~");
  EXPECT_EQ(take(), kToStatus + "a.b.c~" + kHome);
  clear_status();
  EXPECT_EQ(take(), kToStatus + kBlank50 + kHome) << "the message stands until cleared";
}

TEST_F(Console, ASecondMessageFirstBlanksFiftyColumns) {
  // Sixty characters are more than the blanks expected below, which shows that the blanking has a
  // fixed width instead of following the old message's length.
  const std::string long_text(60, 'x');
  show_status(long_text.c_str());
  take();
  show_status("next");
  EXPECT_EQ(take(), kToStatus + kBlank50 + kHome + kToStatus + "next" + kHome);
}

TEST_F(Console, ClearStatusDoesNothingWithoutAMessage) {
  clear_status();
  EXPECT_EQ(take(), "");
  show_status("m");
  take();
  clear_status();
  EXPECT_EQ(take(), kToStatus + kBlank50 + kHome);
  clear_status();
  EXPECT_EQ(take(), "") << "the line is known to be blank";
}

TEST_F(Console, AStatusMessageCanPutTheCursorBackInAField) {
  show_status_at("Record already exists", true, 12, 3);
  EXPECT_EQ(take(), "\a" + kToStatus + "Record already exists" + "\033[04;13H");
  // The blanking of the old message also ends at the field, not at home: column 5, row 6 gives
  // 07;06 both times.
  show_status_at("next", false, 5, 6);
  EXPECT_EQ(take(), kToStatus + kBlank50 + "\033[07;06H" + kToStatus + "next" + "\033[07;06H");
}

TEST_F(Console, PutTextMovesThenWritesLikePutChar) {
  put_text(2, 1, "ab\xC8\xCD");
  EXPECT_EQ(take(), "\033[02;03Hab\033[A\033[C");
}

TEST_F(Console, NonFatalCodesRingTheBellShowTheMessageAndReturn) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{NOT_FOUND, "Record not found"},
               {AT_END, "End of file"},
               {AT_BEGINNING, "Beginning of file"},
               {DUPLICATE, "Record already exists"}};
  for (const auto& c : cases) {
    // Without this, the message from the previous case would put fifty blanks and a cursor move in
    // front of the expected bytes.
    blank_status_line();
    // errno carries the code into report_error, so it is set last, after console calls that might
    // change it.
    errno = c.code;
    report_error();
    EXPECT_EQ(take(), "\a" + kToStatus + c.text + kHome) << c.code;
  }
}

TEST_F(Console, CodesOutsideTheTableShowUnknownError) {
  for (int code : {0, 9, -1, 100}) {
    blank_status_line();
    errno = code;
    report_error();
    EXPECT_EQ(take(), "\a" + kToStatus + "Unknown error" + kHome) << code;
  }
}

TEST(ReportErrorDeathTest, FatalCodesEndTheProgramWithStatusOne) {
  // Each statement runs in a child process, so the loop goes on after an exit. The empty pattern
  // accepts whatever the child prints to standard error.
  for (int code : {NO_CURRENT, NO_MEMORY, INDEX_CORRUPT, DISK_ERROR}) {
    EXPECT_EXIT(
        {
          errno = code;
          report_error();
        },
        ::testing::ExitedWithCode(1), "")
        << code;
  }
}

TEST(ReportErrorDeathTest, FatalReportShowsItsMessageOnLine25) {
  // The child's standard output goes to standard error, where the death test reads it.
  EXPECT_EXIT(
      {
        testing::send_output_to_stderr();
        report_fatal(DISK_ERROR);
      },
      ::testing::ExitedWithCode(1), testing::fatal_report("Disk i/o error"));
}

TEST(ErrorTables, MessagesAndFatalityOfEveryCode) {
  EXPECT_STREQ(error_message(NO_CURRENT), "No prior record");
  EXPECT_STREQ(error_message(NO_MEMORY), "Not enough memory");
  EXPECT_STREQ(error_message(INDEX_CORRUPT), "Index corrupted");
  EXPECT_STREQ(error_message(DISK_ERROR), "Disk i/o error");
  // Index i holds the answer for code i + 1, so codes 2, 6, 7 and 8 are the fatal ones.
  const bool fatal[] = {false, true, false, false, false, true, true, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(error_is_fatal(i + 1), fatal[i]) << i + 1;
  for (const int outside : {0, 9, -1}) {
    EXPECT_EQ(error_message(outside), nullptr) << outside;
    EXPECT_FALSE(error_is_fatal(outside)) << outside;
  }
}

}  // namespace
}  // namespace logbook
