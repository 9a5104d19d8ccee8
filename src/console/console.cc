#include "console/console.h"

#include <cerrno>

#include "platform/host.h"

namespace logbook {

const std::array<const char*, 8> error_messages = {
    "Record not found",      "No prior record",   "End of file",     "Beginning of file",
    "Record already exists", "Not enough memory", "Index corrupted", "Disk i/o error",
};

const std::array<bool, 8> error_is_fatal = {false, true, false, false, false, true, true, true};

bool status_showing = false;
int resume_col = 0;
int resume_row = 0;

namespace {

constexpr char kBell = 7;
constexpr int kCursorUp = 200;
constexpr int kCursorForward = 205;

void emit(int c) {
  const char byte = static_cast<char>(c);
  host_out(&byte, 1);
}

}  // namespace

void move_cursor(int x, int y) {
  host_printf("\033[%02d;%02dH", y + 1, x + 1);
  host_flush();
}

void put_char(int c) {
  if (c == kCursorUp) {
    host_out("\033[A", 3);
  } else if (c == kCursorForward) {
    host_out("\033[C", 3);
  } else {
    emit(c);
  }
  host_flush();
}

void clear_screen() {
  host_out("\033[2J", 4);
  host_flush();
}

void clear_status() {
  if (!status_showing) return;
  move_cursor(0, kStatusRow);
  for (int i = 0; i < kStatusWidth; ++i) put_char(' ');
  status_showing = false;
  move_cursor(resume_col, resume_row);
}

void show_status(const char* text) {
  clear_status();
  move_cursor(0, kStatusRow);
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    put_char(byte >= 32 && byte <= 126 ? byte : '.');
  }
  move_cursor(resume_col, resume_row);
  status_showing = true;
}

void show_alert(const char* text) {
  put_char(kBell);
  show_status(text);
}

void report_error() {
  const int code = errno;
  if (code < NOT_FOUND || code > DISK_ERROR) {
    show_alert("Unknown error");
    return;
  }
  const auto i = static_cast<std::size_t>(code - 1);
  show_alert(error_messages[i]);
  if (error_is_fatal[i]) host_exit(1);
}

void report_fatal(ErrorCode code) {
  errno = code;
  report_error();
  host_exit(1);  // every code passed here is fatal; this only states it
}

std::int16_t read_key() {
  const int c = host_getch();
  if (c != 0) return static_cast<std::int16_t>(c);
  return static_cast<std::int16_t>(128 + host_getch());
}

}  // namespace logbook
