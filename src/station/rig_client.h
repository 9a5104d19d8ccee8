// A client of rigctld, the network rig daemon: one TCP connection over which it asks
// the frequency and the mode, line by line (`f` -> "7074000"; `m` -> "USB" then the
// passband "2400"; a refusal is "RPRT -N" in place of an answer, and a "RPRT 0" after
// an answer is passed over).
//
// Two forms. RigLink is a state machine for an owner's poll loop: it connects without
// blocking, asks about once a second (both questions sent at once), reads the answers
// as they come, gives up on a connection or an answer that takes too long, and connects
// again a few seconds after the daemon went away. read_rig is one blocking question for
// a short command, built on RigLink, bounded by a total timeout.
//
// Invariants
//  (1) No call of RigLink waits: every socket is non-blocking and every step is taken
//      from on_readable, on_writable or on_tick with the time the caller passes.
//  (2) While a question is out, an answer is due by its deadline; a connection that
//      misses it is closed, so a daemon that accepts and never answers costs one
//      timeout per retry and never more.
//  (3) reading() is the latest complete answer of the current connection; it is gone
//      once that connection ends.
// Single-threaded.
#ifndef LOGBOOK_STATION_RIG_CLIENT_H_
#define LOGBOOK_STATION_RIG_CLIENT_H_

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>

namespace logbook {

using RigClock = std::chrono::steady_clock;

// Where rigctld listens by default.
inline constexpr const char* kDefaultRigAddress = "127.0.0.1:4532";

// An address rigctld listens on, resolved.
struct RigAddress {
  std::string text;  // as given, "127.0.0.1:4532", for messages
  sockaddr_storage socket_address{};
  socklen_t length = 0;
};

// Reads HOST:PORT ("127.0.0.1:4532", "localhost:4532", "[::1]:4532") and resolves the
// host, preferring IPv4. A name may wait on the system's resolver: an owner resolves
// before its loop starts. False, with the reason in error, for a text that is not
// HOST:PORT with a port of 1 to 65535, or a host that does not resolve.
[[nodiscard]] bool rig_address(std::string_view text, RigAddress& address, std::string& error);

// One answer of the rig.
struct RigReading {
  long long hz = 0;
  std::string mode;  // as rigctld names it ("USB", "PKTUSB"); empty when it refused `m`
  long long passband_hz = 0;
};

struct RigTimings {
  std::chrono::milliseconds ask_every{1000};     // from one question to the next
  std::chrono::milliseconds wait_at_most{1000};  // for a connection, and for an answer
  std::chrono::milliseconds retry_after{3000};   // from a failure to the next connection
};

class RigLink {
 public:
  // Connects at the first on_tick.
  explicit RigLink(RigAddress address, RigTimings timings = {});
  ~RigLink();
  RigLink(const RigLink&) = delete;
  RigLink& operator=(const RigLink&) = delete;

  // The socket to poll, or -1 while there is none, and the events (POLLIN, POLLOUT) to
  // poll it for.
  int fd() const { return fd_; }
  short events() const;
  // When on_tick is next due; a poll loop waits no longer than that.
  RigClock::time_point next_tick() const;

  // Steps to take when poll reports the socket readable (POLLIN, POLLHUP or POLLERR),
  // writable (POLLOUT), and at or after next_tick(). Each returns without waiting.
  void on_readable(RigClock::time_point now);
  void on_writable(RigClock::time_point now);
  void on_tick(RigClock::time_point now);

  // True while a connection is up.
  bool connected() const;
  // The latest answer on this connection, or nullptr.
  const RigReading* reading() const { return has_reading_ ? &reading_ : nullptr; }
  // How many answers came, and how many connections failed, since construction.
  long readings() const { return readings_; }
  long failures() const { return failures_; }
  // Why the last connection failed ("Connection refused", "no answer within 1 s");
  // empty before any failure.
  const std::string& problem() const { return problem_; }

 private:
  enum class Phase { waiting, connecting, idle, asking };
  enum class Expect { frequency, mode, passband };

  void start_connect(RigClock::time_point now);
  void finish_connect(RigClock::time_point now);
  void ask(RigClock::time_point now);
  void send_pending(RigClock::time_point now);
  void take_line(std::string_view line, RigClock::time_point now);
  void fail(std::string reason, RigClock::time_point now);

  RigAddress address_;
  RigTimings timings_;
  int fd_ = -1;
  Phase phase_ = Phase::waiting;
  RigClock::time_point due_{};  // retry, connection deadline, next question or answer deadline
  RigClock::time_point asked_at_{};
  std::string out_;
  std::string in_;
  Expect expect_ = Expect::frequency;
  RigReading next_;
  bool frequency_refused_ = false;
  RigReading reading_;
  bool has_reading_ = false;
  long readings_ = 0;
  long failures_ = 0;
  std::string problem_;
};

// Connects to rigctld, asks the frequency and the mode, and closes, all within timeout.
// False, with the reason in error ("Connection refused", "no answer within 2 s"), when
// the daemon cannot be reached, does not answer in time, or refuses the frequency.
[[nodiscard]] bool read_rig(const RigAddress& address, std::chrono::milliseconds timeout,
                            RigReading& reading, std::string& error);

}  // namespace logbook

#endif  // LOGBOOK_STATION_RIG_CLIENT_H_
