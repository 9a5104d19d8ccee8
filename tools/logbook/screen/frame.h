// A frame of the logging screen: what rows 0 to 23 of an 80 x 25 terminal show for a
// screen's state, and where the cursor stands. Rows 0 to 22 are the form, what is known
// of its call and the latest contacts (or the keys); row 23 is the station's status
// row (station_status.h), shown under the keys too. Row 24 is the console's status
// line; the screen's message goes there through the console, not through the frame.
//
// Invariants
//  (1) Every row is exactly kScreenColumns characters, printable ASCII.
//  (2) The cursor is in the current field: at its column plus the form's cursor.
// Pure functions.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_FRAME_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_FRAME_H_

#include <array>
#include <string>

#include "tools/logbook/screen/screen.h"

namespace logbook {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kFrameRows = kScreenRows - 1;

struct Frame {
  std::array<std::string, kFrameRows> rows;
  int cursor_x = 0;
  int cursor_y = 0;
};

// The frame of screen.
Frame screen_frame(const Screen& screen);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_FRAME_H_
