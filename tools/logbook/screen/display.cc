#include "tools/logbook/screen/display.h"

#include <string>

#include "console/console.h"

namespace logbook {

void draw_frame(Display& display, const Frame& next, const std::string& message, bool bell) {
  if (!display.valid) {
    clear_screen();
    display.message_shown.clear();
  }
  for (std::size_t y = 0; y < next.rows.size(); ++y) {
    if (display.valid && display.shown.rows[y] == next.rows[y]) continue;
    put_text(0, static_cast<int>(y), next.rows[y].c_str());
  }
  if (message != display.message_shown || bell) {
    // The whole line but its last column, which would scroll the screen: a longer
    // message is cut, a shorter one blanks what an earlier one left.
    std::string line = message.substr(0, kScreenColumns - 1);
    line.resize(kScreenColumns - 1, ' ');
    show_status_at(line.c_str(), bell, next.cursor_x, next.cursor_y);
    display.message_shown = message;
  }
  move_cursor(next.cursor_x, next.cursor_y);
  display.shown = next;
  display.valid = true;
}

void draw_too_small(Display& display, int columns, int rows) {
  clear_screen();
  const std::string text = "The logging screen needs 80 x 25; this terminal is " +
                           std::to_string(columns) + " x " + std::to_string(rows) +
                           ". Enlarge it, or press Esc to leave.";
  put_text(0, 0, text.c_str());
  display.valid = false;
}

}  // namespace logbook
