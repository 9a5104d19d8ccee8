#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace logbook {
namespace {

struct KeyName {
  std::string_view sequence;  // the bytes after ESC
  int scan_code;
};

constexpr std::array<KeyName, 35> kKeys = {{
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},   {"[F", 79},
    {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[7~", 71},  {"[4~", 79},  {"[8~", 79},  {"[2~", 82},  {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[Z", 15},
}};

bool saved_valid = false;
termios saved_mode{};
int pending_scan_code = -1;  // the second half of an extended key
bool restore_registered = false;
bool held = false;  // raw mode stays set between reads

// How long the rest of an escape sequence may take to arrive, per byte.
constexpr int kSequenceWaitMs = 100;

// The signals that end a wait, in the order host_take_signal hands them out. SIGPIPE
// and SIGXFSZ (output that can no longer be written) are caught too, so that they end
// the wait instead of the process.
constexpr std::array<int, 6> kCaught = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ, SIGWINCH};
std::array<volatile std::sig_atomic_t, kCaught.size()> signal_seen{};
std::array<struct sigaction, kCaught.size()> previous_actions{};
bool catching = false;
// A byte is written to the pipe for every signal caught, so that a wait started after
// the signal still ends at once.
int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
  const int saved_errno = errno;
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    if (kCaught[i] == number) signal_seen[i] = 1;
  }
  const char byte = 's';
  static_cast<void>(write(signal_pipe[1], &byte, 1));
  errno = saved_errno;
}

void restore_at_exit() {
  keyboard_restore();
}

// What read_byte gives when a read brings no byte: end of input, or the terminal's
// short wait for the next byte of a sequence ran out.
constexpr int kNoByte = -3;

// Reads one byte; kHostEndOfInput on error, kNoByte when the read brought none.
int read_byte() {
  unsigned char c = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &c, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return kNoByte;
  return got < 0 ? kHostEndOfInput : c;
}

// Waits up to ms milliseconds (-1: without end) for a byte on standard input: 1 ready,
// 0 time out, 2 a caught signal arrived first.
int wait_input(int ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  const nfds_t count = signal_pipe[0] >= 0 ? 2 : 1;
  int ready;
  do {
    ready = poll(fds, count, ms);
  } while (ready < 0 && errno == EINTR && !catching);
  if (ready < 0) return 2;
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    char drain[16];
    static_cast<void>(read(signal_pipe[0], drain, sizeof drain));
    return 2;
  }
  return ready == 0 ? 0 : 1;
}

void set_wait(termios mode, cc_t min, cc_t tenths) {
  mode.c_cc[VMIN] = min;
  mode.c_cc[VTIME] = tenths;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// Saves standard input's terminal mode for keyboard_restore, which every end of the
// process runs, and gives it made raw in raw: no echo, no line editing, no signal
// keys. False when standard input has no terminal mode.
bool raw_mode(termios& raw) {
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return false;
  saved_valid = true;
  if (!restore_registered) {
    restore_registered = std::atexit(restore_at_exit) == 0;
  }
  raw = saved_mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  return true;
}

// A sequence ends with a letter or '~' after its introducer.
bool sequence_complete(const std::string& s) {
  if (s.size() < 2) return false;
  const char last = s.back();
  return last == '~' || (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z');
}

// After ESC, the rest of an escape sequence, each byte from next (negative when no
// byte came in time): the scan code the sequence names, or 0.
template <typename NextByte>
int sequence_scan_code(NextByte next) {
  std::string sequence;
  while (sequence.size() < 8 && !sequence_complete(sequence)) {
    const int c = next();
    if (c < 0) break;
    sequence.push_back(static_cast<char>(c));
    if (sequence.size() == 1 && c != '[' && c != 'O') break;
  }
  return scan_code_of(sequence);
}

// A key's first step once its first byte is read: ESC starting a sequence that names
// an extended key gives 0 and leaves the scan code pending; no byte (kNoByte) is the
// end of input.
template <typename NextByte>
int first_step(int key, NextByte next) {
  if (key != 27) return key == kNoByte ? kHostEndOfInput : key;
  const int scan = sequence_scan_code(next);
  if (scan == 0) return key;
  pending_scan_code = scan;
  return 0;
}

int read_terminal_key() {
  termios raw{};
  if (!raw_mode(raw)) {
    const int c = read_byte();
    return c < 0 ? kHostEndOfInput : c;
  }
  set_wait(raw, 1, 0);
  const int first = read_byte();
  // The rest of an escape sequence may take a tenth of a second per byte.
  if (first == 27) set_wait(raw, 0, 1);
  const int key = first_step(first, read_byte);
  keyboard_restore();
  return key;
}

// One key's first step from the held terminal, waiting up to ms milliseconds (-1:
// without end): kHostNoKey when the time ran out or a signal arrived, kHostEndOfInput
// at end of input.
int read_held_key(int ms) {
  if (wait_input(ms) != 1) return kHostNoKey;
  return first_step(read_byte(),
                    [] { return wait_input(kSequenceWaitMs) == 1 ? read_byte() : kNoByte; });
}

}  // namespace

int scan_code_of(std::string_view sequence) {
  for (const KeyName& k : kKeys) {
    if (k.sequence == sequence) return k.scan_code;
  }
  return 0;
}

void keyboard_restore() {
  if (!saved_valid) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  saved_valid = false;
  held = false;
}

bool host_hold_terminal() {
  if (held) return true;
  termios raw{};
  if (isatty(STDIN_FILENO) == 0 || !raw_mode(raw)) return false;
  // TCSAFLUSH is not used: keys typed before the screen opened are kept.
  set_wait(raw, 1, 0);
  held = true;
  return true;
}

void host_release_terminal() {
  keyboard_restore();
}

void host_catch_signals() {
  if (catching) return;
  if (signal_pipe[0] < 0) {
    if (pipe(signal_pipe) != 0) return;
    for (int fd : signal_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(kCaught[i], &action, &previous_actions[i]);
  }
  catching = true;
}

void host_release_signals() {
  if (!catching) return;
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    sigaction(kCaught[i], &previous_actions[i], nullptr);
  }
  catching = false;
}

void host_forget_terminal() {
  saved_valid = false;
  held = false;
  host_release_signals();
}

int host_take_signal() {
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    if (signal_seen[i] != 0) {
      signal_seen[i] = 0;
      return kCaught[i];
    }
  }
  return 0;
}

int host_getch_wait(int milliseconds) {
  if (pending_scan_code >= 0) return host_getch();
  host_flush();
  if (held) return read_held_key(milliseconds);
  if (wait_input(milliseconds) != 1) return kHostNoKey;
  const int c = read_byte();
  return c < 0 ? kHostEndOfInput : c;
}

bool host_terminal_size(int& columns, int& rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

int host_getch() {
  if (pending_scan_code >= 0) {
    const int scan = pending_scan_code;
    pending_scan_code = -1;
    return scan;
  }
  host_flush();
  if (held) return read_held_key(-1);
  if (isatty(STDIN_FILENO) == 0) {
    const int c = read_byte();
    return c < 0 ? kHostEndOfInput : c;
  }
  return read_terminal_key();
}

}  // namespace logbook
