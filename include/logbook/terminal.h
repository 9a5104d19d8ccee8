// logbook: what a program that keeps the whole screen needs beside read_key and the
// status line of <logbook/logbook.h>: keys by name, the terminal held in raw mode for
// a scope, a key read that gives up after a time or on a signal, status messages that
// leave the cursor where the program wants it, and text written with one flush.
//
// Invariants
//  (1) Every operation flushes standard output before it returns.
//  (2) While a HeldTerminal lives the terminal stays in raw mode; the mode it found
//      is back when it is destroyed and on every end of the process, fatal ones too.
// Single-threaded.
#ifndef LOGBOOK_TERMINAL_H_
#define LOGBOOK_TERMINAL_H_

#include <cstdint>

#include <logbook/logbook.h>

namespace logbook {

// Keys as read_key and read_key_wait give them: a plain key as its byte, an extended
// key as 128 + its scan code (Shift-Tab is scan code 15).
constexpr std::int16_t kKeyCtrlC = 3;  // a raw terminal gives it as a byte, not SIGINT
constexpr std::int16_t kKeyBackspace = 8;
constexpr std::int16_t kKeyTab = 9;
constexpr std::int16_t kKeyLineFeed = 10;
constexpr std::int16_t kKeyEnter = 13;
constexpr std::int16_t kKeyEscape = 27;
constexpr std::int16_t kKeyRubout = 127;
constexpr std::int16_t kKeyShiftTab = 128 + 15;
constexpr std::int16_t kKeyF1 = 128 + 59;
constexpr std::int16_t kKeyF2 = 128 + 60;
constexpr std::int16_t kKeyF3 = 128 + 61;
constexpr std::int16_t kKeyF4 = 128 + 62;
constexpr std::int16_t kKeyF8 = 128 + 66;
constexpr std::int16_t kKeyF10 = 128 + 68;
constexpr std::int16_t kKeyHome = 128 + 71;
constexpr std::int16_t kKeyUp = 128 + 72;
constexpr std::int16_t kKeyPageUp = 128 + 73;
constexpr std::int16_t kKeyLeft = 128 + 75;
constexpr std::int16_t kKeyRight = 128 + 77;
constexpr std::int16_t kKeyEnd = 128 + 79;
constexpr std::int16_t kKeyDown = 128 + 80;
constexpr std::int16_t kKeyPageDown = 128 + 81;
constexpr std::int16_t kKeyDelete = 128 + 83;
// What read_key and read_key_wait give at end of input, and what read_key_wait gives
// when no key came: the time ran out or a caught signal arrived (see HeldTerminal).
constexpr std::int16_t kEndOfInput = -1;
constexpr std::int16_t kNoKey = -2;

// Reads a key as read_key does, waiting at most milliseconds (-1: without end).
std::int16_t read_key_wait(int milliseconds);

// Holds the terminal in raw mode and catches SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ
// and SIGWINCH for its lifetime; a caught signal ends a read_key_wait and is then taken with
// take_signal. held() is false when standard input is no terminal.
class HeldTerminal {
 public:
  HeldTerminal();
  ~HeldTerminal();
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// In a forked child of a process that holds the terminal (a HeldTerminal): the terminal
// is the parent's. The child restores no terminal mode at its end, whatever way it ends,
// and catches none of the signals for it any more (the actions found before the
// HeldTerminal are back). Call it before the child's standard input becomes another.
void forget_terminal();

// The caught signal not yet taken (SIGTERM first, SIGWINCH last), or 0.
int take_signal();
// The terminal's size in columns and rows; false when standard output is none.
bool terminal_size(int& columns, int& rows);

// As show_status (after the bell when bell is set), but the cursor goes back to
// column x, row y instead of the top left corner.
void show_status_at(const char* text, bool bell, int x, int y);
// Writes text at column x, row y as put_char writes each byte, flushed once.
void put_text(int x, int y, const char* text);

}  // namespace logbook

#endif  // LOGBOOK_TERMINAL_H_
