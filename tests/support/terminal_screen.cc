/*
 * Runs a program on a pseudo-terminal and keeps the picture it draws as a grid of characters.
 * Bytes travel from the master end through pump into feed, which moves the cursor, writes cells or
 * collects an escape sequence for apply_sequence. The grid changes only when a call reads, so a
 * test waits with wait_for or settle before it looks at rows. The test keeps the slave end open
 * too, which lets it query the terminal's mode while the program runs and after it.
 */
#include "support/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace logbook::testing {
namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TerminalScreen::TerminalScreen(const TerminalRun& run) : columns_(run.columns), rows_(run.rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(run.columns);
  size.ws_row = static_cast<unsigned short>(run.rows);
  // The size is set at creation, so the program finds it on its first query.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Taken before the fork, while the program cannot have changed the mode yet.
  tcgetattr(slave_, &before_);
  // feed indexes cells without checks, so there must be rows_ strings of columns_ characters each.
  grid_.assign(static_cast<std::size_t>(rows_),
               std::string(static_cast<std::size_t>(columns_), ' '));
  std::vector<std::string> argv_strings = {run.path};
  argv_strings.insert(argv_strings.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal. That
    // makes the kernel send the program SIGWINCH on a resize and SIGINT for a typed interrupt key.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd : {0, 1, 2}) dup2(slave_, fd);
    close(master_);
    close(slave_);
    // Changes only the child's copy of the environment; the rest is inherited from the test.
    for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(run.dir.c_str()) != 0) _exit(127);
    execv(run.path.c_str(), argv.data());
    _exit(127);
  }
}

TerminalScreen::~TerminalScreen() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close(master_);
  close(slave_);
}

void TerminalScreen::type(const std::string& bytes) {
  // A partial write counts as a failure too.
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("typing failed");
  }
}

bool TerminalScreen::pump(int timeout_ms) {
  pollfd fd = {master_, POLLIN, 0};
  const int ready = poll(&fd, 1, timeout_ms);
  // A timeout and an interrupted poll both report the terminal as still open.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char chunk[4096];
  const ssize_t got = read(master_, chunk, sizeof chunk);
  if (got <= 0) return false;  // the program has closed the terminal
  for (ssize_t i = 0; i < got; ++i) feed(chunk[i]);
  return true;
}

// Looks at the grid before reading, so text already shown is found at once. A negative row means
// any row. Text that wraps onto the next row is not found, since rows are searched one by one.
bool TerminalScreen::wait_for(const std::string& text, int row, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (int y = 0; y < rows_; ++y) {
      if ((row < 0 || row == y) &&
          grid_[static_cast<std::size_t>(y)].find(text) != std::string::npos) {
        return true;
      }
    }
    const int left = ms_left(deadline);
    if (left == 0 || !pump(left)) return false;
  }
}

// Returns after quiet_ms without output. There is no overall deadline, so a program that keeps
// drawing at shorter intervals keeps this waiting.
void TerminalScreen::settle(int quiet_ms) {
  pollfd fd = {master_, POLLIN, 0};
  while (poll(&fd, 1, quiet_ms) > 0) {
    if (!pump(0)) return;
  }
}

// The row comes back at full width with its trailing spaces; at throws std::out_of_range for a row
// outside the grid.
std::string TerminalScreen::row(int y) const {
  return grid_.at(static_cast<std::size_t>(y));
}

std::string TerminalScreen::text() const {
  std::string all;
  for (const std::string& r : grid_) all += r + "\n";
  return all;
}

void TerminalScreen::signal(int number) const {
  kill(pid_, number);
}

// The grid starts blank and relies on the program to redraw after the kernel tells it of the new
// size. Output from before the call that is still unread is drawn on the new grid.
void TerminalScreen::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  grid_.assign(static_cast<std::size_t>(rows_),
               std::string(static_cast<std::size_t>(columns_), ' '));
  x_ = y_ = 0;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

int TerminalScreen::wait_exit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (ms_left(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
      status_ = -1;
      break;
    }
    // Reading here keeps a program from hanging on a full terminal buffer, and also paces the
    // loop.
    pump(20);
  }
  // Collects what the program drew just before it ended.
  settle(20);
  return status_;
}

termios TerminalScreen::mode() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// Takes one byte at a time and keeps an unfinished sequence in sequence_, so a sequence split
// between two reads is still understood.
void TerminalScreen::feed(char c) {
  if (!sequence_.empty()) {
    sequence_.push_back(c);
    // The '[' itself lies between '@' and '~', so the final byte is looked for only from the third
    // byte on. In ESC [ 2 J, that is the J.
    if (sequence_.size() >= 3 && ((c >= '@' && c <= '~'))) {
      apply_sequence(c);
      sequence_.clear();
    } else if (sequence_.size() == 2 && c != '[') {
      sequence_.clear();
    }
    return;
  }
  switch (c) {
    case '\033':
      sequence_ = "\033";
      return;
    case '\a':
      ++bells_;
      return;
    case '\r':
      x_ = 0;
      return;
    case '\n':
      // On the last row the cursor stays put; the grid does not scroll.
      if (y_ + 1 < rows_) ++y_;
      return;
    case '\b':
      if (x_ > 0) --x_;
      return;
    default:
      break;
  }
  // The cast keeps bytes from 128 up, which a signed char makes negative. Each byte fills one
  // cell, so a two-byte UTF-8 character takes two.
  if (static_cast<unsigned char>(c) < 32) return;
  // Wrapping waits for the next printable byte: on 80 columns the 80th character leaves x_ at 80,
  // and a carriage return then still goes to the start of the same row.
  if (x_ >= columns_) {
    x_ = 0;
    if (y_ + 1 < rows_) ++y_;
  }
  grid_[static_cast<std::size_t>(y_)][static_cast<std::size_t>(x_)] = c;
  ++x_;
}

void TerminalScreen::apply_sequence(char final_byte) {
  // Cuts off ESC [ in front and the final byte: ESC [ 5;10H gives "5;10", then the numbers 5 and
  // 10, and so y_ = 4 and x_ = 9.
  const std::string params = sequence_.substr(2, sequence_.size() - 3);
  std::vector<int> numbers;
  std::size_t at = 0;
  // With <=, empty parameters still give one entry, 0.
  while (at <= params.size()) {
    const std::size_t semi = params.find(';', at);
    const std::string part =
        params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  // A missing or zero parameter means 1, so ESC [ A moves up one row.
  const int first = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
  switch (final_byte) {
    case 'H': {
      const int row = first;
      const int column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
      // Positions count from 1 and are held to the grid: row 99 on 24 rows gives y_ = 23.
      y_ = std::min(row, rows_) - 1;
      x_ = std::min(column, columns_) - 1;
      break;
    }
    case 'A':
      y_ = std::max(0, y_ - first);
      break;
    case 'C':
      x_ = std::min(columns_ - 1, x_ + first);
      break;
    case 'J':
      // Only the whole-screen form clears the grid, and it leaves the cursor where it is.
      if (!numbers.empty() && numbers[0] == 2) {
        for (std::string& r : grid_) r.assign(static_cast<std::size_t>(columns_), ' ');
      }
      break;
    default:
      break;  // modes and attributes change nothing on the grid
  }
}

// Compares the four flag words and the control characters; other fields, such as the line speeds,
// do not count.
bool same_terminal_mode(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag) {
    return false;
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

}  // namespace logbook::testing
