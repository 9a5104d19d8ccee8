// The console's output as the engine's reports and the programs on it use it: the
// cursor, single characters, the screen, text, and the status line on line 25. It
// lives in the host layer, beside the output it writes through, since every report of
// every layer shows on the status line.
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "platform/host.h"

namespace logbook {
namespace {

constexpr int kStatusRow = 24;
constexpr int kStatusWidth = 50;

// True exactly while a message stands on the status line.
bool status_showing = false;
// Where the status-line operations of the public header leave the cursor: the top
// left corner.
constexpr int resume_col = 0;
constexpr int resume_row = 0;

constexpr char kBell = 7;
constexpr int kCursorUp = 200;
constexpr int kCursorForward = 205;

// The cursor to column x, row y, not yet flushed.
void place_cursor(int x, int y) {
  host_printf("\033[%02d;%02dH", y + 1, x + 1);
}

// One byte as put_char shows it, not yet flushed: the two cursor codes move the
// cursor, every other byte is written as it is.
void emit(int c) {
  if (c == kCursorUp) {
    host_out("\033[A", 3);
  } else if (c == kCursorForward) {
    host_out("\033[C", 3);
  } else {
    const char byte = static_cast<char>(c);
    host_out(&byte, 1);
  }
}

// Blanks the status line when a message stands there, the cursor then at (x, y).
void clear_status_at(int x, int y) {
  if (!status_showing) return;
  move_cursor(0, kStatusRow);
  for (int i = 0; i < kStatusWidth; ++i) put_char(' ');
  status_showing = false;
  move_cursor(x, y);
}

}  // namespace

void move_cursor(int x, int y) {
  place_cursor(x, y);
  host_flush();
}

void put_char(int c) {
  emit(c);
  host_flush();
}

void clear_screen() {
  host_out("\033[2J", 4);
  host_flush();
}

void show_status_at(const char* text, bool bell, int x, int y) {
  if (bell) put_char(kBell);
  clear_status_at(x, y);
  move_cursor(0, kStatusRow);
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    put_char(byte >= 32 && byte <= 126 ? byte : '.');
  }
  move_cursor(x, y);
  status_showing = true;
}

void clear_status() {
  clear_status_at(resume_col, resume_row);
}

void show_status(const char* text) {
  show_status_at(text, false, resume_col, resume_row);
}

void put_text(int x, int y, const char* text) {
  place_cursor(x, y);
  for (const char* p = text; *p != '\0'; ++p) emit(static_cast<unsigned char>(*p));
  host_flush();
}

void show_alert(const char* text) {
  put_char(kBell);
  show_status(text);
}

}  // namespace logbook
