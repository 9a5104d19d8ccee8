/*
 * Carries typed frames, and the descriptors that go with a request, over a Unix-domain socket. On
 * the wire a frame is a four-byte length, a type byte and a payload; the length counts the type
 * and the payload but not itself. send_frame encodes and writes one frame. On the other side
 * FrameReader gathers bytes and descriptors in feed until one frame is whole, and next checks it,
 * hands it out and makes room for the following one. Once broken() has set an error, the reader
 * stays broken.
 */
#include "station/owner_request.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace logbook {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLengthBytes = 4;
constexpr std::int32_t kLastSignal = 64;
constexpr std::int32_t kLastStatus = 255;

// Lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00 in hex.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// p must have four readable bytes. The casts come before the shifts because a byte would otherwise
// be promoted to a signed int, and a high p[3] would reach its sign bit.
std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Also serves as the test for a known type: nullptr means the byte is none of them.
const char* type_name(std::uint8_t type) {
  switch (static_cast<FrameType>(type)) {
    case FrameType::kRequest:
      return "request";
    case FrameType::kSignal:
      return "signal";
    case FrameType::kAccepted:
      return "accepted";
    case FrameType::kExit:
      return "exit";
  }
  return nullptr;
}

// A signal must be 1 to 64, an exit status 0 to 255. The value is signed, so four FF bytes on the
// wire arrive as -1 and are refused.
bool value_ok(FrameType type, std::int32_t value) {
  const std::int32_t low = type == FrameType::kSignal ? 1 : 0;
  const std::int32_t high = type == FrameType::kSignal ? kLastSignal : kLastStatus;
  return value >= low && value <= high;
}

bool decode_request(std::span<const std::uint8_t> payload, OwnerFrame& frame, std::string& why) {
  const std::size_t size = payload.size();
  if (size < 4) {
    why = "a request of " + std::to_string(size) + " bytes has no room for its count";
    return false;
  }
  const std::uint32_t count = get_u32(payload.data());
  if (count == 0) {
    why = "a request without a command";
    return false;
  }
  // Each argument needs at least its four-byte length, so 16 bytes hold at most (16 - 4) / 4 = 3.
  // Tested before the reserve, so that a false count cannot ask for a huge amount of memory.
  if (count > (size - 4) / 4) {
    why = "a request of " + std::to_string(size) + " bytes cannot hold " + std::to_string(count) +
          " arguments";
    return false;
  }
  frame.args.reserve(count);
  std::size_t at = 4;
  for (std::uint32_t i = 1; i <= count; ++i) {
    if (size - at < 4) {
      why = "argument " + std::to_string(i) + " starts past the end of the request";
      return false;
    }
    const std::uint32_t n = get_u32(payload.data() + at);
    at += 4;
    // at never passes size, so size - at cannot wrap; comparing n with what is left also avoids a
    // sum that could overflow.
    if (n > size - at) {
      why = "argument " + std::to_string(i) + " of " + std::to_string(n) +
            " bytes runs past the end of the request";
      return false;
    }
    const auto* begin = reinterpret_cast<const char*>(payload.data() + at);
    if (std::find(begin, begin + n, '\0') != begin + n) {
      why = "argument " + std::to_string(i) + " holds a NUL byte";
      return false;
    }
    frame.args.emplace_back(begin, n);
    at += n;
  }
  // The arguments must fill the payload exactly: a lone "ls" takes 4 + 4 + 2 = 10 bytes.
  if (at != size) {
    why = std::to_string(size - at) + " bytes after the last argument of the request";
    return false;
  }
  return true;
}

}  // namespace

bool encode_frame(const OwnerFrame& frame, std::vector<std::uint8_t>& out) {
  out.clear();
  // Built apart from out because the length in front is known only at the end. On false, out is
  // left empty.
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(frame.type)};
  switch (frame.type) {
    case FrameType::kRequest:
      if (frame.args.empty()) return false;
      put_u32(body, static_cast<std::uint32_t>(frame.args.size()));
      for (const std::string& arg : frame.args) {
        if (arg.size() > kFrameLimit || arg.find('\0') != std::string::npos) return false;
        put_u32(body, static_cast<std::uint32_t>(arg.size()));
        body.insert(body.end(), arg.begin(), arg.end());
        // Tested after each argument, so that body never grows far past the limit.
        if (body.size() > kFrameLimit) return false;
      }
      break;
    case FrameType::kSignal:
    case FrameType::kExit:
      if (!value_ok(frame.type, frame.value)) return false;
      put_u32(body, static_cast<std::uint32_t>(frame.value));
      break;
    case FrameType::kAccepted:
      break;
    default:
      return false;
  }
  if (body.size() > kFrameLimit) return false;
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return true;
}

