// A contact as a user gives it, made into a LOGBOOK record or applied as changes.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <vector>

#include "log/contact_record.h"

namespace logbook {
namespace {

// User input is turned into a raw record and then read back field by field, which tests the stored
// form and not just the return value. full_input supplies a complete contact; contact_record
// writes it into a buffer of record_size(0) bytes, and contact_change alters a record that already
// exists. Both report a refusal through the error string. field() looks an element up by name and
// copies its text out through field_get, where 0 means success; the text must fit its 40-byte
// buffer.
std::string field(const std::vector<char>& r, const char* element) {
  char text[40];
  EXPECT_EQ(field_get(0, r.data(), element_named(element), text, sizeof text), 0);
  return text;
}

// The values are written as a user might type them and differ from the stored form where they can,
// so a missed conversion shows. The tests start from this contact and change what they need.
ContactInput full_input() {
  ContactInput in;
  in.call = "dl1abc";
  in.date = "2026-12-22";
  in.time = "09:15";
  in.end = "09:20";
  in.band = "20m";
  in.mode = "SSB";
  in.submode = "USB";
  in.sent = "59";
  in.received = "57";
  in.power = "100W";
  in.comment = "tnx QSO";
  in.qsl = "v";
  return in;
}

TEST(ContactRecord, EveryValueGivenGoesToItsFieldAsItsRuleGivesIt) {
  // The buffer starts full of 'x', so PF1 and ZON3, for which no value is given, read as empty
  // only if contact_record clears them.
  std::vector<char> r(static_cast<std::size_t>(record_size(0)), 'x');
  std::string error;
  ASSERT_TRUE(contact_record(full_input(), r.data(), error)) << error;
  // The submode USB takes the place of SSB in MODE. The start gains seconds while the end keeps
  // only its minute, 100W loses its unit, and v is stored as Y.
  const std::vector<std::pair<const char*, const char*>> expected = {{"CALLSIGN", "DL1ABC"},
                                                                     {"DT", "261222"},
                                                                     {"TIME", "09:15:00"},
                                                                     {"TIME1", "09:20"},
                                                                     {"BAND", "20"},
                                                                     {"MODE", "USB"},
                                                                     {"HRST", "59"},
                                                                     {"MRST", "57"},
                                                                     {"POWER", "100"},
                                                                     {"COMMENT", "tnx QSO"},
                                                                     {"CFM", "Y"},
                                                                     {"PF1", ""},
                                                                     {"ZON3", ""}};
  for (const auto& [element, text] : expected) EXPECT_EQ(field(r, element), text) << element;
}

TEST(ContactRecord, ARefusedOrMissingValueNamesItselfAndLeavesTheRecordAlone) {
  const struct {
    // A pointer to a member lets each row name the one input field it overwrites, so all the other
    // values stay valid and the refusal can only come from that one.
    std::string ContactInput::*value;
    const char* given;
    const char* error;
  } cases[] = {
      {&ContactInput::call, "", "a contact needs its call sign"},
      {&ContactInput::date, "", "a contact needs its date"},
      {&ContactInput::time, "", "a contact needs its start time"},
      {&ContactInput::band, "21m", "band 21m is none of the 33 bands of the ADIF standard"},
      {&ContactInput::comment, "a comment that is far too long for the field",
       "comment is 44 bytes; at most 30 bytes fit"},
      {&ContactInput::power, "100% EFLW", "power 100% EFLW is not a number of watts"},
  };
  for (const auto& c : cases) {
    ContactInput in = full_input();
    in.*c.value = c.given;
    std::vector<char> r(static_cast<std::size_t>(record_size(0)), 'x');
    // The whole buffer is kept for comparison. A comment that is too long is refused with a valid
    // call and date beside it, so every value must be checked before the first byte of the record
    // is written.
    const std::vector<char> before = r;
    std::string error;
    EXPECT_FALSE(contact_record(in, r.data(), error)) << c.given;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(r, before);
  }
}

TEST(ContactRecord, AChangeSetsOnlyTheValuesGiven) {
  std::vector<char> r(static_cast<std::size_t>(record_size(0)));
  std::string error;
  ASSERT_TRUE(contact_record(full_input(), r.data(), error)) << error;
  // Empty strings here mean "not given". The missing call and date are therefore no error, as they
  // would be for contact_record, and those fields keep their stored text.
  ContactInput change;
  change.comment = "edited";
  change.time = "09:16";
  ASSERT_TRUE(contact_change(change, r.data(), error)) << error;
  EXPECT_EQ(field(r, "COMMENT"), "edited");
  EXPECT_EQ(field(r, "TIME"), "09:16:00");
  EXPECT_EQ(field(r, "CALLSIGN"), "DL1ABC");
  // Neither mode nor submode is given, so the USB that came from the earlier submode has to
  // survive.
  EXPECT_EQ(field(r, "MODE"), "USB");
}

}  // namespace
}  // namespace logbook
