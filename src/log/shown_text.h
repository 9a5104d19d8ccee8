// Text as a message shows it: whatever bytes a user or a file gave, what reaches the
// terminal is valid UTF-8, so a message never holds a broken character.
//
// Invariants
//  (1) A character is a valid UTF-8 sequence (no overlong form, no surrogate, at most
//      U+10FFFF); any other byte is one character of its own number, as Latin-1 reads
//      it (0xE9 is U+00E9).
//  (2) shown_text gives back valid UTF-8 text of character_count characters.
// Pure functions; no state.
#ifndef LOGBOOK_LOG_SHOWN_TEXT_H_
#define LOGBOOK_LOG_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace logbook {

// The character that starts at text[at] (at < text.size()): its code point and its
// length in bytes.
std::pair<char32_t, std::size_t> character_at(std::string_view text, std::size_t at);
// text with every character as valid UTF-8.
std::string shown_text(std::string_view text);
// The number of characters of text.
std::size_t character_count(std::string_view text);
// One character for a message: '-' for printable ASCII, 'é' (U+00E9) beyond ASCII,
// U+0009 for a control character.
std::string character_shown(char32_t cp);

}  // namespace logbook

#endif  // LOGBOOK_LOG_SHOWN_TEXT_H_
