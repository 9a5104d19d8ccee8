/*
 * Binds one non-blocking IPv4 UDP socket, joins a multicast group when the address is one, and
 * hands over datagrams one at a time. An owner can parse an address with udp_endpoint, open the
 * socket with udp_listen, then call udp_receive until it returns none, since an empty queue is
 * reported at once. The UdpListener owns the descriptor: a move passes it on, the destructor
 * closes it, and a failed udp_listen leaves it at -1. Addresses and ports are kept in host byte
 * order and converted where they meet the socket API.
 */
#include "station/udp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace logbook {
namespace {

sockaddr_in socket_address(const UdpEndpoint& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(e.address);
  a.sin_port = htons(e.port);
  return a;
}

// The errno of a step that failed, with the message naming the step; the socket closed.
int failure(UdpListener& listener, const char* step, std::string& message) {
  // Saved first, since building the message and closing the socket may both change errno.
  const int error = errno;
  message =
      "UDP " + udp_endpoint_text(listener.endpoint) + ": " + step + ": " + std::strerror(error);
  if (listener.fd >= 0) ::close(listener.fd);
  listener.fd = -1;
  return error;
}

// Joins the group of listener's address on the loopback interface and on the default
// one; one of the two is enough.
bool join_group(const UdpListener& listener) {
  bool joined = false;
  int error = 0;
  for (const std::uint32_t interface :
       {std::uint32_t{INADDR_LOOPBACK}, std::uint32_t{INADDR_ANY}}) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(listener.endpoint.address);
    request.imr_interface.s_addr = htonl(interface);
    if (::setsockopt(listener.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0) {
      joined = true;
    } else if (error == 0) {
      // Keeps the first error, so when both joins fail the caller reports the loopback one.
      error = errno;
    }
  }
  if (!joined) errno = error;
  return joined;
}

}  // namespace

ParsedEndpoint udp_endpoint(std::string_view text) {
  ParsedEndpoint parsed;
  if (text == "off") {
    parsed.endpoint.off = true;
    return parsed;
  }
  const std::string shown(text);
  // Splitting at the last colon gives "::1:2237" the host "::1", which inet_pton then refuses as
  // no IPv4 address.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    parsed.error = "UDP address " + shown + " needs a port: ADDR:PORT or off";
    return parsed;
  }
  const std::string host(text.substr(0, colon));
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
    parsed.error = "UDP address " + shown + " is no IPv4 address and port: ADDR:PORT or off";
    return parsed;
  }
  const std::string_view port = text.substr(colon + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first non-digit: "22x" parses as 22, and the check of end refuses it.
  // A number too big for unsigned shows in ec.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535) {
    parsed.error = "UDP port " + std::string(port) + " of " + shown + " is not 1 to 65535";
    return parsed;
  }
  parsed.endpoint.address = ntohl(address.s_addr);
  parsed.endpoint.port = static_cast<std::uint16_t>(value);
  return parsed;
}

std::string udp_endpoint_text(const UdpEndpoint& endpoint) {
  if (endpoint.off) return "off";
  const in_addr address{htonl(endpoint.address)};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return std::string(text) + ":" + std::to_string(endpoint.port);
}

// Leaves other with fd -1, so its destructor closes nothing.
UdpListener::UdpListener(UdpListener&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      endpoint(other.endpoint),
      received(other.received),
      oversized(other.oversized),
      ignored(other.ignored) {}

UdpListener& UdpListener::operator=(UdpListener&& other) noexcept {
  if (this != &other) {
    // The socket held so far would leak once fd is overwritten.
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    endpoint = other.endpoint;
    received = other.received;
    oversized = other.oversized;
    ignored = other.ignored;
  }
  return *this;
}

UdpListener::~UdpListener() {
  if (fd >= 0) ::close(fd);
}

int udp_listen(UdpListener& listener, const UdpEndpoint& endpoint, std::string& message) {
  // Listening again replaces an open socket; the counters carry on.
  if (listener.fd >= 0) ::close(listener.fd);
  listener.endpoint = endpoint;
  listener.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return failure(listener, "cannot open a socket", message);
  if (endpoint.multicast()) {
    // Lets programs that all set this bind the same group and port; a unicast address goes without
    // it, so a port in use fails at bind.
    const int on = 1;
    if (::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
      return failure(listener, "cannot share the port", message);
    }
  }
  const sockaddr_in address = socket_address(endpoint);
  if (::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return failure(listener, "cannot bind", message);
  }
  if (endpoint.multicast() && !join_group(listener)) {
    return failure(listener, "cannot join the multicast group", message);
  }
  // Port 0 asks for any free port: the endpoint names the one taken.
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
    listener.endpoint.port = ntohs(bound.sin_port);
  }
  message.clear();
  return 0;
}

UdpReceive udp_receive(UdpListener& listener, std::string& datagram, std::size_t max_size) {
  if (max_size > kMaxDatagram) max_size = kMaxDatagram;
  datagram.resize(max_size);
  ssize_t n = 0;
  do {
    // MSG_TRUNC makes the result the datagram's whole length, however much was copied.
    n = ::recv(listener.fd, datagram.data(), max_size, MSG_TRUNC | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    datagram.clear();
    return errno == EAGAIN || errno == EWOULDBLOCK ? UdpReceive::none : UdpReceive::failed;
  }
  // With max_size 1000, a datagram of 1500 bytes gives n 1500 with 1000 copied, so it is dropped
  // whole rather than passed on cut short. It has left the queue, and the next call reads the one
  // after it.
  if (static_cast<std::size_t>(n) > max_size) {
    datagram.clear();
    ++listener.oversized;
    return UdpReceive::oversized;
  }
  datagram.resize(static_cast<std::size_t>(n));
  ++listener.received;
  return UdpReceive::datagram;
}

void udp_count_ignored(UdpListener& listener, DatagramStatus status) {
  // The status is the index, so ignored needs a slot for every value passed here.
  ++listener.ignored[static_cast<std::size_t>(status)];
}

}  // namespace logbook
