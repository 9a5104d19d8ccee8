// How the `logbook` commands show the engine's reports: one line on standard error
// in place of the engine's status line, so that nothing of a report reaches standard
// output, where the commands write for people and scripts.
#ifndef LOGBOOK_TOOLS_LOGBOOK_REPORT_HANDLER_H_
#define LOGBOOK_TOOLS_LOGBOOK_REPORT_HANDLER_H_

#include <string>

#include <logbook/logbook.h>

namespace logbook {

// "logbook: FILE: MESSAGE (ADVICE)\n", without "FILE: " when the report names no file
// and without the parentheses when its state carries no advice. Two states have words
// of their own: a missing log is "logbook: no log here; `logbook init` makes one\n",
// and a file a running program holds "logbook: FILE is open in another program (pid
// 4711, logbook screen)\n" (without the parentheses when the holder is not known).
std::string report_line(const EngineReport& report);

// Hands every later engine report to a handler that writes report_line to standard
// error (after flushing standard output). A fatal report still ends the process with
// status 1 once the line is written.
void install_report_handler();

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_REPORT_HANDLER_H_
