// Waiting for the files another `logbook` command holds.
#include "tools/logbook/wait.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "tools/logbook/holder.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstPause = std::chrono::milliseconds(4);
constexpr auto kLongestPause = std::chrono::milliseconds(100);
// The cap also keeps the cast to clock ticks in range: in nanoseconds 1e6 s is 1e15, well within
// 64 bits.
constexpr double kLongestWait = 1e6;  // seconds; a longer wait is this long

double wait_limit = kDefaultWaitSeconds;
bool log_open = false;
bool log_served = false;

}  // namespace

void set_wait_limit(double seconds) {
  wait_limit = seconds;
}

bool keep_trying(const std::function<bool()>& attempt) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         std::min(std::max(0.0, wait_limit), kLongestWait)));
  // Commands started together must not try again in step: each pause is drawn from
  // half to all of the pause due.
  std::minstd_rand jitter(static_cast<unsigned>(getpid()));
  auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPause);
  for (;;) {
    // The attempt comes before the checks, so a wait of 0 still gives one try, and a stop that
    // arrives during a pause is acted on only after one more try.
    if (attempt()) return true;
    const auto now = Clock::now();
    if (now >= deadline || stop_requested()) return false;
    std::uniform_int_distribution<Clock::rep> draw(pause.count() / 2, pause.count());
    // The pauses due are 4, 8, 16, 32, 64 and then 100 ms; the first draw is thus 2 to 4 ms.
    // Cutting the last one to the time left gives a final try at the deadline.
    std::this_thread::sleep_for(std::min(Clock::duration(draw(jitter)), deadline - now));
    pause = std::min(pause * 2, std::chrono::duration_cast<Clock::duration>(kLongestPause));
  }
}

int open_waiting(const FileNo* files, LogAccess access) {
  set_open_answers_busy(true);
  int rc = -1;
  int reason = 0;
  // An error other than EBUSY ends the tries too, so the outcome is in rc and not in keep_trying's
  // result. errno is copied at once, since the clock and the sleep may change it.
  keep_trying([&] {
    rc = access == LogAccess::read ? open_database_readonly("", files) : open_database("", files);
    reason = errno;
    return rc == 0 || reason != EBUSY;
  });
  errno = reason;
  return rc;
}

bool open_log_waiting(LogAccess access) {
  if (log_served) return true;
  if (log_open) {
    std::fputs("logbook: the log is open already\n", stderr);
    return false;
  }
  const FileNo files[] = {0, -1};
  if (open_waiting(files, access) != 0) {
    if (stop_requested()) {
      std::fputs("logbook: stopped by a signal while waiting for the log\n", stderr);
      return false;
    }
    const std::string holder = holder_note();
    // Only a writer claims the holder record, so a held log without a holder's note may be held by
    // readers.
    if (holder.empty() && access == LogAccess::write && log_read_elsewhere()) {
      std::fputs("logbook: LOGBOOK is being read by another program\n", stderr);
    } else {
      std::fprintf(stderr, "logbook: LOGBOOK is open in another program%s\n", holder.c_str());
    }
    return false;
  }
  log_open = true;
  if (access == LogAccess::write) claim_holder();
  return true;
}

void close_log() {
  if (log_served) {
    if (flush_database() != 0) report_error();
    return;
  }
  // The record goes while the log is still held, so that this removal comes before the next
  // writer's claim.
  release_holder();
  close_database();
  log_open = false;
}

}  // namespace logbook

namespace logbook {

// Nothing here clears log_served again: it holds for the rest of the process.
void serve_held_log() {
  log_served = true;
  log_open = true;
}

bool serving_held_log() {
  return log_served;
}

}  // namespace logbook
