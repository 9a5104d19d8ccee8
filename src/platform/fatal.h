// The engine's one way to end on a fatal error. Every layer may call it, the host
// layer's scratch blocks included; the host layer's report path (report.cc) defines it,
// as it defines the status line the report shows on.
#ifndef LOGBOOK_PLATFORM_FATAL_H_
#define LOGBOOK_PLATFORM_FATAL_H_

#include <logbook/logbook.h>

namespace logbook {

// Sets errno to code and reports it, naming file (or nullptr) to a report handler,
// after letting the record layer close what it safely can (set_fatal_cleanup in
// report.h). Only for the fatal codes (NO_CURRENT, NO_MEMORY, INDEX_CORRUPT,
// DISK_ERROR): never returns; the process ends with exit status 1.
[[noreturn]] void report_fatal(ErrorCode code, const char* file = nullptr);

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_FATAL_H_