// On false, frame may be part filled. Arguments are added to those already in frame, so pass a
// fresh one, as next does.
bool decode_payload(std::uint8_t type, std::span<const std::uint8_t> payload, OwnerFrame& frame,
                    std::string& why) {
  const char* name = type_name(type);
  if (name == nullptr) {
    why = "unknown frame type " + std::to_string(type);
    return false;
  }
  frame.type = static_cast<FrameType>(type);
  if (frame.type == FrameType::kRequest) return decode_request(payload, frame, why);
  const std::size_t expected = frame.type == FrameType::kAccepted ? 0 : 4;
  if (payload.size() != expected) {
    why = std::string(name) + " frame of " + std::to_string(payload.size()) + " bytes, not " +
          std::to_string(expected);
    return false;
  }
  if (expected == 0) return true;
  frame.value = static_cast<std::int32_t>(get_u32(payload.data()));
  if (!value_ok(frame.type, frame.value)) {
    why = std::string(name) + " frame with the value " + std::to_string(frame.value) +
          ", out of range";
    return false;
  }
  return true;
}

// The descriptors sent are those in fds; frame.fds is not looked at. A failure after the first
// bytes leaves a part frame in the stream, so the socket can then carry no further frame.
bool send_frame(int socket, const OwnerFrame& frame, std::span<const int> fds, int timeout_ms) {
  std::vector<std::uint8_t> bytes;
  if (!encode_frame(frame, bytes) || fds.size() > kRequestFds) {
    errno = EINVAL;
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    iovec part{bytes.data() + sent, bytes.size() - sent};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestFds)] = {};
    // The descriptors go with the first bytes only; sent again with the rest, they would reach the
    // peer twice. While nothing has been sent, a retry attaches them anew.
    if (sent == 0 && !fds.empty()) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE, and MSG_DONTWAIT
    // leaves all waiting to the poll below, which keeps to the deadline.
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Rounded up, so that 0.4 ms left is a wait of 1 ms and not an early timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd waiting{socket, POLLOUT, 0};
    // The result is not needed: the next sendmsg reports a real error, and the deadline is tested
    // again.
    static_cast<void>(::poll(&waiting, 1, static_cast<int>(left)));
  }
  return true;
}

// Asks first for the length, then for the rest: with length_ 10 and 6 bytes held, 4 + 10 - 6 = 8.
// A result of 0 means a whole frame waits for next, or the reader is broken.
std::size_t FrameReader::wanted() const {
  if (!error_.empty() || whole_) return 0;
  if (bytes_.size() < kLengthBytes) return kLengthBytes - bytes_.size();
  return kLengthBytes + length_ - bytes_.size();
}

std::size_t FrameReader::feed(const std::uint8_t* data, std::size_t size,
                              std::vector<OwnedFd> fds) {
  // Nothing is taken until next has fetched the whole frame; descriptors passed in meanwhile are
  // closed with the fds argument.
  if (wanted() == 0) return 0;
  for (OwnedFd& fd : fds) fds_.push_back(std::move(fd));
  if (fds_.size() > kRequestFds) {
    broken(std::to_string(fds_.size()) + " descriptors came with one frame; a request carries " +
           std::to_string(kRequestFds));
    return 0;
  }
  std::size_t taken = 0;
  while (taken < size && wanted() > 0) {
    // Never takes more than wanted(), so the loop stops exactly at the fourth byte and length_ is
    // set before any byte of the body is stored.
    const std::size_t n = std::min(size - taken, wanted());
    bytes_.insert(bytes_.end(), data + taken, data + taken + n);
    taken += n;
    if (bytes_.size() == kLengthBytes) {
      length_ = get_u32(bytes_.data());
      // A length of 0 would make a frame whole without the type byte that next reads.
      if (length_ == 0 || length_ > limit_) {
        broken("a frame of " + std::to_string(length_) + " bytes; a frame holds 1 to " +
               std::to_string(limit_));
        return taken;
      }
      bytes_.reserve(kLengthBytes + length_);
    }
    // Tested as soon as the type byte is in, without waiting for the payload.
    if (bytes_.size() > kLengthBytes && type_name(bytes_[kLengthBytes]) == nullptr) {
      broken("unknown frame type " + std::to_string(bytes_[kLengthBytes]));
      return taken;
    }
    whole_ = bytes_.size() == kLengthBytes + length_;
  }
  if (taken > 0) last_input_ = Clock::now();
  return taken;
}

