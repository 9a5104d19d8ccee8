// Helpers of the station's end-to-end suites: `logbook serve` and the screen run on a
// log with their UDP ports and rig given, datagrams sent to them over loopback, and the
// keys of a contact typed on the screen.
#ifndef LOGBOOK_TESTS_TOOL_STATION_H_
#define LOGBOOK_TESTS_TOOL_STATION_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/running_program.h"
#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {

inline constexpr int kStationRow = 23;  // the rig, the last UDP QSO, a UDP problem
inline constexpr int kMessageRow = 24;  // line 25
inline const std::string kPageUp = "\033[5~";

inline sockaddr_in ipv4(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) throw std::runtime_error(host);
  return a;
}

// A UDP socket bound to a free loopback port, held until destruction: a port taken.
class HeldUdpPort {
 public:
  HeldUdpPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = ipv4("127.0.0.1", 0);
    socklen_t size = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      throw std::runtime_error("no UDP port to bind");
    }
    port_ = ntohs(a.sin_port);
  }
  ~HeldUdpPort() { close(fd_); }
  HeldUdpPort(const HeldUdpPort&) = delete;
  HeldUdpPort& operator=(const HeldUdpPort&) = delete;
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback UDP port that no socket held a moment ago.
inline int free_udp_port() {
  const HeldUdpPort held;
  return held.port();
}

// Sends bytes as one datagram to host:port; false when the system refused to send it.
inline bool send_datagram(int port, const std::string& bytes,
                          const std::string& host = "127.0.0.1") {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = ipv4(host, port);
  const bool sent =
      fd >= 0 && sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  return sent;
}

inline std::string udp_address(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

// `logbook serve` in dir with args after "serve".
inline ProgramRun serve_in(const std::string& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.args = {"serve"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  return run;
}

// `logbook screen` in dir with args after "screen".
inline TerminalRun screen_in(const std::string& dir, std::vector<std::string> args) {
  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.args = {"screen"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  return run;
}

// Leaves the screen (Escape, with nothing typed) and expects it gone with status 0.
inline void leave_screen(TerminalScreen& screen) {
  screen.type("\033");
  EXPECT_EQ(screen.wait_exit(), 0) << screen.text();
}

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_TOOL_STATION_H_
