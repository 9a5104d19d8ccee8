/*
 * Asks a rigctld daemon for frequency, mode and passband over one non-blocking TCP connection.
 * RigLink is a state machine that never waits by itself: its caller polls the socket for events()
 * until next_tick() and hands the time and readiness to on_tick, on_writable and on_readable. It
 * goes from waiting through connecting to asking, then between idle and asking, and fail closes
 * the socket and returns it to waiting for a later retry. rig_address prepares the address
 * beforehand, and read_rig drives a link just long enough for one reading.
 */
#include "station/rig_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace logbook {
namespace {

// Longest line an answer may hold; a longer one is no answer of rigctld's.
constexpr std::size_t kMaxLine = 200;

// 2000 ms reads "2 s", while 1500 ms stays "1500 ms", so nothing is rounded.
std::string duration_text(std::chrono::milliseconds ms) {
  const long long count = ms.count();
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// A whole number of Hz; rigctld may write a fraction ("7074000.000000"), which is dropped.
bool whole_number(std::string_view text, long long& value) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  if (point != std::string_view::npos &&
      text.substr(point + 1).find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const char* end = whole.data() + whole.size();
  const auto [at, ec] = std::from_chars(whole.data(), end, value);
  // Requiring at == end refuses trailing text such as "7074k". value may have been written even
  // when the result is false, so callers must not use it then.
  return ec == std::errc() && at == end && !whole.empty();
}

// Keeps at most 40 bytes and turns control and non-ASCII ones into '?', so that text from outside
// cannot upset a terminal or flood a message.
std::string shown(std::string_view line) {
  std::string text;
  for (const char c : line.substr(0, 40)) text += c >= 0x20 && c < 0x7f ? c : '?';
  return text;
}

}  // namespace

bool rig_address(std::string_view text, RigAddress& address, std::string& error) {
  // The last colon splits host from port, so "[::1]:4532" gives "[::1]" and "4532"; the brackets
  // come off below. Text without a colon has an empty port and is refused.
  const std::size_t colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  int number = 0;
  const auto [at, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || ec != std::errc() || at != port.data() + port.size() || number < 1 ||
      number > 65535) {
    error = "rig address " + shown(text) + " is not HOST:PORT with a port of 1 to 65535";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string host_text(host);
  // This lookup may block, unlike the calls RigLink makes later with the stored address.
  const int rc = getaddrinfo(host_text.c_str(), std::string(port).c_str(), &hints, &found);
  if (rc != 0) {
    error = "rig host " + shown(host) + " cannot be found (" + gai_strerror(rc) + ")";
    return false;
  }
  // The first IPv4 address wins, else the first result of any kind. Only that one is kept, so a
  // failed connect does not move on to the others.
  const addrinfo* chosen = found;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  }
  address.text = std::string(text);
  // Copied out because freeaddrinfo releases the list that chosen points into.
  std::memcpy(&address.socket_address, chosen->ai_addr, chosen->ai_addrlen);
  address.length = chosen->ai_addrlen;
  freeaddrinfo(found);
  return true;
}

RigLink::RigLink(RigAddress address, RigTimings timings)
    : address_(std::move(address)), timings_(timings) {}

RigLink::~RigLink() {
  if (fd_ >= 0) close(fd_);
}

short RigLink::events() const {
  if (fd_ < 0) return 0;
  // A finished connect shows as writable. Otherwise POLLOUT is asked for only while bytes are
  // unsent, since an idle socket is nearly always writable and poll would return at once each
  // time.
  if (phase_ == Phase::connecting || !out_.empty()) return POLLIN | POLLOUT;
  return POLLIN;
}

RigClock::time_point RigLink::next_tick() const {
  // What due_ means depends on the phase: the next attempt when waiting, the next question when
  // idle, and the time limit when connecting or asking.
  return due_;
}

bool RigLink::connected() const {
  return phase_ == Phase::idle || phase_ == Phase::asking;
}

void RigLink::on_tick(RigClock::time_point now) {
  if (now < due_) return;
  switch (phase_) {
    case Phase::waiting:
      start_connect(now);
      break;
    case Phase::connecting:
      fail("no connection within " + duration_text(timings_.wait_at_most), now);
      break;
    case Phase::idle:
      ask(now);
      break;
    case Phase::asking:
      fail("no answer within " + duration_text(timings_.wait_at_most), now);
      break;
  }
}

void RigLink::on_writable(RigClock::time_point now) {
  if (phase_ == Phase::connecting) {
    finish_connect(now);
  } else if (fd_ >= 0) {
    send_pending(now);
  }
}

void RigLink::on_readable(RigClock::time_point now) {
  // A failed connect can show up as an error or hang-up rather than as writable, and read_rig
  // sends those here.
  if (phase_ == Phase::connecting) {
    finish_connect(now);
    return;
  }
  if (fd_ < 0) return;
  char chunk[512];
  const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail(std::strerror(errno), now);
    return;
  }
  if (got == 0) {
    fail("rigctld closed the connection", now);
    return;
  }
  in_.append(chunk, static_cast<std::size_t>(got));
  std::size_t start = 0;
  // take_line may call fail, which closes the socket and clears in_; testing fd_ first stops the
  // loop before it searches the emptied buffer.
  for (std::size_t end; fd_ >= 0 && (end = in_.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string_view line(in_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(line, now);
  }
  if (fd_ < 0) return;
  // Keeps the unfinished tail for the next read: "7074" now and "000\n" later make one line.
  in_.erase(0, start);
  // Only the unfinished tail is measured, which keeps a peer that never ends its line from growing
  // the buffer without bound.
  if (in_.size() > kMaxLine) fail("rigctld sent a line of more than 200 bytes", now);
}

void RigLink::start_connect(RigClock::time_point now) {
  fd_ = socket(address_.socket_address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    fail(std::strerror(errno), now);
    return;
  }
  in_.clear();
  out_.clear();
  phase_ = Phase::connecting;
  due_ = now + timings_.wait_at_most;
  // A connect may succeed at once; with EINPROGRESS its result is picked up later by
  // finish_connect.
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address_.socket_address), address_.length) ==
      0) {
    phase_ = Phase::idle;
    due_ = now;
    ask(now);
  } else if (errno != EINPROGRESS) {
    fail(std::strerror(errno), now);
  }
}

