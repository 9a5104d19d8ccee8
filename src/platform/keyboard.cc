#include "platform/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace logbook {
namespace {

struct KeyName {
  std::string_view sequence;  // the bytes after ESC
  int scan_code;
};

constexpr std::array<KeyName, 34> kKeys = {{
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},   {"[F", 79},
    {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[7~", 71},  {"[4~", 79},  {"[8~", 79},  {"[2~", 82},  {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
}};

bool saved_valid = false;
termios saved_mode{};
int pending_scan_code = -1;  // the second half of an extended key
bool restore_registered = false;

void restore_at_exit() {
  keyboard_restore();
}

// Reads one byte; -1 at end of input or on error, -2 when the terminal's short
// wait for the next byte of a sequence ran out.
int read_byte() {
  unsigned char c = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &c, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return -2;
  return got < 0 ? -1 : c;
}

void set_wait(termios mode, cc_t min, cc_t tenths) {
  mode.c_cc[VMIN] = min;
  mode.c_cc[VTIME] = tenths;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// A sequence ends with a letter or '~' after its introducer.
bool sequence_complete(const std::string& s) {
  if (s.size() < 2) return false;
  const char last = s.back();
  return last == '~' || (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z');
}

int read_terminal_key() {
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return read_byte();
  saved_valid = true;
  if (!restore_registered) {
    restore_registered = std::atexit(restore_at_exit) == 0;
  }
  termios raw = saved_mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  set_wait(raw, 1, 0);
  int key = read_byte();
  if (key == 27) {
    // Collect the rest of an escape sequence, waiting a tenth of a second per byte.
    set_wait(raw, 0, 1);
    std::string sequence;
    while (sequence.size() < 8 && !sequence_complete(sequence)) {
      const int c = read_byte();
      if (c < 0) break;
      sequence.push_back(static_cast<char>(c));
      if (sequence.size() == 1 && c != '[' && c != 'O') break;
    }
    const int scan = scan_code_of(sequence);
    if (scan != 0) {
      pending_scan_code = scan;
      key = 0;
    }
  }
  keyboard_restore();
  return key == -2 ? -1 : key;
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
}

int host_getch() {
  if (pending_scan_code >= 0) {
    const int scan = pending_scan_code;
    pending_scan_code = -1;
    return scan;
  }
  host_flush();
  if (isatty(STDIN_FILENO) == 0) {
    const int c = read_byte();
    return c < 0 ? -1 : c;
  }
  return read_terminal_key();
}

}  // namespace logbook
