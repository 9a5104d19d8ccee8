// A program run on a pseudo-terminal of its own, and a model of the terminal's screen:
// the bytes the program writes are read as a terminal reads them (cursor position,
// cursor up and forward, erase display, carriage return, line feed, bell) into a grid
// of text, so that a test asserts on what is on the screen.
#ifndef LOGBOOK_TESTS_SUPPORT_TERMINAL_SCREEN_H_
#define LOGBOOK_TESTS_SUPPORT_TERMINAL_SCREEN_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

namespace logbook::testing {

struct TerminalRun {
  std::string path;                                      // the executable
  std::string dir = ".";                                 // the child's working folder
  std::vector<std::string> args;                         // after the program name
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
  int columns = 80;
  int rows = 25;
};

class TerminalScreen {
 public:
  // Starts the program with the terminal as its standard input, output and error.
  explicit TerminalScreen(const TerminalRun& run);
  // Kills the program if it still runs.
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Sends bytes as typed keys.
  void type(const std::string& bytes);
  // Reads what the program writes until some row holds text (or, with row >= 0, that
  // row does); false after timeout_ms without it.
  bool wait_for(const std::string& text, int row = -1, int timeout_ms = 10000);
  // Reads what the program writes until nothing more comes for quiet_ms.
  void settle(int quiet_ms = 200);
  // Row y of the screen, every column of it.
  std::string row(int y) const;
  // The whole screen, rows joined by line feeds.
  std::string text() const;
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }
  // Bells rung so far.
  int bells() const { return bells_; }
  // The program's process.
  pid_t pid() const { return pid_; }
  // Sends the program a signal.
  void signal(int number) const;
  // Changes the terminal's size (the program gets SIGWINCH).
  void resize(int columns, int rows);
  // Waits for the program to end, reading what it writes: its exit status, or -1 when
  // a signal ended it or it did not end within timeout_ms (it is then killed).
  int wait_exit(int timeout_ms = 10000);
  // The terminal's mode as a program would find it now.
  termios mode() const;
  // The terminal's mode before the program started.
  const termios& mode_before() const { return before_; }

 private:
  // Reads what is there within timeout_ms; false at the end of output.
  bool pump(int timeout_ms);
  void feed(char c);
  void apply_sequence(char final_byte);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  int columns_;
  int rows_;
  std::vector<std::string> grid_;
  int x_ = 0;
  int y_ = 0;
  int bells_ = 0;
  std::string sequence_;  // the bytes of an escape sequence under way, ESC included
  bool ended_ = false;
  int status_ = -1;
};

// True when two terminal modes agree in every flag and control character.
bool same_terminal_mode(const termios& a, const termios& b);

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_TERMINAL_SCREEN_H_
