// The logging screen's logic without a terminal: what key sequences leave in the form,
// the running clock, and storing contacts on a real log in a temporary folder.
#include <gtest/gtest.h>
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include <map>
#include <string>
#include <vector>

#include "tool/tool.h"
#include "tools/logbook/screen/form.h"
#include "tools/logbook/screen/screen.h"

namespace logbook {
namespace {

// Keys: the characters of text, one after another.
std::vector<int> chars(const std::string& text) {
  // The iterators do not convert to int, so the braces pick the vector's range constructor, not a
  // list of two numbers.
  return {text.begin(), text.end()};
}

// Takes a by value and grows that copy, so the cases can chain several parts. A braced list cannot
// stand beside +, which is why they write std::vector<int>{...} there.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char* current_name(const Form& form) {
  return element_table[form.fields[form.current].element - 1].name;
}

using F = ContactField;

struct KeysCase {
  const char* what;
  std::vector<int> keys;
  const char* field;  // where the cursor is left
  int cursor;
  std::map<ContactField, std::string> texts;
};

// The cases rely on the order in which Tab visits the fields: DT, TIME, CALLSIGN, TIME1, the
// received report, HRST, BAND, MODE, with ZON3 and CFM last, then DT again. The cursor starts in
// the third, so two Shift-Tabs reach DT and a third wraps to CFM. Moving a field changes the
// counts of Tabs in this file.
TEST(FormKeys, SequencesLeaveTheFormAsTyped) {
  const std::vector<KeysCase> cases = {
      {"the cursor starts in the call field", {}, "CALLSIGN", 0, {{F::call, ""}}},
      {"a call is upper-cased", chars("dl1abc/p"), "CALLSIGN", 8, {{F::call, "DL1ABC/P"}}},
      {"no more than its length",
       chars("abcdefghijklmn"),
       "CALLSIGN",
       11,
       {{F::call, "ABCDEFGHIJK"}}},
      {"only what a call holds", chars("w1-a.w "), "CALLSIGN", 4, {{F::call, "W1AW"}}},
      {"Tab to the next field",
       chars("k1") + std::vector<int>{kKeyTab} + chars("1234"),
       "TIME1",
       4,
       {{F::call, "K1"}, {F::end, "1234"}}},
      {"Shift-Tab back", {kKeyShiftTab}, "TIME", 0, {}},
      {"Shift-Tab wraps from the first field to the last",
       {kKeyShiftTab, kKeyShiftTab, kKeyShiftTab},
       "CFM",
       0,
       {}},
      {"Tab wraps from the last field to the first",
       {kKeyShiftTab, kKeyShiftTab, kKeyShiftTab, kKeyTab},
       "DT",
       0,
       {}},
      {"reports take digits and a sign",
       std::vector<int>{kKeyTab, kKeyTab} + chars("5x9") + std::vector<int>{kKeyTab} + chars("-10"),
       "HRST",
       3,
       {{F::received, "59"}, {F::sent, "-10"}}},
      {"a band takes digits only",
       std::vector<int>{kKeyTab, kKeyTab, kKeyTab, kKeyTab} + chars("20m"),
       "BAND",
       2,
       {{F::band, "20"}}},
      {"the QSL state takes only its letters",
       std::vector<int>{kKeyShiftTab, kKeyShiftTab, kKeyShiftTab} + chars("x1l"),
       "CFM",
       1,
       {{F::qsl, "L"}}},
      {"a time takes digits and colons",
       std::vector<int>{kKeyTab} + chars("12:3a4"),
       "TIME1",
       5,
       {{F::end, "12:34"}}},
      {"a comment takes printable text",
       {kKeyDown, kKeyDown} /* MODE, then COMMENT */,
       "COMMENT",
       0,
       {}},
      {"Down from the call to the field below it, then a mode upper-cased",
       std::vector<int>{kKeyDown, kKeyTab} + chars("ft8"),
       "MODE",
       3,
       {{F::mode, "FT8"}}},
      {"Up comes back to the call", std::vector<int>{kKeyDown, kKeyUp}, "CALLSIGN", 0, {}},
      {"Home, then typing replaces",
       chars("dl1abc") + std::vector<int>{kKeyHome} + chars("e"),
       "CALLSIGN",
       1,
       {{F::call, "EL1ABC"}}},
      {"End goes after the text",
       chars("dl1abc") + std::vector<int>{kKeyHome, kKeyEnd},
       "CALLSIGN",
       6,
       {}},
      {"Delete takes the character under the cursor",
       chars("dl1xabc") + std::vector<int>{kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyDelete},
       "CALLSIGN",
       3,
       {{F::call, "DL1ABC"}}},
      {"Backspace takes the character before the cursor",
       chars("dl1abx") + std::vector<int>{kKeyRubout} + chars("c"),
       "CALLSIGN",
       6,
       {{F::call, "DL1ABC"}}},
      {"Left inside the field, then into the one before",
       chars("k1") + std::vector<int>{kKeyLeft, kKeyLeft, kKeyLeft},
       "TIME",
       0,
       {}},
      {"Right past the text into the next field",
       chars("k1") + std::vector<int>{kKeyRight},
       "TIME1",
       0,
       {}},
  };
  for (const KeysCase& c : cases) {
    Form form = make_form(2);
    for (int key : c.keys) form_key(form, key);
    EXPECT_STREQ(current_name(form), c.field) << c.what;
    EXPECT_EQ(form.cursor, c.cursor) << c.what;
    for (const auto& [field, text] : c.texts) {
      EXPECT_EQ(form_text(form, field), text) << c.what << ": " << field_row(field).element;
    }
  }
}

// Typing 11 characters leaves the cursor at 11, past the text, but coming back to the full field
// puts it at 10. A key typed there replaces the K; at 11 it would be dropped.
TEST(FormKeys, AFullFieldKeepsItsCursorOnTheLastCharacter) {
  Form form = make_form(2);
  for (int key : chars("abcdefghijk")) form_key(form, key);
  form_key(form, kKeyTab);
  form_key(form, kKeyShiftTab);
  EXPECT_EQ(form.cursor, 10);
  form_key(form, 'z');
  EXPECT_EQ(form_text(form, ContactField::call), "ABCDEFGHIJZ");
}

// The first key of the call stops the clock: the tick an hour on leaves 12:01:01. After form_clear
// the very same tick writes 13:00:00, so clearing alone starts it again.
TEST(FormClock, RunsUntilTheCallIsTypedAndAgainAfterClearing) {
  Form form = make_form(2);
  form_tick(form, 1798027200);  // 2026-12-23 12:00:00 UTC
  EXPECT_EQ(form_text(form, ContactField::date), "261223");
  EXPECT_EQ(form_text(form, ContactField::time), "12:00:00");
  form_tick(form, 1798027200 + 61);
  EXPECT_EQ(form_text(form, ContactField::time), "12:01:01");
  form_key(form, 'k');
  form_tick(form, 1798027200 + 3600);
  EXPECT_EQ(form_text(form, ContactField::time), "12:01:01")
      << "the call's first key fixes the time";
  form_clear(form);
  EXPECT_EQ(form_text(form, ContactField::call), "");
  form_tick(form, 1798027200 + 3600);
  EXPECT_EQ(form_text(form, ContactField::time), "13:00:00");
}

// A screen on an empty log in a temporary folder.
class ScreenOnLog : public ::testing::Test {
 protected:
  // The log is built first, then its folder is entered, then the file is opened, and the screen
  // comes last, on the open file. in_ is a pointer so that it can be made after build_log.
  void SetUp() override {
    testing::build_log(dir_.path());
    in_ = std::make_unique<testing::ChangeDir>(dir_.path());
    const FileNo files[] = {0, -1};
    ASSERT_EQ(open_database("", files), 0);
    screen_ = open_screen(false, {"DL1ABC", "DL1ABD", "K1ABC", "G4XYZ"}, 1798027200);
  }
  // Runs before the members are destroyed, so the files are closed while dir_ still exists.
  void TearDown() override { close_database(); }
  // Requires each key to keep the screen open; a key expected to leave must go to screen_key
  // directly.
  void press(const std::vector<int>& keys) {
    for (int key : keys) EXPECT_EQ(screen_key(screen_, key), KeyOutcome::stay);
  }
  // Date, time and call typed over the clock's.
  void type_contact(const std::string& dt, const std::string& time, const std::string& call) {
    // Expects the cursor in an empty call field, as after open_screen or a stored contact. Home is
    // needed because a full field is entered at its last character; from the start, typed
    // characters replace the clock's one for one, so dt and time must have their full length.
    press(std::vector<int>{kKeyShiftTab, kKeyShiftTab, kKeyHome} + chars(dt) +
          std::vector<int>{kKeyTab, kKeyHome} + chars(time) + std::vector<int>{kKeyTab} +
          chars(call));
  }
  void store(const std::string& dt, const std::string& time, const std::string& call,
             const std::string& zone) {
    // type_contact ends in the call field, from where four Shift-Tabs pass TIME and DT and wrap to
    // CFM and ZON3. Storing clears the form and puts the cursor back in the call field, so calls
    // of store can follow one another.
    type_contact(dt, time, call);
    press({kKeyShiftTab, kKeyShiftTab, kKeyShiftTab, kKeyShiftTab});  // CFM, ZON3
    press(chars(zone) + std::vector<int>{kKeyEnter});
    ASSERT_FALSE(screen_.bell) << screen_.message;
  }
  // The date, time and call of the contact the form shows, with the message.
  std::string shown() const {
    // A ringing bell means the step was refused, so the message stands in for the contact; this is
    // how a case can expect "End of file".
    if (screen_.bell) return screen_.message;
    return form_text(screen_.form, ContactField::date) + " " +
           form_text(screen_.form, ContactField::time) + " " +
           form_text(screen_.form, ContactField::call);
  }
  // Tabs on to the field of element.
  void go_to(const char* element) {
    // Looks before each Tab and gives up after one full round of the fields. Going by name spares
    // a test from knowing where the cursor was left.
    for (std::size_t i = 0; i < screen_.form.fields.size(); ++i) {
      if (std::string(current_name(screen_.form)) == element) return;
      press({kKeyTab});
    }
    FAIL() << "no field " << element;
  }
  std::vector<std::string> form_texts() const {
    std::vector<std::string> texts;
    for (const FormField& f : screen_.form.fields) texts.push_back(f.text);
    return texts;
  }
  // Counts by a walk of key 2 in the file itself, so a test does not depend on what the screen
  // says it stored or deleted.
  long contacts() {
    long n = 0;
    std::vector<char> r(static_cast<std::size_t>(record_size(0)));
    for (int rc = record_first(0, 2, r.data()); rc == 0; rc = record_next(0, 2, r.data())) ++n;
    return n;
  }
  testing::TempDir dir_;
  std::unique_ptr<testing::ChangeDir> in_;
  Screen screen_;
};

// Four contacts over three days, one of them in 1999, two with DL1ABC.
class LogBrowse : public ScreenOnLog {
 protected:
  void SetUp() override {
    // The order of storing is neither that of the dates nor that of the calls, so a browse that
    // merely followed it would fail. As plain text 991231 would come last; the calendar has it
    // first.
    ScreenOnLog::SetUp();
    store("261222", "10:00:00", "dl1abc", "14");
    store("991231", "23:00:00", "g4xyz", "14");
    store("261220", "08:00:00", "dl1abc", "14");
    store("261221", "09:00:00", "k1abc", "05");
  }
};

// F3 goes from date to call, prefix, zone and back to date, and keeps the contact shown. The steps
// share one screen, so each starts where the one before ended. A step past either end keeps the
// place: after "Beginning of file" at 991231, PgDn shows 261220, not 991231 again.
TEST_F(LogBrowse, PgUpAndPgDnStepByDateInCalendarOrderAndByCall) {
  struct Step {
    int key;
    const char* shows;
  };
  // Contacts of equal zone do not stand by date: 261220, 991231 and 261222 all have zone 14, yet
  // PgUp from 261222 gives 991231.
  const std::vector<Step> steps = {
      {kKeyPageUp, "261222 10:00:00 DL1ABC"},  // from nothing: the newest
      {kKeyPageUp, "261221 09:00:00 K1ABC"},    {kKeyPageUp, "261220 08:00:00 DL1ABC"},
      {kKeyPageUp, "991231 23:00:00 G4XYZ"},  // 1999 before 2026
      {kKeyPageUp, "Beginning of file"},        {kKeyPageDown, "261220 08:00:00 DL1ABC"},
      {kKeyF3, "261220 08:00:00 DL1ABC"},  // by call from here
      {kKeyPageDown, "261222 10:00:00 DL1ABC"}, {kKeyPageDown, "991231 23:00:00 G4XYZ"},
      {kKeyPageDown, "261221 09:00:00 K1ABC"},  {kKeyPageDown, "End of file"},
      {kKeyPageUp, "991231 23:00:00 G4XYZ"},    {kKeyPageUp, "261222 10:00:00 DL1ABC"},
      {kKeyF3, "261222 10:00:00 DL1ABC"},  // by prefix: every PF1 blank, so the record order
      {kKeyF3, "261222 10:00:00 DL1ABC"},  // by zone
      {kKeyPageUp, "991231 23:00:00 G4XYZ"},    {kKeyPageDown, "261222 10:00:00 DL1ABC"},
  };
  for (const Step& step : steps) {
    press({step.key});
    EXPECT_EQ(shown(), step.shows)
        << "after key " << step.key << " by " << browse_key_name(screen_.browse_key);
  }
}

TEST_F(LogBrowse, F2FindsTheFirstContactAtOrAfterTheFormsValue) {
  press({kKeyF3});  // by call
  press(chars("g"));
  press({kKeyF2});
  EXPECT_EQ(shown(), "991231 23:00:00 G4XYZ");
  press({kKeyF3, kKeyF3});  // by zone
  go_to("ZON3");
  // The field holds 14 from the contact found. A 5 alone must find 05, so it cannot be compared as
  // typed, where "5" would come after "14".
  press({kKeyEnd, kKeyRubout, kKeyRubout, '5', kKeyF2});  // Delete would ask to delete the contact
  EXPECT_EQ(shown(), "261221 09:00:00 K1ABC");
  press({kKeyF3});  // by date
  go_to("DT");
  // 261223 lies after the newest contact, 261222. The contact of 991231 is no match, because its
  // year counts as 1999.
  press(std::vector<int>{kKeyHome} + chars("261223") + std::vector<int>{kKeyF2});
  EXPECT_EQ(shown(), "Record not found");
}

TEST_F(LogBrowse, F4RewritesTheBrowsedContactAndRefusesAnotherOnesKeyWithTheFreeSecond) {
  press({kKeyPageUp});  // 261222 DL1ABC
  go_to("BAND");
  press(chars("40") + std::vector<int>{kKeyF4});
  EXPECT_EQ(screen_.message, "Changed 2026-12-22 10:00:00 DL1ABC");
  EXPECT_EQ(screen_.latest[0].band, "40m");
  // This walk goes through the same file between two browse steps; the PgUp below must still go on
  // from the contact just saved.
  EXPECT_EQ(contacts(), 4);

  press({kKeyPageUp});  // 261221 K1ABC, to be given the key of 261220 DL1ABC
  go_to("DT");
  // Date, time and call together may not repeat. This gives K1ABC's contact all three of 261220
  // DL1ABC, and the refusal offers the next second, 08:00:01.
  press(std::vector<int>{kKeyHome} + chars("261220") + std::vector<int>{kKeyTab, kKeyHome} +
        chars("08:00:00") + std::vector<int>{kKeyTab, kKeyHome} + chars("dl1abc"));
  go_to("BAND");
  press(chars("15") + std::vector<int>{kKeyF4});
  EXPECT_EQ(screen_.message, "DL1ABC 2026-12-20 08:00:00 is in the log; 08:00:01 is free");
  EXPECT_TRUE(screen_.bell);
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "DL1ABC")
      << "the form keeps what was typed";
  EXPECT_EQ(screen_.latest[1].call, "K1ABC") << "the stored contact is as it was";
}

