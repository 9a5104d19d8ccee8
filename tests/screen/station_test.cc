// The station around the logging screen: the rig's readings in the form and on the
// status row, QSOs and problems over UDP on that row, and the screen reading the log
// again after another program changed it (the real `logbook` run on the log's folder).
#include <gtest/gtest.h>
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include <string>
#include <vector>

#include "log/contact_record.h"
#include "log/modes.h"
#include "tool/tool.h"
#include "tools/logbook/screen/frame.h"
#include "tools/logbook/screen/screen.h"
#include "tools/logbook/screen/station_status.h"

namespace logbook {
namespace {

using F = ContactField;

// Drives a logging screen with keys, rig readings, UDP notices and log changes, then compares the
// form, lists and status row with what is expected. The fixture holds one Screen and a clock; its
// helpers pass a key to screen_key and then move the clock through screen_tick, as the program's
// loop does. Rig readings enter through screen_rig, where null means no rig answers. For a change
// by another program the fixture closes the database, runs that program and opens again; the
// screen shows the change only after screen_log_changed.
RigReading rig_at(long long hz, const char* mode) {
  RigReading reading;
  reading.hz = hz;
  reading.mode = mode;
  return reading;
}

// A screen on a log of one contact, DL1ABC on 2026-12-22, in a temporary folder.
class StationScreen : public ::testing::Test {
 protected:
  // The log is built before the folder becomes the current one, and only then opened, since open()
  // names no path. The date typed as 261222 is the day before the clock's. Enter comes with the
  // clock at 12:00:15, yet the contact is stored at 12:00:00, which is why later tests name it by
  // 12:00.
  void SetUp() override {
    testing::build_log(dir_.path());
    in_ = std::make_unique<testing::ChangeDir>(dir_.path());
    open();
    screen_ = open_screen(false, {}, now_);
    type("dl1abc");
    press({kKeyShiftTab, kKeyShiftTab, kKeyHome});
    type("261222");
    press({kKeyEnter});
    ASSERT_EQ(screen_.message, "Added 2026-12-22 12:00:00 DL1ABC");
  }
  void TearDown() override { close_database(); }
  void open() {
    // No count goes with the array, so -1 has to end it.
    const FileNo files[] = {0, -1};
    ASSERT_EQ(open_database("", files), 0);
  }
  // Runs the real `logbook` on the folder, as another program would, with the log
  // given up meanwhile.
  void elsewhere(const std::vector<std::string>& args) {
    close_database();
    const testing::ProgramResult run = testing::run_logbook(dir_.path(), args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    open();
  }
  // Keys a second apart, the clock ticking after each as the loop ticks it.
  void press(const std::vector<int>& keys) {
    for (int key : keys) {
      // A key that leaves the screen fails here, so a test of leaving calls screen_key itself.
      EXPECT_EQ(screen_key(screen_, key), KeyOutcome::stay);
      screen_tick(screen_, ++now_);
    }
  }
  // The braces build the key list from the character range, one key code for each character.
  void type(const std::string& text) { press({text.begin(), text.end()}); }
  // Compares before pressing, so a field already current costs no key. The count of fields bounds
  // the Tabs: a field the form lacks ends the loop instead of hanging it.
  void go_to(ContactField field) {
    for (std::size_t i = 0; i < screen_.form.fields.size(); ++i) {
      if (screen_.form.fields[screen_.form.current].field == field) return;
      press({kKeyTab});
    }
  }
  std::string band() const { return form_text(screen_.form, F::band); }
  std::string mode() const { return form_text(screen_.form, F::mode); }
  std::string status_row() const { return screen_frame(screen_).rows[23]; }

  // Declared before in_ and so destroyed after it: the folder outlives the ChangeDir made from its
  // path.
  testing::TempDir dir_;
  std::unique_ptr<testing::ChangeDir> in_;
  std::time_t now_ = 1798027200;  // 2026-12-23 12:00:00 UTC
  Screen screen_;
};

// One reading and what it must leave in the form and on the status row. The ADIF columns are
// compared only where mode is not empty.
struct RigCase {
  long long hz;
  const char* rig_mode;
  const char* band;  // the form's BAND
  const char* mode;  // the form's MODE, and what it exports as
  const char* adif_mode;
  const char* adif_submode;
  const char* row;
};

// All readings go to one uncleared form, so each must replace what the one before it put there,
// even with nothing: PKTUSB empties the MODE that held CW, and 12 MHz empties the BAND that held
// 80.
TEST_F(StationScreen, TheRigFillsBandAndModeOfANewContactReadingByReading) {
  const std::vector<RigCase> cases = {
      {7074000, "USB", "40", "USB", "SSB", "USB", "rig: 7.074.000 USB"},
      {14025000, "CW", "20", "CW", "CW", "", "rig: 14.025.000 CW"},
      {50313000, "PKTUSB", "6", "", "", "", "rig: 50.313.000 PKTUSB"},
      {3600000, "LSB", "80", "LSB", "SSB", "LSB", "rig: 3.600.000 LSB"},
      {12000000, "CWR", "", "CW", "CW", "", "rig: 12.000.000 CWR"},  // outside every band
      {145500000, "WFM", "2", "FM", "FM", "", "rig: 145.500.000 WFM"},
  };
  type("k1abc");
  for (const RigCase& c : cases) {
    SCOPED_TRACE(c.row);
    const RigReading reading = rig_at(c.hz, c.rig_mode);
    screen_rig(screen_, &reading);
    EXPECT_EQ(band(), c.band);
    EXPECT_EQ(mode(), c.mode);
    if (*c.mode != 0) {
      const auto [adif_mode, adif_submode] = mode_adif(mode());
      EXPECT_EQ(adif_mode, c.adif_mode);
      EXPECT_EQ(adif_submode, c.adif_submode);
    }
    // Compares one character beyond the text. The space there shows that the mode ends where
    // expected, with nothing left of a longer row before it.
    EXPECT_EQ(status_row().substr(0, std::string(c.row).size() + 1), std::string(c.row) + " ");
  }
  // The last case left 2 and FM in the form, so a fresh reading sets what Enter will store. The
  // form shows the band as 40, the stored contact as 40m.
  const RigReading reading = rig_at(7074000, "USB");
  screen_rig(screen_, &reading);
  press({kKeyEnter});
  ASSERT_EQ(screen_.latest[0].call, "K1ABC") << screen_.message;
  EXPECT_EQ(screen_.latest[0].band, "40m");
  EXPECT_EQ(screen_.latest[0].mode, "USB");
  EXPECT_EQ(band(), "40") << "the cleared form is filled again at once";
  EXPECT_EQ(mode(), "USB");
}

// BAND and MODE are held separately: the one reading of 14.025 MHz CW leaves the typed 15 alone
// and still fills MODE. Storing clears the form and ends both holds, so 20 and CW appear without
// another reading.
TEST_F(StationScreen, ATypedBandOrModeIsNeverOverwrittenUntilTheFormIsCleared) {
  type("k1abc");
  go_to(F::band);
  type("15");
  const RigReading cw = rig_at(14025000, "CW");
  screen_rig(screen_, &cw);
  EXPECT_EQ(band(), "15");
  EXPECT_EQ(mode(), "CW");
  go_to(F::mode);
  press({kKeyRubout, kKeyRubout});  // erasing is typing: the rig leaves MODE empty now
  screen_rig(screen_, &cw);
  EXPECT_EQ(mode(), "");
  press({kKeyEnter});
  ASSERT_FALSE(screen_.bell) << screen_.message;
  EXPECT_EQ(screen_.latest[0].band, "15m");
  EXPECT_EQ(band(), "20");
  EXPECT_EQ(mode(), "CW");

  // The rig's values alone are nothing to lose on leaving.
  EXPECT_EQ(screen_key(screen_, kKeyEscape), KeyOutcome::leave);

  // A browsed contact is the log's, not the rig's.
  press({kKeyPageUp});
  // This is the contact just stored, with 15m and no mode. The reading that follows would show as
  // 40 and USB if it reached the form.
  ASSERT_EQ(form_text(screen_.form, F::call), "K1ABC");
  const RigReading usb = rig_at(7074000, "USB");
  screen_rig(screen_, &usb);
  EXPECT_EQ(band(), "15");
  EXPECT_EQ(mode(), "");
}

// Before the first screen_rig call the row is blank; a null reading makes it say that the rig is
// not connected. The two states differ, and losing the rig does not take back what it filled in.
TEST_F(StationScreen, TheStatusRowShowsTheRigTheLastUdpQsoAndAUdpProblem) {
  EXPECT_EQ(status_row(), std::string(80, ' ')) << "no rig, no UDP: nothing";
  screen_rig(screen_, nullptr);
  EXPECT_EQ(status_row().rfind("rig: not connected ", 0), 0u) << status_row();

  const RigReading cw = rig_at(14025000, "CW");
  screen_rig(screen_, &cw);
  screen_rig(screen_, nullptr);
  EXPECT_EQ(status_row().rfind("rig: not connected ", 0), 0u) << status_row();
  EXPECT_EQ(band(), "20") << "the last reading stays in the form";

  screen_udp_qso(screen_, "WSJT-X: K1ABC FT8 12:03");
  screen_udp_problem(screen_, "UDP 127.0.0.1:2238 taken: no ADIF QSOs");
  const std::string row =
      "rig: not connected   WSJT-X: K1ABC FT8 12:03   UDP 127.0.0.1:2238 taken: no ADIF QSOs";
  // The three parts are joined by three spaces each and come to 85 characters, so the 80 columns
  // cut off the final " QSOs".
  EXPECT_EQ(status_row(), row.substr(0, 80));
  press({kKeyF1});
  EXPECT_EQ(status_row(), row.substr(0, 80)) << "under the keys as well";
}

// Kilohertz and hertz are padded to three digits, megahertz is not: 500 Hz gives 0.000.500. A
// negative value carries its sign once, in front.
TEST(StationStatus, FrequenciesShowMegahertzKilohertzAndHertz) {
  const std::vector<std::pair<long long, const char*>> cases = {
      {14025000, "14.025.000"}, {1838500, "1.838.500"},   {10368100250, "10368.100.250"},
      {500, "0.000.500"},       {-7074000, "-7.074.000"},
  };
  for (const auto& [hz, text] : cases) EXPECT_EQ(frequency_text(hz), text) << hz;
}

// G4XYZ is added last but dated a day earlier than the new DL1ABC contact, so its second place
// shows that the list goes by date and not by order of adding. The call typed but not stored must
// survive the reload, with its worked count going from 1 to 2.
TEST_F(StationScreen, AContactAddedElsewhereIsInTheListsAfterTheLogChanged) {
  type("dl1abc");
  ASSERT_EQ(screen_.worked_count, 1);
  elsewhere({"add", "DL1ABC", "--date", "2026-12-24", "--time", "08:00", "--band", "20m"});
  elsewhere({"add", "G4XYZ", "--date", "2026-12-23", "--time", "09:00"});
  screen_log_changed(screen_);
  ASSERT_EQ(screen_.latest.size(), 3u);
  EXPECT_EQ(screen_.latest[0].call, "DL1ABC");
  EXPECT_EQ(screen_.latest[0].date, "2026-12-24");
  EXPECT_EQ(screen_.latest[1].call, "G4XYZ");
  EXPECT_EQ(screen_.worked_count, 2);
  EXPECT_EQ(screen_.worked[0].band, "20m");
  EXPECT_EQ(form_text(screen_.form, F::call), "DL1ABC") << "the form is as typed";
  EXPECT_EQ(screen_.message, "");
}

// The edit leaves date, time and call alone, so the screen still finds the contact and keeps the
// text typed over it. After the delete nothing matches, and the browsed form is given up together
// with its open question.
TEST_F(StationScreen, ABrowsedContactDeletedElsewhereIsDroppedAndOneChangedIsKeptAsTyped) {
  press({kKeyPageUp});
  go_to(F::comment);
  type("typed here");
  elsewhere({"edit", "DL1ABC", "--date", "2026-12-22", "--time", "12:00", "--band", "40m"});
  screen_log_changed(screen_);
  EXPECT_TRUE(screen_.browsing);
  EXPECT_EQ(form_text(screen_.form, F::comment), "typed here");
  EXPECT_EQ(band(), "") << "the form keeps what it held";
  EXPECT_EQ(screen_.latest[0].band, "40m");
  EXPECT_FALSE(screen_.bell);

  const RigReading cw = rig_at(14025000, "CW");
  // Comes while a contact is browsed, so it waits: its 20 shows in BAND only once the form is
  // cleared below.
  screen_rig(screen_, &cw);
  press({kKeyF8});  // the delete question stands while the other program deletes it
  elsewhere({"delete", "DL1ABC", "--date", "2026-12-22", "--time", "12:00"});
  screen_log_changed(screen_);
  EXPECT_FALSE(screen_.browsing);
  EXPECT_EQ(screen_.asking, Question::none);
  EXPECT_EQ(screen_.message,
            "Another program deleted the contact shown (or changed its date, time or call)");
  EXPECT_LE(screen_.message.size(), 79u);
  EXPECT_TRUE(screen_.bell);
  EXPECT_EQ(form_text(screen_.form, F::comment), "");
  EXPECT_EQ(band(), "20") << "cleared as after a store, for the rig to fill";
  EXPECT_TRUE(screen_.latest.empty());
  EXPECT_TRUE(screen_.worked.empty());
  press({'k'});
  EXPECT_EQ(form_text(screen_.form, F::call), "K") << "the next key types into the new form";
}

// The keys in before bring a new screen to the state in question; key is then only asked about,
// not pressed.
struct WritesCase {
  const char* what;
  std::vector<int> before;
  int key;
  bool writes;
};

// The answer depends on the state as much as on the key: y writes when it answers the delete
// question, but not as a typed character or when it answers the leave question.
TEST_F(StationScreen, KeysThatWriteTheLogAreKnownBeforeTheyAreHandled) {
  const std::vector<WritesCase> cases = {
      {"Enter stores", {}, kKeyEnter, true},
      {"a line feed stores", {}, kKeyLineFeed, true},
      {"F4 with nothing browsed refuses", {}, kKeyF4, false},
      {"F4 rewrites a browsed contact", {kKeyPageUp}, kKeyF4, true},
      {"F8 only asks", {kKeyPageUp}, kKeyF8, false},
      {"Y answering the delete question", {kKeyPageUp, kKeyF8}, 'y', true},
      {"another answer keeps it", {kKeyPageUp, kKeyF8}, 'n', false},
      {"Enter answering the delete question keeps it", {kKeyPageUp, kKeyF8}, kKeyEnter, false},
      {"Y answering the leave question", {'k', kKeyEscape}, 'Y', false},
      {"Enter answering the leave question", {'k', kKeyEscape}, kKeyEnter, false},
      {"a character typed", {}, 'y', false},
      {"paging", {}, kKeyPageUp, false},
  };
  for (const WritesCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new screen for each case drops the browsing or question of the last one. The log keeps its
    // one contact throughout, which the cases with PageUp need.
    screen_ = open_screen(false, {}, now_);
    press(c.before);
    EXPECT_EQ(screen_key_writes(screen_, c.key), c.writes);
  }
}

}  // namespace
}  // namespace logbook
