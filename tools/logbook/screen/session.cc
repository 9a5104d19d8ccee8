#include "tools/logbook/screen/session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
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

}  // namespace

int run_screen_session(const ScreenOptions& options) {
  if (!open_log()) return kExitFailed;
  const bool prefixes_open = open_prefix_tables();
  set_report_handler(show_report);
  {
    const HeldTerminal terminal;
    Screen screen =
        open_screen(prefixes_open, read_known_calls(known_calls_path()), std::time(nullptr));
    if (options.rig) screen_rig(screen, nullptr);
    Display display;
    for (bool leave = false; !leave;) {
      const bool shown = draw(display, screen);
      screen.bell = false;  // rung once
      const int key = read_key_wait(until_next_second());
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
        leave = screen_key(screen, key) == KeyOutcome::leave;
      }
      screen_tick(screen, std::time(nullptr));
    }
    clear_screen();
    move_cursor(0, 0);
  }
  close_log();
  return kExitOk;
}

}  // namespace logbook
