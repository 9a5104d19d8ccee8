#include "console/console.h"

#include <cerrno>

#include "platform/fatal.h"
#include "platform/host.h"

namespace logbook {

const std::array<const char*, 8> error_messages = {
    "Record not found",      "No prior record",   "End of file",     "Beginning of file",
    "Record already exists", "Not enough memory", "Index corrupted", "Disk i/o error",
};

const std::array<bool, 8> error_is_fatal = {false, true, false, false, false, true, true, true};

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

namespace {

ReportHandler report_handler = nullptr;
void (*fatal_cleanup)() = nullptr;
bool fatal_started = false;

// Delivers one report: to the handler, or as the engine's own output. A fatal code
// first lets the record layer close what it safely can, then ends the process.
void deliver(int code, const char* file, FileState state, bool name_line) {
  const bool known = code >= NOT_FOUND && code <= DISK_ERROR;
  const auto i = static_cast<std::size_t>(known ? code - 1 : 0);
  const bool fatal = known && error_is_fatal[i];
  if (fatal && !fatal_started) {
    fatal_started = true;
    if (fatal_cleanup != nullptr) fatal_cleanup();
  }
  const char* message = known ? error_messages[i] : "Unknown error";
  if (report_handler != nullptr) {
    const EngineReport report{static_cast<ErrorCode>(code), message, file, state};
    if (!fatal) {
      report_handler(report);
    } else {
      // The engine cannot go on after a fatal report: a handler that throws ends the
      // process as one that returns does.
      try {
        report_handler(report);
      } catch (...) {
        host_exit(1);
      }
    }
  } else {
    if (file != nullptr && state != FileState::Unknown) {
      host_flush();
      const char* kind = state == FileState::NotRegular ? host_file_kind(file) : nullptr;
      host_eprintf("%s: %s%s%s\n", file, kind != nullptr ? kind : "", kind != nullptr ? ", " : "",
                   file_state_advice(state));
    }
    if (file != nullptr && name_line) {
      host_printf("\n%s", file);
      host_flush();
    }
    show_alert(message);
  }
  if (fatal) host_exit(1);
}

}  // namespace

void report_error() {
  deliver(errno, nullptr, FileState::Unknown, false);
}

void report_fatal(ErrorCode code, const char* file) {
  errno = code;
  deliver(code, file, FileState::Unknown, false);
  host_exit(1);  // every code passed here is fatal; this only states it
}

void report_refused_file(ErrorCode code, const char* name, FileState state) {
  errno = code;
  deliver(code, name, state, true);
  host_exit(1);
}

void set_report_handler(ReportHandler handler) {
  report_handler = handler;
}

void set_fatal_cleanup(void (*cleanup)()) {
  fatal_cleanup = cleanup;
}

bool fatal_report_under_way() {
  return fatal_started;
}

const char* file_state_advice(FileState state) {
  switch (state) {
    case FileState::Unknown:
      return "";
    case FileState::OpenElsewhere:
      return "open in another program; close the log there first";
    case FileState::LeftOpen:
      return "left open by a program that ended without closing it; run `logbook repair`";
    case FileState::LocksRefused:
      return "the file system refuses file locks; keep the log on a local disk";
    case FileState::Damaged:
      return "damaged; run `logbook check`, then `logbook repair`";
    case FileState::MissingLog:
      return "does not exist; `mklogbook` makes an empty log";
    case FileState::MissingFile:
      return "does not exist; `logbook init` makes the missing files";
    case FileState::MissingIndex:
      return "does not exist; `logbook repair` makes it from the data file";
    case FileState::NotRegular:
      return "not a regular file; move it out of the log's folder and put the log's own file "
             "there";
  }
  return "";
}

const char* file_kind_of(const char* path) {
  return host_file_kind(path);
}

namespace {

// The key whose first step host_getch gave as c: c itself, or for an extended key
// (c is 0) 128 + the scan code of the second step.
std::int16_t key_from(int c) {
  return static_cast<std::int16_t>(c != 0 ? c : 128 + host_getch());
}

}  // namespace

// read_key passes the host's end of input on as it stands.
static_assert(kEndOfInput == kHostEndOfInput && kNoKey == kHostNoKey);

std::int16_t read_key() {
  return key_from(host_getch());
}

std::int16_t read_key_wait(int milliseconds) {
  const int c = host_getch_wait(milliseconds);
  if (c == kHostNoKey) return kNoKey;
  if (c == kHostEndOfInput) return kEndOfInput;
  return key_from(c);
}

HeldTerminal::HeldTerminal() : held_(host_hold_terminal()) {
  host_catch_signals();
}

HeldTerminal::~HeldTerminal() {
  host_release_signals();
  host_release_terminal();
}

int take_signal() {
  return host_take_signal();
}

bool terminal_size(int& columns, int& rows) {
  return host_terminal_size(columns, rows);
}

}  // namespace logbook
