// Keyboard decoding: the terminal's escape sequences for cursor, editing and function
// keys, mapped to the scan codes of the keyboard's two-step form. Kept apart from the
// terminal handling so it can be tested on plain bytes.
#ifndef LOGBOOK_PLATFORM_KEYBOARD_H_
#define LOGBOOK_PLATFORM_KEYBOARD_H_

#include <string_view>

namespace logbook {

// The scan code of a complete escape sequence (the bytes after ESC), or 0 when the
// sequence names no key the console knows.
int scan_code_of(std::string_view sequence);

// Restores the terminal mode if a read changed it; safe to call at any time.
void keyboard_restore();

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_KEYBOARD_H_
