// logbook-screen-bench: how long the logging screen takes from the key that stores a
// contact to the next frame drawn, on a large log.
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
// the screen reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "../workload.h"
#include "platform/host.h"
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
    } else if (name == "--dir") {
      o.dir = argv[i + 1];
    } else {
      fail("unknown option " + name);
    }
  }
  if (o.records < 0 || o.stores < 1) fail("--records and --stores must be positive");
  return o;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void type(Screen& screen, const std::string& keys) {
  for (char c : keys) static_cast<void>(screen_key(screen, static_cast<unsigned char>(c)));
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
    type(screen, std::string(time) + "\tdl" + std::to_string(i % 10) + "abc\t\t599\t599\t20\tcw");
    drawn.clear();
    const Clock::time_point start = Clock::now();
    static_cast<void>(screen_key(screen, 13));
    draw_frame(display, screen_frame(screen), screen.message, screen.bell);
    times.push_back(ms(Clock::now() - start));
    if (screen.bell) fail("a store was refused: " + screen.message);
  }
  host_capture_output(nullptr);
  close_database();
  std::filesystem::current_path(o.dir);
  std::filesystem::remove_all(folder);

  std::sort(times.begin(), times.end());
  const auto at = [&times](double q) {
    return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
  };
  std::printf(
      "Enter to the next frame drawn, %d stores: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
      o.stores, at(0.5), at(0.99), times.back());
  return 0;
}
