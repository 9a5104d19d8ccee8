/*
 * Starts a child and returns while it runs, gathering its output through two pipes into out_ and
 * err_. The waiting methods all go through pump, which reads at most one chunk from each pipe and
 * says whether either is still open; each caller keeps its own deadline around it. The child can
 * block on a full pipe between such calls. Once wait_exit has reaped the child, reaped_ and
 * status_ hold the result, and later calls return it again.
 */
#include "support/running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace logbook::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever". Less than a millisecond
// left counts as none.
int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Overlapping matches count: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& of) {
  std::size_t n = 0;
  for (std::size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
  return n;
}

}  // namespace

RunningProgram::RunningProgram(const ProgramRun& run) {
  std::vector<std::string> args = {run.path};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // rfind from position 0 can match only at the start of the entry.
    for (const auto& [name, value] : run.env) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : run.env) env.push_back(name + "=" + value);
  // These point into args and env, and are built before fork so that the child need not allocate
  // memory.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDONLY);
    // A failure here or in execve does not reach the test as an exception: the child ends with
    // status 127, which wait_exit returns.
    if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(run.dir.c_str()) != 0) {
      _exit(127);
    }
    execve(run.path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the test held these write ends, pump would never see the outputs end.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

// The signal goes out only before the reap; after it, the system may give the same number to
// another process.
RunningProgram::~RunningProgram() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    static_cast<void>(wait_exit());
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool RunningProgram::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  // With both pipes gone, poll would only sleep for the timeout.
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout and an interrupted poll both skip the loop and return true, so true does not mean
  // that anything was read.
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  for (int i = 0; i < 2 && ready > 0; ++i) {
    if (fds[i].revents == 0) continue;
    int& fd = i == 0 ? out_fd_ : err_fd_;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      (i == 0 ? out_ : err_).append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fd);
      fd = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool RunningProgram::wait_for_out(const std::string& text, int count, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Output collected by earlier calls counts too, so the text may be found without reading.
  while (occurrences(out_, text) < static_cast<std::size_t>(count)) {
    const int left = ms_left(deadline);
    if (left == 0 || !pump(left)) return occurrences(out_, text) >= static_cast<std::size_t>(count);
  }
  return true;
}

std::string RunningProgram::line_starting(const std::string& start, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (std::size_t at = 0; at < out_.size();) {
      const std::size_t end = out_.find('\n', at);
      // A last line without its line feed is not returned yet; the scan starts over after the next
      // read.
      if (end == std::string::npos) break;
      // The length test keeps a start that contains a line feed from matching across two lines.
      if (out_.compare(at, start.size(), start) == 0 && end - at >= start.size()) {
        return out_.substr(at, end - at);
      }
      at = end + 1;
    }
    const int left = ms_left(deadline);
    if (left == 0 || !pump(left)) return "";
  }
}

// Checks for the end without blocking and reads in between, because a child stuck on a full pipe
// would never exit.
int RunningProgram::wait_exit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reaped_) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (got < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    const int left = ms_left(deadline);
    if (left == 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      status_ = -1;
      break;
    }
    // Short slices let an exit be noticed soon even when another process holds the pipes open.
    if (!pump(std::min(left, 50))) {
      // Both outputs ended: the program is ending; wait for it in short steps.
      usleep(10000);
    }
  }
  // What the program wrote before it ended is in the pipes still.
  for (std::size_t had = std::string::npos; had != out_.size() + err_.size();) {
    had = out_.size() + err_.size();
    if (!pump(100)) break;
  }
  return status_;
}

void RunningProgram::signal(int number) const {
  kill(pid_, number);
}

}  // namespace logbook::testing
