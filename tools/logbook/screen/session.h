// The logging screen at work on the terminal: the log of the current folder open, the
// terminal held in raw mode, a frame drawn after every key and every second (the
// running clock), until a key leaves (screen.h) or SIGTERM, SIGINT, SIGHUP, SIGPIPE or
// SIGXFSZ comes.
//
// Invariants
//  (1) A signal is taken between two keys: the key under way is finished first. A
//      signal leaves without a question.
//  (2) While the terminal is too small for the screen only the keys that leave and the
//      answer to a question on line 25 are taken, and the notice shows the question;
//      other keys are dropped, never typed into a form out of sight.
//  (3) On every way out the database is closed (a fatal report closes what the
//      engine can) and the terminal's mode is as it was found.
// Requires: standard input and output are a terminal.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_SESSION_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_SESSION_H_

#include "tools/logbook/owner/station_options.h"

namespace logbook {

// Runs the screen on the log of the current folder; the exit status.
int run_screen_session(const StationOptions& options = {});

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_SESSION_H_