TEST_F(LogBrowse, F8AsksFirstAndAnyKeyButYKeepsTheContact) {
  press({kKeyF8});
  EXPECT_EQ(screen_.message, "No contact to delete: PgUp, PgDn or F2 first");
  EXPECT_TRUE(screen_.bell);
  press({kKeyPageUp});
  EXPECT_EQ(screen_.message, "Contact 2026-12-22 10:00:00 DL1ABC (by date): F4 saves, F8 deletes");
  press({kKeyF8});
  EXPECT_EQ(screen_.message,
            "Delete 2026-12-22 10:00:00 DL1ABC? Y deletes it, any other key keeps it");
  // The answer ends the question but not the browsing: F8 can ask about the same contact again at
  // once.
  press({'n'});
  EXPECT_EQ(screen_.message, "Kept");
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "DL1ABC") << "the answer is not typed";
  EXPECT_EQ(contacts(), 4);
  // 27 is Esc. While the question is open it is just another answer, and press checks that the
  // screen stays.
  press({kKeyF8, 27});
  EXPECT_EQ(contacts(), 4) << "Esc answers too, without leaving";
  press({kKeyF8, 'y'});
  EXPECT_EQ(screen_.message, "Deleted 2026-12-22 10:00:00 DL1ABC");
  EXPECT_EQ(contacts(), 3);
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "");
  EXPECT_EQ(screen_.latest[0].call, "K1ABC");
  press({kKeyF4});
  EXPECT_TRUE(screen_.bell) << "nothing is browsed any more";
}