void FrameReader::finish() {
  ended_ = true;
  // An end between frames is a normal one; bytes or descriptors already held mean that a frame was
  // cut off.
  if (error_.empty() && !whole_ && (!bytes_.empty() || !fds_.empty())) {
    const std::string of = bytes_.size() < kLengthBytes
                               ? std::string("its length")
                               : std::to_string(kLengthBytes + length_) + " bytes";
    broken("the connection ended inside a frame: " + std::to_string(bytes_.size()) + " of " + of +
           " came");
  }
}

ReadStatus FrameReader::next(OwnerFrame& frame) {
  if (!error_.empty()) return ReadStatus::kBroken;
  // whole_ is tested before ended_, so a frame that came complete just before the end is still
  // handed out, and kEnd follows on the next call.
  if (!whole_) return ended_ ? ReadStatus::kEnd : ReadStatus::kMore;
  OwnerFrame got;
  std::string why;
  const std::uint8_t type = bytes_[kLengthBytes];
  if (!decode_payload(type, std::span(bytes_).subspan(kFrameHeader), got, why)) {
    broken(why);
    return ReadStatus::kBroken;
  }
  const std::size_t expected = got.type == FrameType::kRequest ? kRequestFds : 0;
  // A request must bring exactly kRequestFds descriptors, any other frame none.
  if (fds_.size() != expected) {
    broken(std::string(type_name(type)) + " frame with " + std::to_string(fds_.size()) +
           " descriptors, not " + std::to_string(expected));
    return ReadStatus::kBroken;
  }
  got.fds = std::move(fds_);
  // A moved-from vector has no promised content, so it is emptied before the next frame.
  fds_.clear();
  bytes_.clear();
  length_ = 0;
  whole_ = false;
  frame = std::move(got);
  return ReadStatus::kFrame;
}

ReadStatus FrameReader::read_from(int socket, OwnerFrame& frame) {
  for (;;) {
    const ReadStatus status = next(frame);
    if (status != ReadStatus::kMore || ended_) return status;
    std::uint8_t buffer[4096];
    // Reads no further than the current frame, so bytes of the next one stay in the socket. After
    // kMore wanted() is above 0, so a read of 0 bytes can only be the end of the connection.
    iovec part{buffer, std::min(wanted(), sizeof buffer)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestFds)];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::kMore;
      broken(std::string("reading the connection failed: ") + std::strerror(errno));
      return ReadStatus::kBroken;
    }
    std::vector<OwnedFd> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len counts the header too; without it, 8 bytes are two descriptors.
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        // Owned at once, so that each return below closes them.
        fds.emplace_back(fd);
      }
    }
    if ((message.msg_flags & MSG_CTRUNC) != 0) {
      broken("more descriptors came with one frame than a request carries");
      return ReadStatus::kBroken;
    }
    if (n == 0) {
      fds_.insert(fds_.end(), std::make_move_iterator(fds.begin()),
                  std::make_move_iterator(fds.end()));
      // The next round then reports kEnd, or kBroken for a frame cut short.
      finish();
      continue;
    }
    // The count can be ignored: the read was no larger than wanted(), so feed takes it all unless
    // it breaks the frame, which next reports.
    static_cast<void>(feed(buffer, static_cast<std::size_t>(n), std::move(fds)));
  }
}

ReadStatus FrameReader::wait(int socket, OwnerFrame& frame, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const ReadStatus status = read_from(socket, frame);
    // The socket is read before the deadline is tested, so a timeout of 0 still collects what has
    // arrived. After kTimedOut the part frame is kept and a later call goes on with it.
    if (status != ReadStatus::kMore) return status;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadStatus::kTimedOut;
    pollfd waiting{socket, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      broken(std::string("waiting for the connection failed: ") + std::strerror(errno));
      return ReadStatus::kBroken;
    }
  }
}

// why must not be empty, since an empty error_ means no error. Clearing fds_ closes the
// descriptors held.
void FrameReader::broken(std::string why) {
  error_ = std::move(why);
  bytes_.clear();
  fds_.clear();
  whole_ = false;
}

}  // namespace logbook
