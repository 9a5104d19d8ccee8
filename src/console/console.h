// Console and error reporting: ANSI console primitives, the status line on row 24
// (the 25th line) and the one way engine errors are reported.
//
// Invariants
//  (1) Every operation flushes standard output before it returns.
//  (2) status_showing is true exactly while a message stands on the status line.
//  (3) The status-line operations leave the cursor at (resume_col, resume_row).
// Single-threaded.
#ifndef LOGBOOK_CONSOLE_CONSOLE_H_
#define LOGBOOK_CONSOLE_CONSOLE_H_

#include <array>

#include <logbook/logbook.h>

namespace logbook {

// The message and fatality of codes 1 to 8, at index code - 1.
extern const std::array<const char*, 8> error_messages;
extern const std::array<bool, 8> error_is_fatal;

extern bool status_showing;
extern int resume_col;
extern int resume_row;

constexpr int kStatusRow = 24;
constexpr int kStatusWidth = 50;

// Sets errno to code and reports it, naming file (or nullptr) to a report handler.
// Only for the fatal codes: never returns.
[[noreturn]] void report_fatal(ErrorCode code, const char* file = nullptr);
// Reports a file that cannot be opened: without a handler, a line "NAME: ADVICE" on
// standard error when state is known, "\nNAME" on standard output, then the code's
// message as report_error shows it. Only for the fatal codes: never returns.
[[noreturn]] void report_refused_file(ErrorCode code, const char* name, FileState state);

// The engine's last step before a fatal report ends the process: the record layer
// closes here what it can close without losing anything. It must report nothing.
void set_fatal_cleanup(void (*cleanup)());
// True from the start of a fatal report until the process ends.
bool fatal_report_under_way();

}  // namespace logbook

#endif  // LOGBOOK_CONSOLE_CONSOLE_H_