TEST_F(LogBrowse, TheCallTypedShowsWhatWasWorkedAndTheKnownCallsThatContainIt) {
  // A known call matches wherever the typed part stands in it. These calls come from the list
  // given to open_screen, so DL1ABD shows up although the log has no contact with it. The worked
  // count goes by the log: 1AB gives 0, DL1ABC gives 2.
  press(chars("1ab"));
  EXPECT_EQ(screen_.worked_count, 0);
  EXPECT_EQ(screen_.partial, (std::vector<std::string>{"DL1ABC", "DL1ABD", "K1ABC"}));
  press({kKeyHome});
  press(chars("dl1abc"));
  EXPECT_EQ(screen_.worked_count, 2);
  ASSERT_EQ(screen_.worked.size(), 2u);
  EXPECT_EQ(screen_.worked[0].date, "2026-12-22");
  EXPECT_EQ(screen_.partial, (std::vector<std::string>{"DL1ABC"}));
  // Six Rubouts empty the field. An empty call must list no known calls, though it is contained in
  // every one.
  press({kKeyRubout, kKeyRubout, kKeyRubout, kKeyRubout, kKeyRubout, kKeyRubout});
  EXPECT_EQ(screen_.worked_count, 0);
  EXPECT_TRUE(screen_.partial.empty());
}

