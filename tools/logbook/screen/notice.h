// What a terminal too small for the logging screen shows in its place: what the
// screen needs, the terminal's own size, and how to go on, with the question the
// screen is asking (if any) as a paragraph after it.
//
// Invariants
//  (1) No line is longer than columns - 1 (the last column stays free, so that no
//      write wraps or scrolls the terminal), and there are at most rows lines.
//  (2) Lines break between words; a word is cut only where it alone is wider than a
//      line.
//  (3) The longest wording that fits whole is chosen; only a terminal too small for
//      the shortest one sees it cut after its last whole line.
// Pure functions.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_NOTICE_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_NOTICE_H_

#include <string>
#include <vector>

namespace logbook {

// text in lines of at most width characters (at least 1), broken at spaces.
std::vector<std::string> wrap_words(const std::string& text, int width);

// The notice's lines for a terminal of columns x rows. question is the screen's
// question on line 25, "" for none; with one, the notice leaves out "press Esc to
// leave", which would answer it.
std::vector<std::string> too_small_notice(int columns, int rows, const std::string& question);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_NOTICE_H_
