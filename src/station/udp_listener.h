// A UDP port the owner listens on for the datagrams of the programs beside the log: a
// non-blocking IPv4 socket that an event loop polls (udp_fd) and reads one datagram at a
// time from, with counts of the datagrams it set aside and why.
//
// An address is "ADDR:PORT" with a numeric IPv4 address, or "off". A unicast address is
// bound as it is (127.0.0.1 by default, so nothing beyond the machine is heard unless an
// address is given). A multicast address (224.0.0.0 to 239.255.255.255) is bound with
// SO_REUSEADDR, so that several listeners share the group, and the group is joined on the
// loopback interface and on the default one.
//
// Invariants
//  (1) A listener holds its socket exactly when fd >= 0; it closes it when it ends, and
//      is moved, never copied.
//  (2) udp_receive never blocks and never writes more than max_size bytes: a datagram
//      larger than that is dropped whole and counted as oversized.
// Single-threaded.
#ifndef LOGBOOK_STATION_UDP_LISTENER_H_
#define LOGBOOK_STATION_UDP_LISTENER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "station/wsjtx_datagram.h"

namespace logbook {

inline constexpr std::string_view kDefaultWsjtxUdp = "127.0.0.1:2237";
// The largest payload of a UDP datagram over IPv4.
inline constexpr std::size_t kMaxDatagram = 65507;

struct UdpEndpoint {
  bool off = false;
  std::uint32_t address = 0;  // IPv4, host order
  std::uint16_t port = 0;
  bool multicast() const { return address >> 28 == 0xE; }
};

// The endpoint text names, or why it names none: error holds the message
// ("UDP address 127.0.0.1 needs a port: ADDR:PORT or off"), empty when taken.
struct ParsedEndpoint {
  UdpEndpoint endpoint;
  std::string error;
};

// Reads "ADDR:PORT" (port 1 to 65535) or "off".
ParsedEndpoint udp_endpoint(std::string_view text);
// The text of an endpoint: "127.0.0.1:2237", or "off".
std::string udp_endpoint_text(const UdpEndpoint& endpoint);

struct UdpListener {
  int fd = -1;
  UdpEndpoint endpoint;
  long received = 0;   // datagrams read
  long oversized = 0;  // datagrams larger than a read's bound, dropped
  // Datagrams the caller decoded and set aside, by DatagramStatus.
  std::array<long, kDatagramStatusCount> ignored{};

  UdpListener() = default;
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;
  UdpListener(UdpListener&& other) noexcept;
  UdpListener& operator=(UdpListener&& other) noexcept;
  ~UdpListener();
};

// Opens a non-blocking socket bound to endpoint (joining its group when it is multicast)
// into listener, closing what it held; a port of 0 takes a free port, which
// listener.endpoint then names. Returns 0, or the errno of the step that failed
// (EADDRINUSE when the port is taken by another listener) with message saying what
// could not be done ("UDP 127.0.0.1:2237: cannot bind: Address already in use").
// Requires: endpoint is not off.
[[nodiscard]] int udp_listen(UdpListener& listener, const UdpEndpoint& endpoint,
                             std::string& message);

enum class UdpReceive : std::uint8_t {
  datagram,   // one datagram is in the buffer
  none,       // nothing is waiting
  oversized,  // a datagram larger than max_size was waiting and is dropped
  failed,     // the socket failed (errno holds why)
};

// Reads the next waiting datagram into datagram (replacing what it held), of at most
// max_size bytes (at most kMaxDatagram). Requires: listener holds a socket.
[[nodiscard]] UdpReceive udp_receive(UdpListener& listener, std::string& datagram,
                                     std::size_t max_size = kMaxDatagram);

// Counts a datagram read and set aside because it decoded as status.
void udp_count_ignored(UdpListener& listener, DatagramStatus status);

}  // namespace logbook

#endif  // LOGBOOK_STATION_UDP_LISTENER_H_
