/*
 * Runs a child in the background with its outputs going to two files, and polls the first of them
 * until it holds a line feed. Every wait for the child's end goes through reaped, which sets
 * ended_ and exit_status_ once; the destructor and stop check ended_ first, so no signal is sent
 * to a process already reaped. The files are read afresh on each request and live as long as the
 * object.
 */
#include "support/serve_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace logbook::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The pause between two looks, both for the first line and for the end.
constexpr auto kPollPause = std::chrono::milliseconds(5);

// A file that the child has not created yet reads as empty, so the constructor can poll at once.
std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ServeProcess::ServeProcess(const ServeRun& run) {
  std::vector<std::string> args = {run.path};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : run.env) replaced |= entry.starts_with(name + "=");
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : run.env) env.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string out_path = outputs_.file("out");
  const std::string err_path = outputs_.file("err");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    sigset_t none;
    // exec keeps the signal mask and ignored signals, so without these steps a test that ignores
    // SIGPIPE would hand that on to the child.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(run.dir.c_str()) != 0) {
      _exit(127);
    }
    // The folder has changed by now, so a relative path is looked up from run.dir.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(run.listen_timeout_ms);
  // An early end and a timeout both leave listening_ false without an exception, and after a
  // timeout the child keeps running. A test has to ask listening().
  while (Clock::now() < deadline && !reaped(0)) {
    if (out().find('\n') != std::string::npos) {
      listening_ = true;
      return;
    }
    std::this_thread::sleep_for(kPollPause);
  }
}

// The body runs before outputs_ is destroyed, so the child is gone before its files are removed.
ServeProcess::~ServeProcess() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    static_cast<void>(reaped(-1));
  }
}

// A negative timeout blocks until the child ends, 0 looks once, and a positive one polls until the
// deadline.
bool ServeProcess::reaped(int timeout_ms) {
  if (ended_) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, timeout_ms < 0 ? 0 : WNOHANG);
    if (got == pid_) {
      ended_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (got < 0 && errno != EINTR) return false;
    if (timeout_ms >= 0 && Clock::now() >= deadline) return false;
    if (got == 0) std::this_thread::sleep_for(kPollPause);
  }
}

// When the child has already ended, no signal is sent and the stored status comes back.
int ServeProcess::stop(int signal, int timeout_ms) {
  if (!ended_) {
    kill(pid_, signal);
    if (!reaped(timeout_ms)) {
      kill(pid_, SIGKILL);
      static_cast<void>(reaped(-1));
      return -1;
    }
  }
  return exit_status_;
}

std::string ServeProcess::out() const {
  return text_of(outputs_.file("out"));
}

std::string ServeProcess::err() const {
  return text_of(outputs_.file("err"));
}

}  // namespace logbook::testing