void RigLink::finish_connect(RigClock::time_point now) {
  int code = 0;
  socklen_t size = sizeof code;
  // SO_ERROR holds the outcome of the pending connect, with 0 for success.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
  if (code == EINPROGRESS) return;
  if (code != 0) {
    fail(std::strerror(code), now);
    return;
  }
  phase_ = Phase::idle;
  ask(now);
}

void RigLink::ask(RigClock::time_point now) {
  phase_ = Phase::asking;
  asked_at_ = now;
  due_ = now + timings_.wait_at_most;
  expect_ = Expect::frequency;
  // Answers gather in next_, and reading_ is replaced only when the set is complete, so no reading
  // mixes two rounds.
  next_ = {};
  frequency_refused_ = false;
  // Both questions go out together and share one time limit. The answers come back in order, as
  // frequency, mode and passband lines, which expect_ follows.
  out_ = "f\nm\n";
  send_pending(now);
}

void RigLink::send_pending(RigClock::time_point now) {
  while (!out_.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const ssize_t sent = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // When the socket is full the rest stays in out_, and events() then asks for POLLOUT to
      // continue.
      if (errno != EAGAIN && errno != EWOULDBLOCK) fail(std::strerror(errno), now);
      return;
    }
    out_.erase(0, static_cast<std::size_t>(sent));
  }
}

void RigLink::take_line(std::string_view line, RigClock::time_point now) {
  // Some daemons close every answer with the report of success; it answers nothing.
  if (line == "RPRT 0") return;
  // A line nobody asked for would shift later answers against their questions, so the connection
  // is dropped.
  if (phase_ != Phase::asking) {
    fail("rigctld sent \"" + shown(line) + "\" unasked", now);
    return;
  }
  const bool refused = line.starts_with("RPRT ");
  switch (expect_) {
    case Expect::frequency:
      if (refused) {
        // The refusal is only noted here; the round fails once the answer to m is in.
        frequency_refused_ = true;
        problem_ = "rigctld answered f with " + shown(line);
      } else if (!whole_number(line, next_.hz)) {
        fail("rigctld sent \"" + shown(line) + "\" for the frequency", now);
        return;
      }
      expect_ = Expect::mode;
      return;
    case Expect::mode:
      // A refused m brings one RPRT line in place of two, so the round ends here without a
      // passband line, and mode stays as ask cleared it.
      if (!refused) {
        next_.mode = std::string(line);
        expect_ = Expect::passband;
        return;
      }
      break;
    case Expect::passband:
      if (!refused && !whole_number(line, next_.passband_hz)) {
        fail("rigctld sent \"" + shown(line) + "\" for the passband", now);
        return;
      }
      break;
  }
  if (frequency_refused_) {
    fail(problem_, now);
    return;
  }
  reading_ = std::move(next_);
  has_reading_ = true;
  ++readings_;
  phase_ = Phase::idle;
  // The interval runs from the question, not the answer: asked at 0 s with ask_every 5 s, an
  // answer at 1 s sets the next question for 5 s, and one at 7 s makes it due at once.
  due_ = std::max(asked_at_ + timings_.ask_every, now);
}

// The shared way out of every failure. It leaves fd_ at -1, which callers test to see that the
// link is gone, and withdraws the last reading so that it does not pass for a current one.
void RigLink::fail(std::string reason, RigClock::time_point now) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  phase_ = Phase::waiting;
  due_ = now + timings_.retry_after;
  has_reading_ = false;
  out_.clear();
  in_.clear();
  problem_ = std::move(reason);
  ++failures_;
}

bool read_rig(const RigAddress& address, std::chrono::milliseconds timeout, RigReading& reading,
              std::string& error) {
  RigLink link(address, {timeout, timeout, timeout});
  const RigClock::time_point deadline = RigClock::now() + timeout;
  for (RigClock::time_point now = RigClock::now();; now = RigClock::now()) {
    link.on_tick(now);
    if (link.reading() != nullptr) {
      reading = *link.reading();
      return true;
    }
    if (link.failures() > 0) {
      error = link.problem();
      return false;
    }
    // Bounds the whole call, since the link alone allows timeout for connecting and again for the
    // answer. With 2 s and a connect that took 1.5 s, the answer has 0.5 s left.
    if (now >= deadline) {
      error = "no answer within " + duration_text(timeout);
      return false;
    }
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the time came. The floor
    // of 0 below matters as poll takes a negative timeout as no limit.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, link.next_tick()) - now);
    pollfd watch{link.fd(), link.events(), 0};
    const int ready = poll(&watch, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
    if (ready <= 0) continue;
    now = RigClock::now();
    if ((watch.revents & POLLOUT) != 0) link.on_writable(now);
    // Hang-ups and errors go to on_readable, whose recv or SO_ERROR check finds the reason. If
    // on_writable has just failed, fd_ is -1 and this call does nothing.
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0) link.on_readable(now);
  }
}

}  // namespace logbook