TEST_F(ScreenOnLog, EnterStoresTheContactClearsTheFormAndListsItFirst) {
  type_contact("261223", "12:00:00", "dl1abc");
  // From the call, two Tabs reach the received report, two more BAND, and one more MODE. The band
  // is typed as 20 and listed as 20m.
  press({kKeyTab, kKeyTab});
  press(chars("57"));
  press({kKeyTab, kKeyTab});
  press(chars("20") + std::vector<int>{kKeyTab} + chars("ssb") + std::vector<int>{kKeyEnter});
  EXPECT_EQ(screen_.message, "Added 2026-12-23 12:00:00 DL1ABC");
  EXPECT_FALSE(screen_.bell);
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "");
  EXPECT_TRUE(screen_.form.clock_running);
  EXPECT_STREQ(current_name(screen_.form), "CALLSIGN");
  type_contact("261223", "12:05:00", "g4xyz");
  press({kKeyEnter});
  ASSERT_EQ(screen_.latest.size(), 2u);
  EXPECT_EQ(screen_.latest[0].call, "G4XYZ");
  EXPECT_EQ(screen_.latest[1].call, "DL1ABC");
  EXPECT_EQ(screen_.latest[1].band, "20m");
  EXPECT_EQ(screen_.latest[1].mode, "SSB");
  EXPECT_EQ(screen_.latest[1].received, "57");
  press({'x'});
  EXPECT_EQ(screen_.message, "") << "the next key clears the message";
}

