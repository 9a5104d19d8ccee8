/*
 * Runs a rigctld child process on a loopback port for tests, and offers a listener that never
 * answers. RigDaemon picks a port, forks the daemon and returns from start only once a connection
 * succeeds; stop ends and reaps the child. A pid_ of -1 means there is no child to stop. Setup
 * that fails is thrown as a runtime_error.
 */
#include "support/rig_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace logbook::testing {
namespace {

// An empty entry in PATH means the current directory, so ":/usr/bin" tries ./program first.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(program + " is not on PATH; install libhamlib-utils (make test does)");
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A probe that connects and hangs up at once. If no socket could be made, connect fails on the bad
// descriptor and the answer is false.
bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

// A loopback socket bound to a port the system picks, and that port.
int bound_socket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no loopback port to bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int free_port() {
  int port = 0;
  // The socket is closed before the port is handed out, since the daemon has to bind that port
  // itself.
  close(bound_socket(port));
  return port;
}

RigDaemon::RigDaemon() : port_(free_port()) {
  start();
}

RigDaemon::~RigDaemon() {
  stop();
}

std::string RigDaemon::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void RigDaemon::start() {
  // Looked up before the fork, so that a missing program throws in the test process and not in its
  // forked copy.
  const std::string program = on_path("rigctld");
  const std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execl(program.c_str(), "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test process; the loop below then sees the child end.
    _exit(127);
  }
  // 500 tries with 10 ms between them make the 5 s of the message below.
  for (int tries = 0; tries < 500; ++tries) {
    if (accepts(port_)) return;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. Its pid here means it has ended and is
    // already reaped, so pid_ is cleared to keep stop from signalling a number the system may
    // reuse.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("rigctld ended at its start on port " + port);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // When the constructor throws, the destructor does not run, so the child must be ended here or
  // it would outlive the test.
  stop();
  throw std::runtime_error("rigctld took no connection on port " + port + " within 5 s");
}

void RigDaemon::stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // A signal can interrupt the wait, which is then repeated so that the child does not stay a
  // zombie.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// Goes through a separate rigctl client, as another program would, and returns after that client
// has exited.
void RigDaemon::tune(const std::string& hz, const std::string& mode,
                     const std::string& passband) const {
  ProgramRun run;
  run.path = on_path("rigctl");
  run.args = {"-m", "2", "-r", address(), "F", hz, "M", mode, passband};
  run.timeout_seconds = 10;
  const ProgramResult result = run_program(run);
  if (result.exit_status != 0) throw std::runtime_error("rigctl failed: " + result.err);
}

SilentListener::SilentListener() {
  fd_ = bound_socket(port_);
  // Nothing calls accept: the system completes connections into the backlog, so a client connects
  // and then waits for a reply that does not come.
  if (listen(fd_, 8) != 0) throw std::runtime_error("listen failed");
}

SilentListener::~SilentListener() {
  close(fd_);
}

std::string SilentListener::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace logbook::testing
