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

// Sets errno to code and reports it. Only for the fatal codes: never returns.
[[noreturn]] void report_fatal(ErrorCode code);

}  // namespace logbook

#endif  // LOGBOOK_CONSOLE_CONSOLE_H_