TEST_F(ScreenOnLog, ARefusedContactKeepsTheFormAndRingsTheBell) {
  type_contact("261223", "12:00:00", "dl1abc");
  press({kKeyEnter});
  // 25 seconds later the primary key is a different one, so what refuses this contact is the check
  // for the same QSO, not the one for a repeated key.
  type_contact("261223", "12:00:25", "dl1abc");
  press({kKeyEnter});
  EXPECT_EQ(screen_.message, "The same QSO as DL1ABC 2026-12-23 12:00:00 is in the log");
  EXPECT_TRUE(screen_.bell);
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "DL1ABC");
  EXPECT_EQ(screen_.latest.size(), 1u);

  press({kKeyShiftTab, kKeyShiftTab, kKeyHome});
  press(chars("261399"));  // no thirteenth month
  press({kKeyEnter});
  EXPECT_TRUE(screen_.bell);
  EXPECT_NE(screen_.message.find("2026-13-99"), std::string::npos) << screen_.message;
  EXPECT_EQ(screen_.latest.size(), 1u);
}

TEST_F(LogBrowse, DeleteOnABrowsedContactEditsTheFieldAndDeletesNothing) {
  // PgUp leaves the cursor in the call field; Home then puts it on the D that Delete takes.
  press({kKeyPageUp, kKeyHome, kKeyDelete});
  EXPECT_EQ(form_text(screen_.form, ContactField::call), "L1ABC");
  EXPECT_FALSE(screen_.bell);
  EXPECT_EQ(contacts(), 4);
}

