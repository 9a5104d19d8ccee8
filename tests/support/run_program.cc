/*
 * Runs a child with its three standard streams tied to the test, feeds and drains them from one
 * poll loop, and reaps it. The order in run_program matters: the argument and environment arrays
 * are built before fork, the parent drops the child's ends right after it, and only then does pump
 * start, since an output ends only when nobody holds its write end. SIGPIPE stays ignored from
 * before the fork until the child is reaped.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace logbook::testing {
namespace {

// -1 marks an end that is closed or was never opened. close_fd puts it back, so closing the same
// end twice does nothing the second time.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

// Close-on-exec drops the original ends at exec, while the copies dup2 makes on 0, 1 and 2 stay
// open. Without it the child would hold the write end of its own input and never see it end.
Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

// A pseudo-terminal as a pipe: the child writes to the terminal's end, the test reads
// the other. Raw mode keeps every byte as written.
Pipe make_terminal() {
  // Output processing stays off in this mode; otherwise a line feed would arrive as carriage
  // return plus line feed.
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave, F_SETFD, FD_CLOEXEC) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  return {master, slave};
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The test's environment with the run's variables replacing any of the same name.
std::vector<std::string> child_environment(const ProgramRun& run) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : run.env) {
      // The "=" belongs to the comparison: a run variable HOME replaces HOME=/root but leaves
      // HOMEPAGE=x alone.
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : run.env) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into the strings' own buffers, so the vector must outlive the result and stay
// unchanged. The closing nullptr ends the list for execve.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

constexpr uid_t kUnprivilegedId = 65534;

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const ProgramRun& run, Pipe& in, Pipe& out, Pipe& err,
                             char* const* argv, char* const* envp) {
  // Groups go first and the user last: after setuid the process would lack the right to change the
  // other two. A test that is not the superuser skips this and the child keeps the test's user.
  if (run.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
       setuid(kUnprivilegedId) != 0)) {
    _exit(127);
  }
  // The folder changes before the exec, so a relative run.path is looked up from run.dir.
  if (dup2(in.read_end, 0) < 0 || dup2(out.write_end, 1) < 0 || dup2(err.write_end, 2) < 0 ||
      chdir(run.dir.c_str()) != 0) {
    _exit(127);
  }
  execve(run.path.c_str(), argv, envp);
  // Reached only when execve fails. _exit skips the exit handlers and buffered output that fork
  // copied from the test.
  _exit(127);
}

// Moves input into the child and its two outputs into result until both outputs end.
void pump(const ProgramRun& run, pid_t pid, Pipe& in, Pipe& out, Pipe& err, ProgramResult& result) {
  // One deadline covers the whole run; output from the child does not extend it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  std::size_t sent = 0;
  bool signalled = false;
  if (run.input.empty()) close_fd(in.write_end);
  // The loop waits for the outputs to end, not for the child: a grandchild that inherited one
  // keeps it going until it closes that output or time runs out.
  while (out.read_end >= 0 || err.read_end >= 0) {
    // poll passes over negative descriptors and leaves their revents at 0, so closed ends can stay
    // in the array.
    pollfd fds[3] = {
        {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts too: read then hands over what is left, and afterwards returns 0 or, on a
      // terminal, an error, which closes the end.
      if (fds[i].revents == 0) continue;
      int& fd = i == 0 ? out.read_end : err.read_end;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close_fd(fd);
      }
    }
    // The whole collected text is searched, so a marker split over two reads is still found.
    if (run.signal != 0 && !signalled &&
        result.err.find(run.signal_when_err_shows) != std::string::npos) {
      kill(pid, run.signal);
      signalled = true;
    }
    if (fds[2].revents != 0) {
      const ssize_t put = write(in.write_end, run.input.data() + sent, run.input.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // Closing after the last byte gives the child its end of input. A write error, such as from
      // a child that closed its input, just ends the feeding.
      if ((put < 0 && errno != EINTR) || sent == run.input.size()) close_fd(in.write_end);
    }
  }
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
  std::vector<std::string> arg_strings = {run.path};
  arg_strings.insert(arg_strings.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env_strings = child_environment(run);
  const std::vector<char*> argv = pointers_to(arg_strings);
  const std::vector<char*> envp = pointers_to(env_strings);

  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = run.stderr_terminal ? make_terminal() : make_pipe();
  // A child that stops reading its input must not kill the test with SIGPIPE.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(run, in, out, err, argv.data(), envp.data());

  // If the test kept these write ends, read would never return 0 and pump would run until the
  // timeout.
  close_fd(in.read_end);
  close_fd(out.write_end);
  close_fd(err.write_end);
  ProgramResult result;
  pump(run, pid, in, out, err, result);
  // After a timeout pump leaves ends open; those it has closed are passed over here.
  close_fd(in.write_end);
  close_fd(out.read_end);
  close_fd(err.read_end);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string unprivileged_copy(const std::string& folder, const std::string& program) {
  const std::filesystem::path copy =
      std::filesystem::path(folder) / std::filesystem::path(program).filename();
  // copy_file throws when the target exists, so the same program can be copied into a folder only
  // once.
  std::filesystem::copy_file(program, copy);
  // The folder needs it as well as the copy: one made by mkdtemp has mode 0700, which keeps other
  // users out.
  if (chmod(folder.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot open " + copy.string() + " to every user");
  }
  return copy.string();
}

}  // namespace logbook::testing
