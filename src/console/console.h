// Console and error reporting beyond the public header: the message table, the report
// of a file that cannot be opened, and the hook through which the record layer closes
// what it can before a fatal report ends the process. The console also defines
// report_fatal (platform/fatal.h).
//
// Invariants
//  (1) Every console operation flushes standard output before it returns.
//  (2) A fatal report runs the cleanup hook at most once, before anything is shown.
// Single-threaded.
#ifndef LOGBOOK_CONSOLE_CONSOLE_H_
#define LOGBOOK_CONSOLE_CONSOLE_H_

#include <array>

#include <logbook/logbook.h>

namespace logbook {

// The message and fatality of codes 1 to 8, at index code - 1.
extern const std::array<const char*, 8> error_messages;
extern const std::array<bool, 8> error_is_fatal;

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
