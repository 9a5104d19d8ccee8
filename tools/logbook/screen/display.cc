#include "tools/logbook/screen/display.h"

#include <string>

#include <logbook/terminal.h>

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

void draw_too_small(Display& display, const std::vector<std::string>& lines) {
  clear_screen();
  for (std::size_t y = 0; y < lines.size(); ++y) put_text(0, static_cast<int>(y), lines[y].c_str());
  if (!lines.empty()) {
    move_cursor(static_cast<int>(lines.back().size()), static_cast<int>(lines.size()) - 1);
  }
  display.valid = false;
}

}  // namespace logbook
