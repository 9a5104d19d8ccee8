// Runs of a program measured from outside, for logbook-station-bench: many processes
// started at once (or one after the other), each timed from the moment it is spawned to
// the moment its exit is seen, its standard output and error sent to /dev/null.
//
// Invariants
//  (1) A time is taken on the steady clock: before posix_spawn, and when a thread that
//      does nothing but wait for children returns from waitpid with that child's pid, so
//      a child that ends while others are still being spawned is not charged for them.
//  (2) Every run is waited for before run_* returns; none is left behind.
// A batch's waiter takes every child of the process that ends while it runs; one that is
// not the batch's (a background serve that died) is kept for wait_for.
#ifndef LOGBOOK_BENCH_STATION_RUNS_H_
#define LOGBOOK_BENCH_STATION_RUNS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace logbook::bench {

struct Timed {
  double ms = 0;    // from spawn to exit seen
  int status = -1;  // the exit status, 128 + the signal for a run a signal ended
};

// Runs program once per entry of arguments (the arguments after the program's name),
// all at once when at_once is true, else each after the one before has ended. In the
// current folder, the environment passed on.
[[nodiscard]] std::vector<Timed> run_batch(const std::string& program,
                                           const std::vector<std::vector<std::string>>& arguments,
                                           bool at_once);

// Starts program with arguments in the background, its standard output appended to the
// file out (standard error passed on). The pid, or -1.
[[nodiscard]] pid_t start_background(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& out);

// Waits for pid to end; its exit status as in Timed.
[[nodiscard]] int wait_for(pid_t pid);

// The median, 90th and 99th percentile and largest of times, in ms.
struct Spread {
  double median = 0, p90 = 0, p99 = 0, max = 0;
};
[[nodiscard]] Spread spread_of(std::vector<double> times);

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_STATION_RUNS_H_
