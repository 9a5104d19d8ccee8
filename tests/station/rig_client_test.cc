// The rigctld client against the real daemon's dummy rig, and against a listener that
// never answers; the mapping of what the rig says onto the log's band and mode.
#include "station/rig_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "station/rig_mode.h"
#include "support/rig_daemon.h"

namespace logbook {
namespace {

using namespace std::chrono_literals;
using testing::RigDaemon;
using testing::SilentListener;

// A text that is refused fails the test but does not stop it: the caller goes on with whatever
// rig_address() left in the address.
RigAddress address_of(const std::string& text) {
  RigAddress address;
  std::string error;
  EXPECT_TRUE(rig_address(text, address, error)) << error;
  return address;
}

// Runs an owner's poll loop over link until done() holds or limit passes; false on the
// limit. The longest single step the link took lands in longest_step.
bool drive(RigLink& link, const std::function<bool()>& done, std::chrono::seconds limit,
           RigClock::duration& longest_step) {
  const RigClock::time_point end = RigClock::now() + limit;
  // Times each call into the link on its own, so the wait in poll() below does not count towards
  // longest_step.
  auto step = [&](const std::function<void()>& call) {
    const RigClock::time_point before = RigClock::now();
    call();
    longest_step = std::max(longest_step, RigClock::now() - before);
  };
  while (RigClock::now() < end) {
    // The tick comes before done(), so a condition that on_readable() made true is seen one round
    // later, after one more tick.
    step([&] { link.on_tick(RigClock::now()); });
    if (done()) return true;
    // Rounded up, because a tick 0.4 ms away would otherwise give a wait of 0 and a busy loop. An
    // overdue tick gives a negative time, which poll() would take as no limit, so it is raised to
    // 0. A tick 100 ms away is cut to 50 ms, so that done() and the limit are still looked at
    // often.
    const auto wait =
        std::clamp(std::chrono::ceil<std::chrono::milliseconds>(link.next_tick() - RigClock::now()),
                   0ms, 50ms);
    // Descriptor and events are asked for in every round, since both can change when the link
    // drops its connection and makes another.
    pollfd watch{link.fd(), link.events(), 0};
    if (poll(&watch, 1, static_cast<int>(wait.count())) <= 0) continue;
    if ((watch.revents & POLLOUT) != 0) step([&] { link.on_writable(RigClock::now()); });
    // poll() reports POLLHUP and POLLERR even when they were not asked for. They go to
    // on_readable() too; if nothing handled them, poll() would return at once in every round while
    // the link learned nothing.
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      step([&] { link.on_readable(RigClock::now()); });
    }
  }
  return false;
}

// For tests that care about the outcome and not about how long a step took: 10 s at most, and the
// longest step is dropped.
bool drive(RigLink& link, const std::function<bool()>& done) {
  RigClock::duration longest{};
  return drive(link, done, 10s, longest);
}

// A peer on a loopback port that takes one connection, waits for the two questions and
// answers with the pieces given, a moment apart, then closes it: for answers the dummy
// rig never gives.
class ScriptedPeer {
 public:
  // The socket is bound and listening before the constructor returns, so a client may connect at
  // once, even if the thread has not reached accept() yet.
  explicit ScriptedPeer(std::vector<std::string> pieces) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
    // The port was left at 0 for the kernel to choose, so the real one has to be read back before
    // address() can name it.
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses fd_. The pieces are moved into it because the parameter
    // is gone once the constructor returns.
    thread_ = std::thread([this, pieces = std::move(pieces)] {
      const int peer = accept(fd_, nullptr, nullptr);
      std::string asked;
      char chunk[16];
      // The two questions are four bytes together and may come in separate reads. The loop also
      // ends when the client closes or the read fails, and the check below then shows what did
      // come.
      for (ssize_t got; asked.size() < 4 && (got = read(peer, chunk, sizeof chunk)) > 0;) {
        asked.append(chunk, static_cast<std::size_t>(got));
      }
      // No answer has been sent yet, so this also holds the client to asking both questions
      // without waiting for the first answer.
      EXPECT_EQ(asked, "f\nm\n");
      for (const std::string& piece : pieces) {
        // The pause makes it likely that the client reads each piece by itself and not all of them
        // joined.
        std::this_thread::sleep_for(20ms);
        // A client that refuses an early line may have closed already. Without MSG_NOSIGNAL that
        // could end the whole test program with SIGPIPE, and a failed send is no fault here.
        static_cast<void>(send(peer, piece.data(), piece.size(), MSG_NOSIGNAL));
      }
      close(peer);
    });
  }
  ~ScriptedPeer() {
    // Joined before fd_ is closed, as the thread accepts on it. The join waits for accept() to
    // return, so a test that makes a peer must also connect to it.
    thread_.join();
    close(fd_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// False as well while the link has no reading, so it can be polled from the start and across a
// lost connection.
bool reads(const RigLink& link, long long hz, const std::string& mode) {
  return link.reading() != nullptr && link.reading()->hz == hz && link.reading()->mode == mode;
}

// The match is exact: "usb" in small letters and "USB " with a space give no mode, and so do the
// PKT modes, rather than a near one.
TEST(RigMode, MapsEachRigModeOntoTheLogsModeAndSubmode) {
  const struct {
    const char* rig;
    const char* mode;
    const char* submode;
  } cases[] = {
      {"USB", "SSB", "USB"}, {"LSB", "SSB", "LSB"}, {"usb", "", ""},       {"CW", "CW", ""},
      {"CWR", "CW", ""},     {"RTTY", "RTTY", ""},  {"RTTYR", "RTTY", ""}, {"AM", "AM", ""},
      {"FM", "FM", ""},      {"WFM", "FM", ""},     {"PKTUSB", "", ""},    {"PKTLSB", "", ""},
      {"PKTFM", "", ""},     {"FMN", "", ""},       {"", "", ""},          {"USB ", "", ""},
  };
  for (const auto& c : cases) {
    const LogMode mode = log_mode_of_rig(c.rig);
    EXPECT_EQ(mode.mode, c.mode) << c.rig;
    EXPECT_EQ(mode.submode, c.submode) << c.rig;
  }
}

// Both edges belong to a band: 7300000 is still "40" and 7300001 is in none. Where two bands meet,
// 54000000 stays in "6" and one hertz more is "5".
TEST(RigMode, GivesTheBandOfAFrequencyAndNoneOutsideEveryBand) {
  const struct {
    long long hz;
    const char* band;
  } cases[] = {
      {7074000, "40"},  {7000000, "40"}, {7300000, "40"},    {7300001, ""},
      {14025000, "20"}, {50313000, "6"}, {54000000, "6"},    {54000001, "5"},
      {145000000, "2"}, {0, ""},         {432100000, "070"}, {11000000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(band_of_hz(c.hz), c.band) << c.hz;
}

TEST(RigAddressText, RefusesWhatIsNoHostAndPort) {
  for (const char* text : {"", "127.0.0.1", "127.0.0.1:", ":4532", "127.0.0.1:0", "127.0.0.1:65536",
                           "127.0.0.1:45x"}) {
    RigAddress address;
    std::string error;
    EXPECT_FALSE(rig_address(text, address, error)) << text;
    EXPECT_NE(error.find("is not HOST:PORT"), std::string::npos) << error;
  }
  RigAddress address;
  std::string error;
  EXPECT_TRUE(rig_address("[::1]:4532", address, error)) << error;
  EXPECT_EQ(address.socket_address.ss_family, AF_INET6);
}

// PKTUSB shows the two levels apart: the reading keeps the rig's own word, while the log's mode
// and submode for it are empty.
TEST(RigRead, ReadsEachTuningOfTheDummyRig) {
  RigDaemon daemon;
  const RigAddress address = address_of(daemon.address());
  const struct {
    const char* hz;
    const char* mode;
    const char* passband;
    const char* band;
    const char* log_mode;
    const char* log_submode;
  } cases[] = {
      {"7074000", "USB", "2400", "40", "SSB", "USB"},
      {"14025000", "CW", "500", "20", "CW", ""},
      {"50313000", "PKTUSB", "2400", "6", "", ""},
  };
  for (const auto& c : cases) {
    daemon.tune(c.hz, c.mode, c.passband);
    RigReading reading;
    std::string error;
    ASSERT_TRUE(read_rig(address, 2s, reading, error)) << error;
    EXPECT_EQ(reading.hz, std::stoll(c.hz));
    EXPECT_EQ(reading.mode, c.mode);
    EXPECT_EQ(reading.passband_hz, std::stoll(c.passband));
    EXPECT_EQ(band_of_hz(reading.hz), c.band);
    EXPECT_EQ(log_mode_of_rig(reading.mode).mode, c.log_mode);
    EXPECT_EQ(log_mode_of_rig(reading.mode).submode, c.log_submode);
  }
}

TEST(RigRead, SaysWhyARigCannotBeRead) {
  RigReading reading;
  std::string error;
  // Nothing listens on the free port, so the refusal itself is the error, not the 2 s limit.
  EXPECT_FALSE(read_rig(address_of("127.0.0.1:" + std::to_string(testing::free_port())), 2s,
                        reading, error));
  EXPECT_EQ(error, "Connection refused");

  const SilentListener silent;
  const RigClock::time_point start = RigClock::now();
  EXPECT_FALSE(read_rig(address_of(silent.address()), 300ms, reading, error));
  EXPECT_EQ(error, "no answer within 300 ms");
  EXPECT_LT(RigClock::now() - start, 5s);
}

// A refused mode still leaves a good reading with an empty mode, but a refused frequency fails the
// whole read. "RPRT 0" lines between the answers are passed over. The 300 digits have no line end,
// so the length limit has to stop them, and a close before the passband is an error even though
// frequency and mode came.
TEST(RigRead, TakesAnswersInPiecesAndRefusesWhatIsNoAnswer) {
  const struct {
    std::vector<std::string> pieces;
    const char* error;  // empty for a reading of 7074000 Hz
    const char* mode;
  } cases[] = {
      {{"70", "74000\nUS", "B\n24", "00\n"}, "", "USB"},
      {{"7074000.000000\r\nUSB\r\n2400\r\n"}, "", "USB"},
      {{"7074000\nRPRT -11\n"}, "", ""},
      {{"RPRT -11\nUSB\n2400\n"}, "rigctld answered f with RPRT -11", ""},
      {{"RPRT -11\nRPRT -11\n"}, "rigctld answered f with RPRT -11", ""},
      {{"7.074 MHz\n"}, "rigctld sent \"7.074 MHz\" for the frequency", ""},
      {{"7074000\nUSB\nwide\n"}, "rigctld sent \"wide\" for the passband", ""},
      {{"7074000\nRPRT 0\nUSB\n2400\nRPRT 0\n"}, "", "USB"},
      {{std::string(300, '7')}, "rigctld sent a line of more than 200 bytes", ""},
      {{"7074000\nUSB\n"}, "rigctld closed the connection", ""},
  };
  for (const auto& c : cases) {
    RigReading reading;
    std::string error;
    {
      // The inner block ends the peer, and so joins its thread, before the next case starts.
      ScriptedPeer peer(c.pieces);
      const bool read = read_rig(address_of(peer.address()), 2s, reading, error);
      EXPECT_EQ(read, std::string(c.error).empty()) << c.pieces.front();
    }
    EXPECT_EQ(error, c.error) << c.pieces.front();
    if (error.empty()) {
      EXPECT_EQ(reading.hz, 7074000);
      EXPECT_EQ(reading.mode, c.mode);
    }
  }
}

TEST(RigLinkPolling, FollowsTheRigAndFindsTheDaemonAgainAfterARestart) {
  RigDaemon daemon;
  daemon.tune("7074000", "USB", "2400");
  RigLink link(address_of(daemon.address()), {100ms, 1000ms, 200ms});
  ASSERT_TRUE(drive(link, [&] { return reads(link, 7074000, "USB"); })) << link.problem();
  EXPECT_TRUE(link.connected());

  daemon.tune("14025000", "CW", "500");
  ASSERT_TRUE(drive(link, [&] { return reads(link, 14025000, "CW"); })) << link.problem();
  // Counted before the daemon stops, so that the wait below needs a new failure and cannot be met
  // by an earlier one.
  const long failures = link.failures();

  daemon.stop();
  ASSERT_TRUE(drive(link, [&] { return !link.connected() && link.failures() > failures; }));
  // The last frequency is not kept once the daemon is gone.
  EXPECT_EQ(link.reading(), nullptr);
  EXPECT_FALSE(link.problem().empty());

  daemon.start();
  // Each tuning in this test differs from the one before, so a reading left from before the
  // restart cannot pass for the new one.
  daemon.tune("50313000", "PKTUSB", "2400");
  ASSERT_TRUE(drive(link, [&] { return reads(link, 50313000, "PKTUSB"); })) << link.problem();
}

TEST(RigLinkPolling, NeverWaitsOnAListenerThatDoesNotAnswer) {
  const SilentListener silent;
  // The second time is how long an answer may take: 2000 ms here, the "2 s" of the problem text
  // below. Two failures need at least two such waits, hence the wider limit of 20 s.
  RigLink link(address_of(silent.address()), {100ms, 2000ms, 200ms});
  RigClock::duration longest{};
  ASSERT_TRUE(drive(
      link, [&] { return link.failures() >= 2; }, 20s, longest));
  EXPECT_EQ(link.problem(), "no answer within 2 s");
  EXPECT_EQ(link.readings(), 0);
  // A step that waited for the answer would take the 2 s the answer is given.
  EXPECT_LT(longest, 1s);
}

}  // namespace
}  // namespace logbook