// What Esc, F10 and Ctrl-C do after some keys: leave at once, or ask first.
struct LeaveCase {
  const char* what;
  std::vector<int> before;
  bool asks;
};

TEST_F(LogBrowse, LeavingAsksFirstOnlyWhenTheFormHoldsAContactNotStored) {
  const std::vector<LeaveCase> cases = {
      {"an empty form", {}, false},
      {"a call typed", chars("dl1"), true},
      {"a comment typed", std::vector<int>{kKeyDown, kKeyDown} + chars("x"), true},
      {"a call typed and taken back", chars("k1") + std::vector<int>{kKeyRubout, kKeyRubout},
       false},
      {"a date typed over the clock's, nothing else",
       std::vector<int>{kKeyShiftTab, kKeyShiftTab} + chars("261224"), false},
      {"a contact browsed", {kKeyPageUp}, false},
      {"a contact browsed and changed", std::vector<int>{kKeyPageUp} + chars("x"), true},
      {"a contact browsed, changed and saved",
       std::vector<int>{kKeyPageUp, kKeyDown, kKeyDown} + chars("x") + std::vector<int>{kKeyF4},
       false},
      {"a contact stored", chars("g0abc") + std::vector<int>{kKeyEnter}, false},
  };
  for (const LeaveCase& c : cases) {
    for (const int leave_key : {int{kKeyEscape}, int{kKeyF10}, int{kKeyCtrlC}}) {
      SCOPED_TRACE(std::string(c.what) + ", key " + std::to_string(leave_key));
      // Each run has a new screen but shares the log, which keeps what earlier runs saved. The
      // start time differs by the key's code, so the g0abc contacts do not repeat one another's
      // date, time and call.
      screen_ = open_screen(false, {}, 1798027200 + leave_key);  // a second of its own
      press(c.before);
      ASSERT_FALSE(screen_.bell) << screen_.message;
      if (!c.asks) {
        EXPECT_EQ(screen_key(screen_, leave_key), KeyOutcome::leave);
        continue;
      }
      // Taken before the first question, to show afterwards that neither a leave key nor an answer
      // changed a field.
      const std::vector<std::string> typed = form_texts();
      EXPECT_EQ(screen_key(screen_, leave_key), KeyOutcome::stay);
      EXPECT_NE(screen_.message.find("? Y leaves, any other key goes back to the form"),
                std::string::npos)
          << screen_.message;
      EXPECT_LE(screen_.message.size(), 79u) << "line 25 shows it whole";
      // Any other key, the leave keys among them, goes back with the form as it was.
      EXPECT_EQ(screen_key(screen_, 'n'), KeyOutcome::stay);
      EXPECT_EQ(screen_.message, "");
      // The first press asks; the second is the answer and, not being Y, goes back to the form.
      // Pressing a leave key twice therefore does not leave.
      EXPECT_EQ(screen_key(screen_, leave_key), KeyOutcome::stay);
      EXPECT_EQ(screen_key(screen_, leave_key), KeyOutcome::stay);
      EXPECT_EQ(form_texts(), typed) << "the answers are not typed";
      EXPECT_EQ(screen_key(screen_, leave_key), KeyOutcome::stay);
      EXPECT_EQ(screen_key(screen_, 'Y'), KeyOutcome::leave);
    }
  }
}

}  // namespace
}  // namespace logbook
