// The real rigctld for tests: its dummy rig (`rigctld -m 1`) on a free loopback port,
// started by the test and stopped on every path, and `rigctl` to move it. Both come from
// Debian's libhamlib-utils and are looked up on PATH; a machine without them fails the
// test (the project's `make test` installs them). Also a listener that accepts
// connections and never answers, for the client's timeouts.
#ifndef LOGBOOK_TESTS_SUPPORT_RIG_DAEMON_H_
#define LOGBOOK_TESTS_SUPPORT_RIG_DAEMON_H_

#include <sys/types.h>

#include <string>

namespace logbook::testing {

// A loopback TCP port that no socket held a moment ago.
int free_port();

class RigDaemon {
 public:
  // Starts the dummy rig on a free port and waits until it takes connections; throws
  // std::runtime_error when it cannot.
  RigDaemon();
  // Stops it (SIGTERM, then waits for it).
  ~RigDaemon();
  RigDaemon(const RigDaemon&) = delete;
  RigDaemon& operator=(const RigDaemon&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string address() const;
  void stop();
  // Starts it again on the same port (after stop); throws as the constructor does.
  void start();
  // Sets the rig's frequency and mode through `rigctl -m 2` ("7074000", "USB", "2400");
  // throws std::runtime_error when rigctl fails.
  void tune(const std::string& hz, const std::string& mode, const std::string& passband) const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

// A loopback listener whose connections complete (the kernel's backlog takes them)
// but never see a byte.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string address() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_RIG_DAEMON_H_
