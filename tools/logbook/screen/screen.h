// The logging screen's logic: the form, the latest contacts of the log, what is known
// of the call typed, browsing the log, the station around the log, and the message for
// line 25, with what each key does on the open log. Nothing here draws; a frame of the screen is
// made from this state (frame.h) and drawn through the console.
//
// Invariants
//  (1) latest holds the last contacts of the log in calendar order, newest first, at
//      most kLatestShown of them, as they stand after the last key.
//  (2) A key that stores a contact clears the form; a refused one leaves the form as
//      it was and sets a message with the bell.
//  (3) message is set by the key that caused it and cleared by the next key (or set
//      by screen_log_changed when it drops the contact shown).
//  (4) worked, place and partial describe the call in the form after every key, and
//      latest, worked and worked_count the log as it stands after screen_log_changed.
//  (5) browsing is set exactly while the form holds a contact read from the log;
//      browsed_key is then its key 1 value as stored, by which F4 and F8 find it, and
//      browsed_texts the form's field texts as last read or saved.
//  (6) While a question is asked, message is the question and the next key answers
//      it; no key is then typed into the form.
//  (7) While the form holds a new contact (not browsing), its BAND and MODE that no key
//      has typed since it was last cleared hold what the rig's latest reading gave
//      (form_offer): the band of the frequency, empty outside every band; the mode as
//      the log stores it with its submode (USB for SSB on USB), empty for a mode the
//      rig cannot know (rig_mode.h). A field typed is never overwritten; a rig that
//      goes away leaves them as they are; a reading taken while browsing fills the
//      form once it is cleared.
// Requires: LOGBOOK is open (and the prefix tables when prefixes_open) while keys are
// handled. Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_view.h"
#include "log/prefix_lookup.h"
#include "station/rig_client.h"
#include "tools/logbook/screen/form.h"
#include "tools/logbook/screen/station_status.h"

namespace logbook {

constexpr int kLatestShown = 8;
constexpr int kWorkedShown = 4;
constexpr int kPartialShown = 12;
// The first row of the form.
constexpr int kFormTop = 2;

// The question on line 25 that the next key answers.
enum class Question { none, delete_contact, leave };

struct Screen {
  Form form = make_form(kFormTop);
  bool prefixes_open = false;
  std::vector<std::string> known_calls;  // for the partial-call check
  std::vector<ContactView> latest;

  // What is known of the call in the form.
  std::string call;                  // the call the three below are for
  std::vector<ContactView> worked;   // the latest contacts made with it, newest first,
                                     // at most kWorkedShown
  long worked_count = 0;             // all of them
  StoredLookup place;                // from the prefix tables
  std::vector<std::string> partial;  // known calls that contain it, at most kPartialShown

  KeyNo browse_key = 1;  // 1 date, 2 call, 3 prefix, 4 zone
  bool browsing = false;
  std::string browsed_key;
  std::vector<std::string> browsed_texts;  // in the form's field order
  Question asking = Question::none;
  bool help = false;  // the key table shows in place of the lists

  std::string message;  // for line 25; "" for none
  bool bell = false;    // the message comes with the bell

  StationStatus station;  // for the status row
};

// What the program does after a key.
enum class KeyOutcome { stay, leave };

// A screen on the open log, its latest contacts read, the clock at now.
Screen open_screen(bool prefixes_open, std::vector<std::string> known_calls, std::time_t now);

// Handles one key as read_key gives it:
//  Enter    stores the form's contact by the rules of `logbook add` (PF1 and ZON3 from
//           the prefix tables when the form leaves them blank)
//  PgUp     the contact before the one in the form (the last one when none is), PgDn
//           the one after it (the first), in the order of the browsing key
//  F3       the next browsing key: date, call, prefix, zone
//  F2       the first contact at or after the form's value of the browsing key
//  F4       rewrites the browsed contact with the form
//  F8       on a browsed contact asks on line 25; Y deletes it, any other key keeps it
//  F1       shows or hides the keys
//  Esc, F10, Ctrl-C
//           leave, but first ask on line 25 when the form holds a contact that is not
//           stored (a field other than date and time typed in, or a browsed contact
//           changed since it was read or saved); Y leaves, any other key goes back
// Every other key goes to the form (Delete among them: the character under the cursor).
KeyOutcome screen_key(Screen& screen, int key);

// Lets the clock of the form run on to now.
void screen_tick(Screen& screen, std::time_t now);

// True when screen_key(screen, key) may change the log: Enter (storing), F4 on a
// browsed contact (rewriting it), Y or y answering the delete question. A loop holds
// such a key back while another program reads the log, and hands it on afterwards.
bool screen_key_writes(const Screen& screen, int key);

// What the loop learns of the station, for the status row and the form. Each may be
// called at any time between two keys; none touches the log.
//
// The rig, for a screen started with one: reading is its latest answer, nullptr while
// it is not connected (or has not answered yet). The first call makes the row show
// the rig; a reading fills BAND and MODE by (7). Call it once before the first frame
// and again whenever the link's reading changes.
void screen_rig(Screen& screen, const RigReading* reading);
// A QSO that came over UDP and was stored, as the intake words it ("WSJT-X: K1ABC FT8
// 12:03", udp_intake.h): the row shows it as the last QSO. The loop calls
// screen_log_changed as well.
void screen_udp_qso(Screen& screen, std::string text);
// What stops QSOs coming over UDP ("UDP 127.0.0.1:2237 taken: no WSJT-X QSOs"), shown on
// the row until replaced; "" clears it.
void screen_udp_problem(Screen& screen, std::string problem);

// Reads the log again after another program (a command through the owner, a QSO over
// UDP) changed it: the latest contacts, and the contacts made with the call in the
// form. A browsed contact that is no longer in the log under its key (deleted, or its
// date, time or call changed elsewhere) is dropped: the form is cleared as after a
// store (the rig fills it again; the clock shows at the next screen_tick), a question
// about it is withdrawn, and line 25 says so with the bell. A browsed contact still
// there keeps the form as it stands, the operator's edits with it: F4 then writes the
// form over what the other program changed.
// Requires: LOGBOOK is open, as for screen_key.
void screen_log_changed(Screen& screen);

// The name of a browsing key: "date", "call", "prefix", "zone".
const char* browse_key_name(KeyNo k);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_SCREEN_H_
