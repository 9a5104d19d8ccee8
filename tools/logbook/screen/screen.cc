/*
 * Turns keys and outside events into changes of the Screen state and of the open log. screen_key
 * clears the last message, settles a pending question or runs the key's action, then refreshes
 * what is known of the form's call. Storing and deleting clear the form, while browsing and
 * finding load a record into it. The key 1 value in browsed_key ties the form to the log: the
 * contact is looked up again by it before it is stepped from, rewritten or deleted. Failed actions
 * end in refuse, which sets message and bell and leaves the form alone.
 */
#include "tools/logbook/screen/screen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include <logbook/terminal.h>

#include "log/contact_rules.h"
#include "log/log_walk.h"
#include "log/modes.h"
#include "station/rig_mode.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/screen/known_calls.h"

namespace logbook {
namespace {

constexpr KeyNo kKeys = 4;

using Record = std::vector<char>;

// Gives a buffer of exactly one record's size. first_of_walk and step_from copy as many bytes as
// the buffer has, so a record passed to them must come from here.
Record blank_record() {
  Record r(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, r.data());
  return r;
}

// The value of key k of a record, as the index holds it.
std::string key_of(KeyNo k, const char* record) {
  char key[kKeyBufferSize];
  // The string is built from the length returned, not up to a zero byte, so two keys compare equal
  // only when all their bytes do.
  const int n = record_key(kLogbook, k, record, key);
  return {key, static_cast<std::size_t>(n)};
}

// Walks backward from the end of the log and stops itself: the callback returns false once the
// eighth view is in, as 8 < 8 fails. A shorter log simply ends the walk earlier.
void read_latest(Screen& screen) {
  screen.latest.clear();
  walk_dates(
      "", "", true,
      [&screen](const char* record) {
        screen.latest.push_back(contact_view(record));
        return screen.latest.size() < static_cast<std::size_t>(kLatestShown);
      },
      false);
}

// Reads the contacts made with screen.call.
void read_worked(Screen& screen) {
  const std::string& call = screen.call;
  screen.worked.clear();
  screen.worked_count = 0;
  if (call.empty()) return;
  // The contacts with the call, newest first.
  std::vector<std::pair<std::string, ContactView>> made;
  walk_key(2, key_bound(2, call, ' '), "", false, [&made, &call](const char* record) {
    // The first record with another call ends the walk, which relies on key 2 keeping the contacts
    // of one call side by side.
    if (contact_field(record, ContactField::call) != call) return false;
    const ContactView view = contact_view(record);
    // The sort text is the date in calendar order followed by the time, so that comparing strings
    // compares moments.
    made.emplace_back(calendar_order(contact_field(record, ContactField::date)) + view.time, view);
    return true;
  });
  std::sort(made.begin(), made.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  // Counted before the list is cut: ten contacts give a worked_count of 10 and four entries in
  // worked.
  screen.worked_count = static_cast<long>(made.size());
  for (std::size_t i = 0; i < made.size() && i < static_cast<std::size_t>(kWorkedShown); ++i) {
    screen.worked.push_back(made[i].second);
  }
}

// Brings what is known of the form's call up to date.
void look_up_call(Screen& screen) {
  const std::string call = form_text(screen.form, ContactField::call);
  // An unchanged call costs no walk of the log. A caller that knows the log itself changed must
  // therefore call read_worked directly, as screen_log_changed does.
  if (call == screen.call) return;
  // Set before read_worked, which takes the call from here. The old place and partial are dropped
  // too, so an empty call leaves nothing behind from the one before.
  screen.call = call;
  screen.place = StoredLookup{};
  screen.partial.clear();
  read_worked(screen);
  if (call.empty()) return;
  if (screen.prefixes_open) screen.place = stored_lookup(call);
  screen.partial = calls_containing(screen.known_calls, call, kPartialShown);
}

// Offers the rig's latest reading to a new contact's BAND and MODE (invariant (7)).
void fill_from_rig(Screen& screen) {
  // A browsed contact keeps its stored band and mode. With no reading at hand nothing is offered,
  // so the fields stay as they are.
  if (screen.browsing || !screen.station.rig) return;
  const RigReading& reading = *screen.station.rig;
  form_offer(screen.form, ContactField::band, band_of_hz(reading.hz));
  const LogMode mode = log_mode_of_rig(reading.mode);
  form_offer(screen.form, ContactField::mode,
             mode.mode.empty() ? "" : mode_text(mode.mode, mode.submode).text);
}

// Clears the form after its contact was stored or deleted, or went away.
void clear_form(Screen& screen) {
  form_clear(screen.form);
  // Must come before fill_from_rig, which does nothing while browsing is set; otherwise the
  // cleared form would miss the rig's band and mode.
  screen.browsing = false;
  screen.browsed_key.clear();
  screen.browsed_texts.clear();
  fill_from_rig(screen);
}

// The common end of every refused action. It touches only the message and the bell, so the
// operator can correct the form and try again.
void refuse(Screen& screen, const std::string& why) {
  screen.message = why;
  screen.bell = true;
}

// Refuses with the message of the engine's code in errno.
void refuse_code(Screen& screen) {
  // Copied first, before another call can change errno. Codes from NOT_FOUND to DUPLICATE get the
  // engine's own text, others the general sentence.
  const int code = errno;
  refuse(screen, code >= NOT_FOUND && code <= DUPLICATE ? error_message(code)
                                                        : "The log refused the change");
}

// Refuses a contact that meets a stored one, naming that one.
void refuse_clash(Screen& screen, const Record& record, const Clash& clash, const char* self) {
  std::string why = clash_text(record.data(), clash, self, nullptr, nullptr);
  // The cast matters because toupper is undefined for a negative char, which a byte above 127 can
  // be.
  why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  refuse(screen, why);
}

std::string named(const char* what, const char* record) {
  const ContactView v = contact_view(record);
  return std::string(what) + " " + v.date + " " + v.time + " " + v.call;
}

// Makes the browsed contact the log's current record; false (NOT_FOUND) when it is
// gone.
bool find_browsed(const Screen& screen, Record& record) {
  char key[kKeyBufferSize] = {};
  std::memcpy(key, screen.browsed_key.data(), screen.browsed_key.size());
  return record_find(kLogbook, 1, key, record.data()) == 0;
}

std::vector<std::string> texts_of(const Form& form) {
  std::vector<std::string> texts;
  for (const FormField& f : form.fields) texts.push_back(f.text);
  return texts;
}

// The texts are taken from the form after loading, not from the record, so holds_unstored compares
// like with like and a contact just shown counts as unchanged.
void show_browsed(Screen& screen, const Record& record) {
  form_load(screen.form, record.data());
  screen.browsing = true;
  screen.browsed_key = key_of(1, record.data());
  screen.browsed_texts = texts_of(screen.form);
  screen.message = named("Contact", record.data()) + " (by " + browse_key_name(screen.browse_key) +
                   "): F4 saves, F8 deletes";
}

// True when leaving would lose what the form holds: a browsed contact changed since
// it was read or saved, or, with none browsed, text typed in a field other than the
// date and time (which the clock fills; the rig fills BAND and MODE).
bool holds_unstored(const Screen& screen) {
  if (screen.browsing) return texts_of(screen.form) != screen.browsed_texts;
  for (const FormField& f : screen.form.fields) {
    // A field typed in and then emptied again holds nothing to lose, so it does not count.
    if (f.typed && !f.text.empty() && !field_row(f.field).clock_filled) return true;
  }
  return false;
}

// The first record a walk by key k visits (all of them, forwards or backwards, from
// the value lo when forwards); false when there is none.
bool first_of_walk(KeyNo k, const std::string& lo, const std::string& hi, bool backward,
                   Record& out) {
  bool found = false;
  // Returning false ends the walk after one record; an empty walk never calls this and leaves
  // found false and out untouched.
  const RecordVisit take = [&](const char* record) {
    std::memcpy(out.data(), record, out.size());
    found = true;
    return false;
  };
  if (k == 1) {
    walk_dates(lo, "", backward, take);
  } else {
    walk_key(k, lo, hi, backward, take);
  }
  return found;
}

// The record after (or before) the browsed one in the order of key k; false at the end
// of the log.
bool step_from(const Screen& screen, const Record& from, bool backward, Record& out) {
  const KeyNo k = screen.browse_key;
  bool passed = false;
  bool found = false;
  // Skips records up to and including the browsed one, then takes the next. With A, B, C and B
  // browsed, A is passed over, B sets passed and C is copied. Key 1 identifies the contact even
  // when walking by another key, since several contacts may share a call, prefix or zone.
  const RecordVisit after_ours = [&](const char* record) {
    if (passed) {
      std::memcpy(out.data(), record, out.size());
      found = true;
      return false;
    }
    passed = key_of(1, record) == screen.browsed_key;
    return true;
  };
  if (k == 1) {
    // A date walk starts at the start (or backwards, the end) of the contact's day.
    walk_dates(contact_field(from.data(), ContactField::date), "", backward, after_ours);
  } else {
    const std::string value = key_of(k, from.data());
    std::string above = value;  // the least value above every one equal to value
    // Going backward, the walk has to start beyond all contacts with the same value, because the
    // one before may share it. A value ending in a blank gets an upper bound ending in '!'.
    ++above.back();
    walk_key(k, backward ? "" : value, backward ? above : "", backward, after_ours);
  }
  return found;
}

void browse(Screen& screen, bool backward) {
  Record record = blank_record();
  Record from = blank_record();
  // If the browsed contact has gone from the log there is no place to step from, so browsing
  // starts afresh at the first or last contact.
  const bool stepping = screen.browsing && find_browsed(screen, from);
  const bool found = stepping ? step_from(screen, from, backward, record)
                              : first_of_walk(screen.browse_key, "", "", backward, record);
  if (!found) {
    // refuse_code reads errno, so the reason is put there: an end of the log when stepping,
    // NOT_FOUND when the walk met no contact at all.
    errno = backward ? AT_BEGINNING : AT_END;
    if (!stepping) errno = NOT_FOUND;
    return refuse_code(screen);
  }
  show_browsed(screen, record);
}

// The form's value of the browsing key as the key holds it; "" with a message when
// the form gives none.
std::string key_value_of_form(Screen& screen) {
  switch (screen.browse_key) {
    case 1: {
      const std::string dt = form_text(screen.form, ContactField::date);
      // A date whose year comes out as 0 counts as none given, and the caller then asks for one.
      if (dt_year(dt) == 0) break;
      return dt;
    }
    case 2:
      return form_text(screen.form, ContactField::call);
    case 3:
      return form_text(screen.form, ContactField::prefix);
    default:
      return zone_text(form_text(screen.form, ContactField::zone));
  }
  return "";
}

// An exact match is not needed: the walk takes the first contact at or after the value, so a call
// that is not in the log shows the next one in key order.
void find_by_form(Screen& screen) {
  const std::string value = key_value_of_form(screen);
  if (value.empty()) {
    return refuse(screen, std::string("Type the ") + browse_key_name(screen.browse_key) +
                              " to find in its field first");
  }
  Record record = blank_record();
  const KeyNo k = screen.browse_key;
  if (!first_of_walk(k, k == 1 ? value : key_bound(k, value, '\0'), "", false, record)) {
    errno = NOT_FOUND;
    return refuse_code(screen);
  }
  show_browsed(screen, record);
}

void store(Screen& screen) {
  Record record = blank_record();
  std::string error;
  if (!form_record(screen.form, record.data(), error)) return refuse(screen, error);
  Clash clash;
  if (add_contact(record.data(), screen.prefixes_open, clash) != 0) {
    // A clash is tested before the engine's code because it can name the contact in the way.
    if (clash.kind != ClashKind::none) return refuse_clash(screen, record, clash, nullptr);
    return refuse_code(screen);
  }
  // The form is emptied only after the contact is in the log. The message is made from record,
  // which still holds what the form no longer does.
  clear_form(screen);
  read_latest(screen);
  screen.message = named("Added", record.data());
}

void update(Screen& screen) {
  if (!screen.browsing) return refuse(screen, "No contact to change: PgUp, PgDn or F2 first");
  Record record = blank_record();
  std::string error;
  if (!form_record(screen.form, record.data(), error)) return refuse(screen, error);
  if (screen.prefixes_open) fill_from_prefixes(record.data(), true);
  char self[kKeyBufferSize] = {};
  std::memcpy(self, screen.browsed_key.data(), screen.browsed_key.size());
  // The contact's own key goes along, so that it is not taken for a clash with itself when its
  // date, time and call stay the same.
  const Clash clash = find_clash(record.data(), self);
  if (clash.kind != ClashKind::none) return refuse_clash(screen, record, clash, self);
  Record stored = blank_record();
  // record_update is given no key and acts on the current record, so find_browsed comes right
  // before it. The contact found is read into stored, as reading it into record would wipe out the
  // edits.
  if (!find_browsed(screen, stored) || record_update(kLogbook, record.data()) != 0) {
    return refuse_code(screen);
  }
  // A change of date, time or call changes key 1, so the old key would no longer find the contact.
  // The new texts make the form count as saved.
  screen.browsed_key = key_of(1, record.data());
  screen.browsed_texts = texts_of(screen.form);
  read_latest(screen);
  screen.message = named("Changed", record.data());
}

bool is_yes(int key) {
  return key == 'y' || key == 'Y';
}

// Deletes nothing itself: it sets asking, and screen_key hands the next key to answer_delete.
void ask_delete(Screen& screen) {
  if (!screen.browsing) return refuse(screen, "No contact to delete: PgUp, PgDn or F2 first");
  Record stored = blank_record();
  screen.asking = Question::delete_contact;
  // The question names the contact as the log holds it, not with edits made in the form. The
  // temporary blank record lives until the whole statement ends, so its pointer holds during the
  // call.
  screen.message =
      named("Delete", find_browsed(screen, stored) ? stored.data() : blank_record().data()) +
      "? Y deletes it, any other key keeps it";
}

void answer_delete(Screen& screen, int key) {
  Record stored = blank_record();
  if (!is_yes(key)) {
    screen.message = "Kept";
    return;
  }
  // The contact is found again because record_delete acts on the current record. The copy in
  // stored then serves the message after the record is gone.
  if (!find_browsed(screen, stored) || record_delete(kLogbook) != 0) return refuse_code(screen);
  clear_form(screen);
  read_latest(screen);
  screen.message = named("Deleted", stored.data());
}

}  // namespace

const char* browse_key_name(KeyNo k) {
  switch (k) {
    case 2:
      return "call";
    case 3:
      return "prefix";
    case 4:
      return "zone";
    default:
      return "date";
  }
}

// The log must be open already, as its latest contacts are read here. The fields about a call stay
// empty until a key gives the form one.
Screen open_screen(bool prefixes_open, std::vector<std::string> known_calls, std::time_t now) {
  Screen screen;
  screen.prefixes_open = prefixes_open;
  screen.known_calls = std::move(known_calls);
  read_latest(screen);
  form_tick(screen.form, now);
  return screen;
}

KeyOutcome screen_key(Screen& screen, int key) {
  screen.message.clear();
  screen.bell = false;
  // The question is withdrawn before the key is looked at, so it lasts for one key only, whatever
  // the answer.
  const Question asked = std::exchange(screen.asking, Question::none);
  if (asked == Question::leave && is_yes(key)) return KeyOutcome::leave;
  if (asked == Question::delete_contact) answer_delete(screen, key);
  // The answering key ends here and never reaches the form. The look-up is still needed, since a
  // deletion empties the call.
  if (asked != Question::none) {
    look_up_call(screen);
    return KeyOutcome::stay;
  }
  // F1 switches the key table on or off; another key closes it and still does its own work below.
  screen.help = key == kKeyF1 && !screen.help;
  switch (key) {
    case kKeyEscape:
    case kKeyF10:
    case kKeyCtrlC:
      if (!holds_unstored(screen)) return KeyOutcome::leave;
      screen.asking = Question::leave;
      screen.message = screen.browsing
                           ? "Leave and drop the changes? Y leaves, any other key goes back to "
                             "the form"
                           : "Leave and drop the contact typed? Y leaves, any other key goes "
                             "back to the form";
      break;
    case kKeyEnter:
    case kKeyLineFeed:
      store(screen);
      break;
    case kKeyPageUp:
    case kKeyPageDown:
      browse(screen, key == kKeyPageUp);
      break;
    case kKeyF3:
      // Steps through 1 to 4 and round again: 3 % 4 + 1 is 4, and 4 % 4 + 1 is 1.
      screen.browse_key = static_cast<KeyNo>(screen.browse_key % kKeys + 1);
      screen.message = std::string("Browsing by ") + browse_key_name(screen.browse_key);
      break;
    case kKeyF2:
      find_by_form(screen);
      break;
    case kKeyF4:
      update(screen);
      break;
    // Already dealt with above the switch; the case keeps F1 from being passed to the form.
    case kKeyF1:
      break;
    case kKeyF8:
      ask_delete(screen);
      break;
    default:
      static_cast<void>(form_key(screen.form, key));
      break;
  }
  // Typing, browsing, storing and finding can all change the call, so the look-up is made once
  // here for them all.
  look_up_call(screen);
  return KeyOutcome::stay;
}

void screen_tick(Screen& screen, std::time_t now) {
  form_tick(screen.form, now);
}

// Has to agree with screen_key on which keys write, since the loop asks here first. F8 is absent
// because it only asks, and F4 with no contact browsed is merely refused.
bool screen_key_writes(const Screen& screen, int key) {
  switch (screen.asking) {
    case Question::delete_contact:
      return is_yes(key);
    case Question::leave:
      return false;
    case Question::none:
      break;
  }
  return key == kKeyEnter || key == kKeyLineFeed || (key == kKeyF4 && screen.browsing);
}

void screen_rig(Screen& screen, const RigReading* reading) {
  screen.station.rig_configured = true;
  // Emptied first, so that a null reading leaves no old one behind; the row then says the rig is
  // not connected, and fill_from_rig changes nothing.
  screen.station.rig.reset();
  if (reading != nullptr) screen.station.rig = *reading;
  fill_from_rig(screen);
}

void screen_udp_qso(Screen& screen, std::string text) {
  screen.station.udp_qso = std::move(text);
}

void screen_udp_problem(Screen& screen, std::string problem) {
  screen.station.udp_problem = std::move(problem);
}

void screen_log_changed(Screen& screen) {
  read_latest(screen);
  Record stored = blank_record();
  if (screen.browsing && !find_browsed(screen, stored)) {
    clear_form(screen);
    screen.asking = Question::none;
    screen.message =
        "Another program deleted the contact shown (or changed its date, time or call)";
    screen.bell = true;
  }
  // With the same call look_up_call would return at once and keep the old list, so the contacts
  // are read directly. A form cleared just above usually has another call and takes the other
  // branch.
  if (form_text(screen.form, ContactField::call) == screen.call) {
    read_worked(screen);
  } else {
    look_up_call(screen);
  }
}

}  // namespace logbook
