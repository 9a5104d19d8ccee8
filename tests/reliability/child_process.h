// Forked children for the reliability suites: a function runs in a copy of the test
// process, its standard output and standard error (fatal reports, sanitizer reports)
// come back as bytes, and the way it ended is told apart: an exit status, a signal,
// or a hang that the child's alarm ended.
#ifndef LOGBOOK_TESTS_RELIABILITY_CHILD_PROCESS_H_
#define LOGBOOK_TESTS_RELIABILITY_CHILD_PROCESS_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace logbook::testing {

struct ChildEnd {
  int exit_status = -1;  // the status passed to exit, or -1 when a signal ended it
  int signal = 0;        // the signal that ended it (SIGALRM: it hung), or 0
  std::string out;       // standard output and standard error, interleaved
};

// A started child whose output has not been collected yet.
struct Child {
  pid_t pid = -1;
  int out_fd = -1;
};

// Starts body() in a child; the child ends with body's result as its exit status, or
// is ended by SIGALRM after timeout_seconds.
template <typename Body>
Child start_child(Body body, unsigned timeout_seconds = 60) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    alarm(timeout_seconds);
    const int status = body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's output to its end and waits for it.
inline ChildEnd finish_child(Child child) {
  ChildEnd end;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(child.out_fd, chunk, sizeof chunk);
    if (got > 0) {
      end.out.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(child.out_fd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

template <typename Body>
ChildEnd run_child(Body body, unsigned timeout_seconds = 60) {
  return finish_child(start_child(body, timeout_seconds));
}

// "exit 1", "signal 14" and the output, for failure messages.
inline std::string describe(const ChildEnd& end) {
  std::string text = end.signal != 0 ? "signal " + std::to_string(end.signal)
                                     : "exit " + std::to_string(end.exit_status);
  return text + ", output: " + end.out;
}

// A pipe between a test and its children: one byte at a time.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_read() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  // One byte, or -1 at end of input.
  int get() const {
    char c = 0;
    return read(read_end, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }
  void put(char c) const {
    if (write(write_end, &c, 1) != 1) throw std::runtime_error("pipe write failed");
  }
};

// True when out holds message on the status line (row 25, column 1).
inline bool shows_on_status_line(const std::string& out, const std::string& message) {
  return out.find("\033[25;01H" + message) != std::string::npos;
}

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_RELIABILITY_CHILD_PROCESS_H_
