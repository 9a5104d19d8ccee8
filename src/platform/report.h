// What the record layer needs of the engine's report path (report.cc) beyond
// report_fatal (fatal.h): the report of a file that cannot be opened, and the step
// through which it closes what it can before a fatal report ends the process.
//
// Invariants
//  (1) A fatal report runs the cleanup step at most once, before anything is shown.
//  (2) Every report goes to the report handler when one is set, else to the status line
//      (a file's line on standard error first, when the engine knows why it failed).
// Single-threaded.
#ifndef LOGBOOK_PLATFORM_REPORT_H_
#define LOGBOOK_PLATFORM_REPORT_H_

#include <logbook/logbook.h>

namespace logbook {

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

#endif  // LOGBOOK_PLATFORM_REPORT_H_
