#include "tools/logbook/screen/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/station.h"
#include "tools/logbook/report_handler.h"
#include "tools/logbook/screen/display.h"
#include "tools/logbook/screen/frame.h"
#include "tools/logbook/screen/known_calls.h"
#include "tools/logbook/screen/notice.h"
#include "tools/logbook/screen/screen.h"

namespace logbook {
namespace {

// A fatal report under the screen: the screen gives way to the report's line, and the
// process ends (the held terminal's mode comes back as it does).
void show_report(const EngineReport& report) {
  clear_screen();
  move_cursor(0, 0);
  std::fputs(report_line(report).c_str(), stderr);
  std::fflush(stderr);
}

// Milliseconds until the next whole second, when the clock next changes.
int until_next_second() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
  return static_cast<int>(1000 - ms);
}

// Draws the screen, or the notice of a terminal too small for it; false for the notice.
bool draw(Display& display, const Screen& screen) {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  if (terminal_size(columns, rows) && (columns < kScreenColumns || rows < kScreenRows)) {
    draw_too_small(
        display,
        too_small_notice(columns, rows, screen.asking != Question::none ? screen.message : ""));
    return false;
  }
  draw_frame(display, screen_frame(screen), screen.message, screen.bell);
  return true;
}

// The keys a terminal too small for the screen takes: those that leave, and the
// answer to a question.
bool taken_out_of_sight(const Screen& screen, int key) {
  return key == kKeyEscape || key == kKeyF10 || key == kKeyCtrlC || screen.asking != Question::none;
}

// Shows on the screen what a step of the station brought.
void show_station(Screen& screen, const Station& station, const StationEvents& events) {
  if (events.log_changed) screen_log_changed(screen);
  for (const UdpOutcome& arrival : events.arrivals) {
    if (arrival.kind == UdpOutcome::Kind::stored) screen_udp_qso(screen, station.intake.last);
  }
  if (station.rig) screen_rig(screen, station.rig->reading());
}

}  // namespace

int run_screen_session(const StationOptions& options) {
  if (!open_log()) return kExitFailed;
  const bool prefixes_open = open_prefix_tables();
  set_report_handler(show_report);
  Station station;
  std::string owner_problem;
  const bool owning = station_start(station, options, owner_problem);
  const std::function<void(char*)> fill = prefix_fill(prefixes_open);
  {
    const HeldTerminal terminal;
    Screen screen =
        open_screen(prefixes_open, read_known_calls(known_calls_path()), std::time(nullptr));
    if (!owning) screen.message = "Other commands wait for this screen: " + owner_problem;
    if (options.rig) screen_rig(screen, nullptr);
    if (!station.udp_problem.empty()) screen_udp_problem(screen, station.udp_problem);
    Display display;
    int held_key = kNoKey;  // a key that changes the log, waiting for readers to end
    Question held_asking = Question::none;
    std::vector<pollfd> fds;
    for (bool leave = false; !leave;) {
      const bool shown = draw(display, screen);
      screen.bell = false;  // rung once
      // Keys wait while another command changes the log, and behind a held key.
      const bool keys = held_key == kNoKey && owner_log_readable(station.owner);
      fds.clear();
      if (keys) fds.push_back({STDIN_FILENO, POLLIN, 0});
      station_poll_fds(station, fds);
      int wait = until_next_second();
      const int station_wait = station_wait_ms(station, OwnerClock::now());
      if (station_wait >= 0) wait = std::min(wait, station_wait);
      static_cast<void>(poll(fds.data(), fds.size(), wait));
      show_station(screen, station, station_step(station, fds, OwnerClock::now(), fill));
      int key = kNoKey;
      if (held_key != kNoKey && owner_log_free(station.owner)) {
        // A question that another program's change withdrew takes no answer.
        if (screen.asking == held_asking) key = held_key;
        held_key = kNoKey;
        station.hold_keys = false;
      } else if (keys) {
        key = read_key_wait(0);
      }
      if (key == kEndOfInput) break;
      if (key == kNoKey) {
        for (int signal = take_signal(); signal != 0; signal = take_signal()) {
          if (signal == SIGWINCH) {
            display.valid = false;
          } else {
            leave = true;
          }
        }
      } else if (shown || taken_out_of_sight(screen, key)) {
        if (screen_key_writes(screen, key) && !owner_log_free(station.owner)) {
          held_key = key;
          held_asking = screen.asking;
          station.hold_keys = true;
          screen.message = "Waiting for another command to finish reading the log";
        } else {
          leave = screen_key(screen, key) == KeyOutcome::leave;
        }
      }
      screen_tick(screen, std::time(nullptr));
    }
    station_stop(station);
    clear_screen();
    move_cursor(0, 0);
  }
  close_log();
  return kExitOk;
}

}  // namespace logbook
