// logbook-screen-bench: how long the logging screen takes from the key that stores a
// contact to the next frame drawn, and from a "QSO Logged" datagram sent to the contact
// stored and the next frame drawn, on a large log.
//
//   logbook-screen-bench                   1,000,000 contacts, 1,000 stores
//   logbook-screen-bench --records 100000 --stores 200 --dir /tmp
//
// The log is the benchmark workload's contacts added through the engine in a folder of
// its own. Then the screen's own code runs on it as the `logbook screen` program runs
// it, with the console's output captured instead of sent to a terminal: for each store
// the keys of a new contact are typed (not timed), then Enter is handled (the contact
// checked by the rules of `logbook add` and stored, the latest contacts read again)
// and the next frame is made and drawn (timed together). The known calls are the list
// the screen reads. Then the screen's station loop runs as the program runs it (the
// owner's socket, a UDP port on loopback): for each datagram, one is sent from a socket
// of the benchmark's own, and the loop's steps are timed from the send until the step
// that stored its contact has shown it and the frame is drawn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "../workload.h"
#include "platform/host.h"
#include "station/datagram_builder.h"
#include "tools/logbook/owner/station.h"
#include "tools/logbook/screen/display.h"
#include "tools/logbook/screen/frame.h"
#include "tools/logbook/screen/known_calls.h"
#include "tools/logbook/screen/screen.h"

namespace logbook::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int records = 1000000;
  int stores = 1000;
  int datagrams = 200;
  std::string dir = "/tmp";
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-screen-bench: %s\n", what.c_str());
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      o.records = std::atoi(argv[i + 1]);
    } else if (name == "--stores") {
      o.stores = std::atoi(argv[i + 1]);
    } else if (name == "--datagrams") {
      o.datagrams = std::atoi(argv[i + 1]);
    } else if (name == "--dir") {
      o.dir = argv[i + 1];
    } else {
      fail("unknown option " + name);
    }
  }
  if (o.records < 0 || o.stores < 1 || o.datagrams < 1) {
    fail("--records, --stores and --datagrams must be positive");
  }
  return o;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void type(Screen& screen, const std::string& keys) {
  for (char c : keys) static_cast<void>(screen_key(screen, static_cast<unsigned char>(c)));
}

// A call of its own for the i-th contact of a run ("DL0AAA", "DL1AAA", ... "DL0BAA"), so
// that no two contacts of a minute are the same QSO.
std::string call_of(const char* prefix, int i) {
  std::string call = prefix + std::to_string(i % 10);
  for (int n = i / 10, k = 0; k < 3; n /= 26, ++k) call += static_cast<char>('A' + n % 26);
  return call;
}

std::string quantiles(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const auto at = [&times](double q) {
    return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
  };
  char text[96];
  std::snprintf(text, sizeof text, "median %.3f ms, p99 %.3f ms, max %.3f ms", at(0.5), at(0.99),
                times.back());
  return text;
}

// The times from a "QSO Logged" datagram sent to its contact stored and the frame drawn,
// for count datagrams, through the station loop of the screen on the open log.
std::vector<double> datagram_times(Screen& screen, Display& display, int count) {
  StationOptions options;
  options.udp = UdpEndpoint{.address = INADDR_LOOPBACK, .port = 0};
  Station station;
  std::string problem;
  if (!station_start(station, options, problem) || station.wsjtx.fd < 0) {
    fail("the station cannot start: " + problem + station.udp_problem);
  }
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(station.wsjtx.endpoint.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<double> times;
  std::vector<pollfd> fds;
  for (int i = 0; i < count; ++i) {
    test::SentQso qso;
    qso.call = call_of("K", i);
    qso.on_ms = test::clock_ms(i / 3600 % 24, i / 60 % 60, i % 60);
    qso.off_ms = qso.on_ms;
    const std::string bytes = test::qso_logged(qso).bytes;
    const Clock::time_point start = Clock::now();
    if (sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
      fail("a datagram could not be sent");
    }
    for (bool shown = false; !shown;) {
      fds.clear();
      station_poll_fds(station, fds);
      if (poll(fds.data(), fds.size(), 1000) <= 0) fail("no datagram came within a second");
      const StationEvents events = station_step(station, fds, OwnerClock::now(), {});
      for (const UdpOutcome& arrival : events.arrivals) {
        if (arrival.kind != UdpOutcome::Kind::stored)
          fail("a datagram was not stored: " + arrival.line + arrival.why);
        screen_udp_qso(screen, station.intake.last);
        shown = true;
      }
      if (events.log_changed) screen_log_changed(screen);
    }
    draw_frame(display, screen_frame(screen), screen.message, screen.bell);
    times.push_back(ms(Clock::now() - start));
  }
  close(sender);
  station_stop(station);
  return times;
}

}  // namespace
}  // namespace logbook::bench

int main(int argc, char** argv) {
  using namespace logbook;
  using namespace logbook::bench;
  const Options o = parse(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::path(o.dir) / ("logbook-screen-bench-" + std::to_string(host_process_id()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  if (create_database("", 0) != 0) fail("cannot make the log in " + folder.string());
  const FileNo files[] = {0, -1};
  if (open_database("", files) != 0) fail("cannot open the log");

  const Clock::time_point fill_start = Clock::now();
  for (const Contact& c : make_workload(o.records, 20261223).contacts) {
    const Image image = image_of(c);
    if (record_add(0, image.data()) != 0) fail("the workload's contacts could not be added");
  }
  std::printf("log of %d contacts made in %.1f s\n", o.records,
              ms(Clock::now() - fill_start) / 1000);

  std::string drawn;
  host_capture_output(&drawn);
  Screen screen = open_screen(false, read_known_calls(known_calls_path()), std::time(nullptr));
  Display display;
  draw_frame(display, screen_frame(screen), screen.message, screen.bell);
  constexpr int kShiftTab = 128 + 15;
  constexpr int kHome = 128 + 71;
  std::vector<double> times;
  for (int i = 0; i < o.stores; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    for (int key : {kShiftTab, kShiftTab, kHome}) static_cast<void>(screen_key(screen, key));
    type(screen, "261223\t");
    static_cast<void>(screen_key(screen, kHome));
    type(screen, std::string(time) + "\t" + call_of("DL", i) + "\t\t599\t599\t20\tcw");
    drawn.clear();
    const Clock::time_point start = Clock::now();
    static_cast<void>(screen_key(screen, 13));
    draw_frame(display, screen_frame(screen), screen.message, screen.bell);
    times.push_back(ms(Clock::now() - start));
    if (screen.bell) fail("a store was refused: " + screen.message);
  }
  const std::vector<double> datagrams = datagram_times(screen, display, o.datagrams);
  host_capture_output(nullptr);
  close_database();
  std::filesystem::current_path(o.dir);
  std::filesystem::remove_all(folder);

  std::printf("Enter to the next frame drawn, %d stores: %s\n", o.stores, quantiles(times).c_str());
  std::printf(
      "a \"QSO Logged\" datagram to its contact stored and the frame drawn, %d "
      "datagrams: %s\n",
      o.datagrams, quantiles(datagrams).c_str());
  return 0;
}
