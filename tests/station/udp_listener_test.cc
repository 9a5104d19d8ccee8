// The UDP port an owner listens on, over real sockets on loopback: endpoints as given,
// datagrams read one at a time without blocking, a port already taken said with its
// errno, and a multicast group that two listeners share.
#include "station/udp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "station/datagram_builder.h"

namespace logbook {
namespace {

// A socket that sends to one endpoint; for a multicast one, out of the loopback interface.
class Sender {
 public:
  // The endpoint is copied into to_, so the sender does not depend on the listener whose endpoint
  // it was given.
  explicit Sender(const UdpEndpoint& to) : to_(to) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (to.multicast()) {
      // The loopback address is put in network byte order, as the socket calls expect. Without
      // this option the system would choose the outgoing interface by its routes, and the test's
      // datagrams could leave on a real network.
      const in_addr loopback{htonl(INADDR_LOOPBACK)};
      ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
      // Looping hands multicast datagrams sent here back to group members on this same host, which
      // is where the listeners of these tests are.
      const unsigned char on = 1;
      ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
    }
  }
  // The descriptor has one owner; a copy would close the same number a second time, by then
  // perhaps another socket's.
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { ::close(fd_); }

  // 0, or the errno of a send that failed.
  int send(const std::string& bytes) {
    // to_ keeps address and port in host byte order, so both are converted here: port 2237 is
    // 0x08BD and goes out as the bytes 08 BD.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to_.address);
    a.sin_port = htons(to_.port);
    const ssize_t n =
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A datagram is sent whole or not at all, so anything but the full count is taken as failure
    // and errno is read before another call can change it.
    return n == static_cast<ssize_t>(bytes.size()) ? 0 : errno;
  }

