// Drawing frames of the logging screen on the terminal through the console: only the
// rows that changed since the frame drawn last, the screen's message on line 25, and
// the cursor back in its field.
//
// Invariants
//  (1) After draw_frame the terminal shows next and the message (its first 79
//      characters), with the cursor at next's cursor.
//  (2) A Display that is not valid (new, after a resize, after the too-small notice)
//      draws its next frame whole, on a cleared screen.
// Single-threaded; writes standard output only.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_DISPLAY_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_DISPLAY_H_

#include <string>
#include <vector>

#include "tools/logbook/screen/frame.h"

namespace logbook {

struct Display {
  Frame shown;
  std::string message_shown;  // on line 25
  bool valid = false;         // shown is what the terminal shows
};

// Draws next and message (with the bell when bell is set).
void draw_frame(Display& display, const Frame& next, const std::string& message, bool bell);

// Clears the screen and shows the lines of a notice (notice.h) from the top left
// corner, the cursor after the last; the display is drawn whole next time.
void draw_too_small(Display& display, const std::vector<std::string>& lines);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_DISPLAY_H_
