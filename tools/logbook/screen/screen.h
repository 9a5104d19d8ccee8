// The logging screen's logic: the form, the latest contacts of the log, the message
// for line 25, and what each key does on the open log. Nothing here draws; a frame
// of the screen is made from this state (frame.h) and drawn through the console.
//
// Invariants
//  (1) latest holds the last contacts of the log in calendar order, newest first, at
//      most kLatestShown of them, as they stand after the last key.
//  (2) A key that stores a contact clears the form; a refused one leaves the form as
//      it was and sets a message with the bell.
//  (3) message is set by the key that caused it and cleared by the next key.
// Requires: LOGBOOK is open (and the prefix tables when prefixes_open) while keys are
// handled. Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_

#include <ctime>
#include <string>
#include <vector>

#include "log/contact_view.h"
#include "tools/logbook/screen/form.h"

namespace logbook {

constexpr int kLatestShown = 8;
// The first row of the form.
constexpr int kFormTop = 2;

struct Screen {
  Form form = make_form(kFormTop);
  bool prefixes_open = false;
  std::vector<ContactView> latest;
  std::string message;  // for line 25; "" for none
  bool bell = false;    // the message comes with the bell
};

// What the program does after a key.
enum class KeyOutcome { stay, leave };

// A screen on the open log, its latest contacts read, the clock at now.
Screen open_screen(bool prefixes_open, std::time_t now);

// Handles one key as read_key gives it: Enter stores the form's contact by the rules
// of `logbook add` (PF1 and ZON3 from the prefix tables when the form leaves them
// blank), Esc and F10 leave, every other key goes to the form.
KeyOutcome screen_key(Screen& screen, int key);

// Lets the clock of the form run on to now.
void screen_tick(Screen& screen, std::time_t now);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_
