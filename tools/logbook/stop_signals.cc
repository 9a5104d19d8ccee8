/*
 * Turns a stopping signal into a flag and a byte in a pipe, so that work ends at a point of its
 * own choosing, and remembers the first failed write to standard output. The outermost StopSignals
 * installs the handler; loops then ask stop_requested or poll the descriptor from stop_wake_fd. On
 * the output side write_out keeps an errno, which finish_output, called last, turns into the exit
 * status.
 */
#include "tools/logbook/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/logbook/exit_codes.h"

namespace logbook {
namespace {

constexpr std::array<int, 4> kStopping = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

volatile std::sig_atomic_t stop_seen = 0;
int first_output_error = 0;
int depth = 0;
std::array<struct sigaction, kStopping.size()> previous_stopping{};
struct sigaction previous_pipe {};

// A byte is written here for every stop recorded, so that a poll loop wakes for it.
int wake_pipe[2] = {-1, -1};

void record_stop(int) {
  stop_seen = 1;
  if (wake_pipe[1] >= 0) {
    // The handler may interrupt code that is about to read errno. The pipe does not block: when it
    // is full the byte is dropped, which loses nothing, since the pipe is readable already.
    const int saved_errno = errno;
    const char byte = 's';
    static_cast<void>(write(wake_pipe[1], &byte, 1));
    errno = saved_errno;
  }
}

struct sigaction stop_action() {
  struct sigaction action {};
  action.sa_handler = record_stop;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

StopSignals::StopSignals() {
  if (depth++ > 0) return;
  const struct sigaction action = stop_action();
  for (std::size_t i = 0; i < kStopping.size(); ++i) {
    sigaction(kStopping[i], &action, &previous_stopping[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe);
}

StopSignals::~StopSignals() {
  if (--depth > 0) return;
  sigaction(SIGPIPE, &previous_pipe, nullptr);
  for (std::size_t i = 0; i < kStopping.size(); ++i) {
    sigaction(kStopping[i], &previous_stopping[i], nullptr);
  }
}

int stop_wake_fd() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  // A stop that came before the pipe existed left no byte in it, so one is written now.
  if (stop_seen != 0) record_stop(0);
  return wake_pipe[0];
}

void restart_stop_signals() {
  // After a fork the pipe is shared: a byte from the child would wake the parent's poll.
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  stop_seen = 0;
  // The old actions are not saved here, as that would overwrite those the outermost StopSignals is
  // to put back.
  const struct sigaction action = stop_action();
  for (const int signal : kStopping) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool stop_requested() {
  return stop_seen != 0;
}

int say_stopped(long contacts, const char* note) {
  std::fprintf(stderr, "logbook: stopped by a signal after %ld contacts%s\n", contacts, note);
  return kExitFailed;
}

bool write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  // EIO stands in for an unset errno, because 0 means that no write has failed.
  if (first_output_error == 0) first_output_error = errno != 0 ? errno : EIO;
  return false;
}

int output_error() {
  return first_output_error;
}

bool output_closed(int error) {
  if (error == EPIPE) return true;
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

int finish_output(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // An earlier failed write counts even when this flush succeeds.
  const int error = first_output_error != 0 ? first_output_error : flushed ? 0 : errno;
  if (status != kExitOk || (flushed && first_output_error == 0)) return status;
  if (output_closed(error)) return kExitOutputClosed;
  std::fprintf(stderr, "logbook: standard output could not be written in full%s%s\n",
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return kExitFailed;
}

}  // namespace logbook
