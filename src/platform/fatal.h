// The engine's one way to end on a fatal error. Every layer may call it, the host
// layer's scratch blocks included; the console (src/console) defines it, since the
// report is its status line or the program's report handler.
#ifndef LOGBOOK_PLATFORM_FATAL_H_
#define LOGBOOK_PLATFORM_FATAL_H_

#include <logbook/logbook.h>

namespace logbook {

// Sets errno to code and reports it, naming file (or nullptr) to a report handler,
// after letting the record layer close what it safely can. Only for the fatal codes
// (NO_CURRENT, NO_MEMORY, INDEX_CORRUPT, DISK_ERROR): never returns; the process ends
// with exit status 1.
[[noreturn]] void report_fatal(ErrorCode code, const char* file = nullptr);

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_FATAL_H_
