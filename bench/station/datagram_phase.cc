/*
 * Sends datagrams to a running serve on the loopback address and times two things for a contact:
 * when serve's output names its call, and when a separate find process first succeeds. It first
 * runs finds to pick calls the log lacks, then works through them one datagram at a time by
 * polling. The first failure ends the phase with its reason in problem, and the times gathered so
 * far are still returned.
 */
#include "datagram_phase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "serve_process.h"
#include "tests/station/datagram_builder.h"

namespace logbook::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(2);

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The n-th call of the form 9A<digit><three letters>, a prefix the workload never uses.
std::string candidate(int n) {
  // The last digit of n becomes the number and the rest is written in base 26, lowest letter
  // first: 123 gives digit 3 and rest 12, so 9A3MAA.
  std::string call = "9A" + std::to_string(n % 10);
  for (int i = 0, rest = n / 10; i < 3; ++i, rest /= 26) call += static_cast<char>('A' + rest % 26);
  return call;
}

// The next candidate from *next on that `logbook find` does not find (a run before may
// have stored some), or empty.
std::string fresh_call(const std::string& program, int* next) {
  // Only status 1 counts as "not in the log"; a find that ends otherwise makes the search pass
  // over that candidate. Stepping *next past the call returned keeps the next search from choosing
  // it again, since nothing is stored yet.
  for (; *next < 10 * 26 * 26 * 26; ++*next) {
    const std::string call = candidate(*next);
    if (run_batch(program, {{"find", call}}, false).front().status == 1) {
      ++*next;
      return call;
    }
  }
  return "";
}

}  // namespace

std::string free_udp_port() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The
  // socket is closed so that serve can bind the port; on failure the result is "0".
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return std::to_string(port);
}

DatagramTimes datagram_phase(const std::string& program, const std::string& port, int count) {
  DatagramTimes times;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    times.problem = "cannot make a UDP socket";
    return times;
  }
  const sockaddr_in to = loopback(std::stoi(port));
  // The calls are chosen before the first send, so that what serve says about the finds
  // that chose them is all written before the lines watched for.
  std::vector<std::string> calls;
  for (int next = 0; static_cast<int>(calls.size()) < count;) {
    calls.push_back(fresh_call(program, &next));
    if (calls.back().empty()) {
      times.problem = "the log holds every call the datagram phase may send";
      close(fd);
      return times;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < count && times.problem.empty(); ++i) {
    test::SentQso qso;
    qso.call = calls[static_cast<std::size_t>(i)];
    qso.on_ms = test::clock_ms(i / 60 % 24, i % 60, 0);
    qso.off_ms = qso.on_ms + 30000;
    const std::string bytes = test::qso_logged(qso).bytes;
    // Measured before the send, so the search below covers only output written from here on and
    // cannot miss a quick reply.
    const std::size_t seen = serve_output().size();
    const Clock::time_point sent = Clock::now();
    if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(bytes.size())) {
      times.problem = "cannot send a datagram to 127.0.0.1:" + port;
      break;
    }
    while (serve_output().find(qso.call, seen) == std::string::npos) {
      if (Clock::now() - sent > kPatience) {
        times.problem = "serve printed no line for " + qso.call + " within 2 s of its datagram";
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // The break in the polling loop leaves only that loop; this one ends the phase.
    if (!times.problem.empty()) break;
    times.stored.push_back({ms_since(sent), 0});
    // Each try is a whole process run, so no pause is needed. The 2 s still count from the send,
    // not from the stored line.
    while (run_batch(program, {{"find", qso.call}}, false).front().status != 0) {
      if (Clock::now() - sent > kPatience) {
        times.problem = "`logbook find " + qso.call + "` did not show the contact within 2 s";
        break;
      }
    }
    if (times.problem.empty()) times.found.push_back({ms_since(sent), 0});
  }
  close(fd);
  return times;
}

}  // namespace logbook::bench