 private:
  UdpEndpoint to_;
  int fd_ = -1;
};

// Waits up to two seconds for a datagram and reads it.
UdpReceive receive_within(UdpListener& listener, std::string& datagram,
                          std::size_t max_size = kMaxDatagram) {
  // The result of poll is not looked at: after a timeout udp_receive finds nothing waiting and
  // gives none, so a lost datagram fails the caller's check instead of hanging the test.
  pollfd p{listener.fd, POLLIN, 0};
  ::poll(&p, 1, 2000);
  return udp_receive(listener, datagram, max_size);
}

UdpEndpoint endpoint_of(const char* text) {
  // The check on the error is not fatal, since a function that returns a value cannot use ASSERT;
  // a bad text is reported and the test goes on.
  const ParsedEndpoint parsed = udp_endpoint(text);
  EXPECT_EQ(parsed.error, "") << text;
  return parsed.endpoint;
}

TEST(UdpListener, EndpointsAreAnAddressAndPortOrOff) {
  EXPECT_TRUE(udp_endpoint("off").endpoint.off);
  // The temporary string lives to the end of this whole statement, so the pointer is good for the
  // length of the call.
  const UdpEndpoint wsjtx = endpoint_of(std::string(kDefaultWsjtxUdp).c_str());
  EXPECT_EQ(udp_endpoint_text(wsjtx), "127.0.0.1:2237");
  EXPECT_FALSE(wsjtx.multicast());
  // IPv4 multicast addresses have a first number from 224 to 239; the cases take one from each end
  // and an address outside the range.
  EXPECT_TRUE(endpoint_of("224.0.0.73:2237").multicast());
  EXPECT_TRUE(endpoint_of("239.255.0.1:65535").multicast());
  EXPECT_FALSE(endpoint_of("0.0.0.0:2333").multicast());
  struct Refused {
    const char* text;
    const char* error;
  };
  const Refused refused[] = {
      {"127.0.0.1", "UDP address 127.0.0.1 needs a port: ADDR:PORT or off"},
      {"localhost:2237",
       "UDP address localhost:2237 is no IPv4 address and port: ADDR:PORT or off"},
      {":2237", "UDP address :2237 is no IPv4 address and port: ADDR:PORT or off"},
      {"127.0.0.1:0", "UDP port 0 of 127.0.0.1:0 is not 1 to 65535"},
      {"127.0.0.1:65536", "UDP port 65536 of 127.0.0.1:65536 is not 1 to 65535"},
      {"127.0.0.1:22x", "UDP port 22x of 127.0.0.1:22x is not 1 to 65535"},
      {"127.0.0.1:", "UDP port  of 127.0.0.1: is not 1 to 65535"},
      {"OFF", "UDP address OFF needs a port: ADDR:PORT or off"},
  };
  for (const Refused& r : refused) EXPECT_EQ(udp_endpoint(r.text).error, r.error);
}

TEST(UdpListener, ReadsEachDatagramSentOverLoopbackWithoutBlocking) {
  UdpListener listener;
  std::string message;
  // Port 0 is refused in a text, so a valid one is parsed and its port then set to 0, which lets
  // the system pick a free port.
  UdpEndpoint any_port = endpoint_of("127.0.0.1:1");
  any_port.port = 0;
  ASSERT_EQ(udp_listen(listener, any_port, message), 0) << message;
  // After the bind the listener's endpoint holds the port really given, which the sender below
  // needs.
  ASSERT_NE(listener.endpoint.port, 0);
  // Starts filled, to show that a read that finds nothing clears the string.
  std::string datagram = "left over";
  EXPECT_EQ(udp_receive(listener, datagram), UdpReceive::none);
  EXPECT_EQ(datagram, "");

  Sender sender(listener.endpoint);
  const std::string qso = test::qso_logged(test::SentQso()).bytes;
  // All three are sent before the first is read, so the reads below also show that each takes one
  // datagram and leaves the rest queued.
  ASSERT_EQ(sender.send(qso), 0);
  ASSERT_EQ(sender.send(std::string(2000, 'x')), 0);
  ASSERT_EQ(sender.send(test::header(0).bytes), 0);
  ASSERT_EQ(receive_within(listener, datagram), UdpReceive::datagram);
  EXPECT_EQ(datagram, qso);
  // With a limit of 1000 the datagram of 2000 bytes is refused but still used up: the next read
  // gives the one behind it.
  EXPECT_EQ(receive_within(listener, datagram, 1000), UdpReceive::oversized);
  ASSERT_EQ(receive_within(listener, datagram), UdpReceive::datagram);
  udp_count_ignored(listener, wsjtx_decode(datagram).status);
  EXPECT_EQ(udp_receive(listener, datagram), UdpReceive::none);
  // Only the two datagrams handed over count as received; the oversized one has its own counter
  // and empty reads count nowhere.
  EXPECT_EQ(listener.received, 2);
  EXPECT_EQ(listener.oversized, 1);
  EXPECT_EQ(listener.ignored[static_cast<std::size_t>(DatagramStatus::other_type)], 1);
}

TEST(UdpListener, APortAlreadyTakenIsSaidWithItsErrno) {
  UdpEndpoint any_port = endpoint_of("127.0.0.1:1");
  any_port.port = 0;
  UdpListener first;
  std::string message;
  ASSERT_EQ(udp_listen(first, any_port, message), 0) << message;
  UdpListener second;
  EXPECT_EQ(udp_listen(second, first.endpoint, message), EADDRINUSE);
  EXPECT_EQ(message, "UDP " + udp_endpoint_text(first.endpoint) +
                         ": cannot bind: " + std::strerror(EADDRINUSE));
  EXPECT_EQ(second.fd, -1);
  // Once the first is closed, the port is free again.
  const UdpEndpoint taken = first.endpoint;
  // Assigning an empty listener closes the socket held before. The endpoint was copied first
  // because this assignment replaces it too.
  first = UdpListener();
  // The listener whose first attempt failed is used again here, so a failed listen must leave it
  // fit for another.
  EXPECT_EQ(udp_listen(second, taken, message), 0) << message;
}

TEST(UdpListener, TwoListenersShareAMulticastGroup) {
  UdpEndpoint group = endpoint_of("239.255.73.1:1");
  UdpListener probe;
  std::string message;
  // The probe finds out both whether a group can be joined here and which port is free; the two
  // real listeners must then name that same port.
  group.port = 0;
  if (udp_listen(probe, group, message) != 0) {
    GTEST_SKIP() << "this machine cannot join a multicast group: " << message;
  }
  group.port = probe.endpoint.port;
  // Closed before the others open, so that only the two listeners under test are in the group.
  probe = UdpListener();
  UdpListener one;
  UdpListener two;
  ASSERT_EQ(udp_listen(one, group, message), 0) << message;
  ASSERT_EQ(udp_listen(two, group, message), 0) << message;
  Sender sender(group);
  const std::string qso = test::qso_logged(test::SentQso()).bytes;
  if (const int error = sender.send(qso); error != 0) {
    GTEST_SKIP() << "loopback has no multicast route: " << std::strerror(error);
  }
  std::string datagram;
  ASSERT_EQ(receive_within(one, datagram), UdpReceive::datagram);
  EXPECT_EQ(datagram, qso);
  // Each member of the group gets its own copy, so the read by the first listener has taken
  // nothing from the second.
  ASSERT_EQ(receive_within(two, datagram), UdpReceive::datagram);
  EXPECT_EQ(datagram, qso);
}

}  // namespace
}  // namespace logbook
