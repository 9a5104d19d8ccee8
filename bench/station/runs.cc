/*
 * Starts child processes with posix_spawn and turns their ends into times and statuses. A batch
 * run in sequence waits for each child in turn, while a batch run at once has a separate thread
 * collect exits as the caller goes on spawning. That thread reaps whatever child ends, so exits of
 * background processes are set aside in strays, where wait_for looks before it asks the kernel.
 */
#include "runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace logbook::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Children that ended while a batch's waiter was looking for its own (a background
// process that died), kept for wait_for.
std::mutex strays_lock;
std::map<pid_t, int> strays;

// An exit with 3 gives 3, and a run ended by SIGTERM (15) gives 143.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-station-bench: %s\n", what.c_str());
  std::exit(1);
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const char* out,
            int out_flags) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, out_flags, 0600);
  // Batch runs pass exactly O_WRONLY and lose their standard error too; start_background adds
  // O_CREAT and O_APPEND, so its child keeps the caller's standard error.
  if (out_flags == O_WRONLY) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns its error number, with 0 for success, and takes program as a path without
  // searching PATH.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::vector<Timed> run_batch(const std::string& program,
                             const std::vector<std::vector<std::string>>& arguments, bool at_once) {
  std::vector<Timed> timed(arguments.size());
  if (!at_once) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const Clock::time_point start = Clock::now();
      const pid_t pid = spawn(program, arguments[i], "/dev/null", O_WRONLY);
      if (pid < 0) fail("cannot start " + program);
      timed[i].status = wait_for(pid);
      timed[i].ms = ms_between(start, Clock::now());
    }
    return timed;
  }

  // The waiter polls without blocking, so that it never sleeps in waitpid on a
  // background child once the batch is done; a pause of 20 us between looks keeps the
  // error of an exit time far below the times measured.
  std::mutex lock;
  std::map<pid_t, std::size_t> index;  // pid -> entry, filled as they are spawned
  // Kept by pid apart from index because a child can end before the spawning loop has entered its
  // pid there; the two are matched after the join.
  std::map<pid_t, std::pair<Clock::time_point, int>> ended;
  std::atomic<bool> all_spawned = false;
  std::thread waiter([&] {
    for (;;) {
      int wait_status = 0;
      const pid_t pid = waitpid(-1, &wait_status, WNOHANG);
      // Read before taking the lock, so that waiting for the spawning loop is not added to the
      // child's time.
      const Clock::time_point now = Clock::now();
      {
        const std::lock_guard<std::mutex> guard(lock);
        if (pid > 0) ended[pid] = {now, status_of(wait_status)};
        const auto seen = [&](const auto& entry) { return ended.contains(entry.first); };
        // Without all_spawned the waiter could leave early: if the first of 100 children ended
        // before the second was entered, every pid in index would already be seen. An empty batch
        // passes at once, as all_of holds for an empty range.
        if (all_spawned && std::all_of(index.begin(), index.end(), seen)) return;
      }
      // The pause comes only when nothing was reaped, so children that ended together are
      // collected back to back.
      if (pid <= 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  std::vector<Clock::time_point> starts(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    starts[i] = Clock::now();
    const pid_t pid = spawn(program, arguments[i], "/dev/null", O_WRONLY);
    if (pid < 0) fail("cannot start " + program);
    std::lock_guard<std::mutex> guard(lock);
    index[pid] = i;
  }
  all_spawned = true;
  waiter.join();
  // The waiter has been joined, so ended and index need no lock here.
  for (const auto& [pid, end] : ended) {
    const auto entry = index.find(pid);
    if (entry == index.end()) {
      std::lock_guard<std::mutex> guard(strays_lock);
      // A child can be reaped only once, so its status must be kept here for a later wait_for.
      strays[pid] = end.second;
      continue;
    }
    timed[entry->second].ms = ms_between(starts[entry->second], end.first);
    timed[entry->second].status = end.second;
  }
  return timed;
}

pid_t start_background(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& out) {
  return spawn(program, arguments, out.c_str(), O_WRONLY | O_CREAT | O_APPEND);
}

int wait_for(pid_t pid) {
  {
    std::lock_guard<std::mutex> guard(strays_lock);
    const auto stray = strays.find(pid);
    if (stray != strays.end()) return stray->second;
  }
  int wait_status = 0;
  // A signal may interrupt the wait, which is then taken up again; other errors, such as no such
  // child, give -1.
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status_of(wait_status);
}

Spread spread_of(std::vector<double> times) {
  Spread s;
  if (times.empty()) return s;
  std::sort(times.begin(), times.end());
  const auto at = [&times](double q) {
    // Rounds to the nearest position in the sorted times: of 5, the median is index 2 (2.5 cut
    // down) and p90 index 4 (4.1 cut down). Of 100, p99 is index 98.
    return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1) + 0.5)];
  };
  s.median = at(0.5);
  s.p90 = at(0.9);
  s.p99 = at(0.99);
  s.max = times.back();
  return s;
}

}  // namespace logbook::bench
