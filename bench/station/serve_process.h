// `logbook serve` as logbook-station-bench runs it: started in the background in the
// current folder (the log's), its standard output in the file kServeOutput there, and
// stopped as a service manager stops it (SIGTERM).
#ifndef LOGBOOK_BENCH_STATION_SERVE_PROCESS_H_
#define LOGBOOK_BENCH_STATION_SERVE_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace logbook::bench {

inline constexpr const char* kServeOutput = "serve.out";

// True when `logbook serve --help` of program names --udp.
[[nodiscard]] bool serve_takes_udp(const std::string& program);

// Starts program with arguments ("serve", ...) and waits until it says it holds the log.
// Its pid, or -1 when it ended first or said nothing within a minute.
[[nodiscard]] pid_t start_owner(const std::string& program,
                                const std::vector<std::string>& arguments);

// Stops the serve of pid with SIGTERM. True when it ended with status 0 after saying
// that the log is closed.
[[nodiscard]] bool stop_owner(pid_t pid);

// What serve has written on its standard output so far.
[[nodiscard]] std::string serve_output();

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_STATION_SERVE_PROCESS_H_
