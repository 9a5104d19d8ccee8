// adif_changes: every value the stored record does not give back is found, whichever
// step changed it, and said in the words of the step that knows why.
#include "log/adif_changes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include "log/adif_import.h"

namespace logbook::testing {
namespace {

std::string lines(const std::vector<AdifChange>& changes) {
  std::string s;
  for (const AdifChange& c : changes) s += c.field + "|" + c.line + "\n";
  return s;
}

constexpr std::string_view kRecord =
    "<CALL:6>dl1abc <QSO_DATE:8>20241201 <TIME_ON:4>1200 <BAND:3>20M <CQZ:2>14 "
    "<APP_LOGBOOK_PF1:2>DL <EOR>";

TEST(AdifChanges, ALaterStepIsCaughtAndSaidInItsOwnWords) {
  const AdifFile file = adif_read(kRecord);
  ASSERT_EQ(file.records.size(), 1u);
  ImportedContact c = adif_contact(file.records[0]);
  ASSERT_TRUE(c.rejected.empty());
  EXPECT_EQ(lines(adif_changes(file.records[0], c.record.data(), c.reasons)), "");

  // A start time moved on, with its reason; a zone changed with none.
  ASSERT_EQ(field_set(0, c.record.data(), element_named("TIME"), "12:00:01"), 0);
  ASSERT_EQ(field_set(0, c.record.data(), element_named("ZON3"), "15"), 0);
  c.reasons["TIME_ON"] = "moved: a contact with the same date, time and call is stored on 40m";
  EXPECT_EQ(lines(adif_changes(file.records[0], c.record.data(), c.reasons)),
            "TIME_ON|TIME_ON moved: a contact with the same date, time and call is stored on 40m\n"
            "CQZ|CQZ 14 stored as 15\n");

  ASSERT_EQ(field_set(0, c.record.data(), element_named("PF1"), ""), 0);
  EXPECT_NE(lines(adif_changes(file.records[0], c.record.data(), c.reasons))
                .find("APP_LOGBOOK_PF1|APP_LOGBOOK_PF1 DL left out\n"),
            std::string::npos);
}

// Values the record cannot hold as read, each a change with its reason; the values
// the log keeps as read are no change.
TEST(AdifChanges, ANulAPrefixTheTablesWouldRefuseAndAFrequencyOffTheBandAreNoted) {
  struct Case {
    std::string fields;
    std::string changes;  // "" for none
  };
  const std::vector<Case> cases = {
      {std::string("<COMMENT:7>ab\0cdef", 18),
       "COMMENT|COMMENT cut at a NUL byte after its first 2 bytes: the log holds no NUL\n"},
      {std::string("<MODE:4>CW\0X", 13),
       "MODE|MODE cut at a NUL byte after its first 2 bytes: the log holds no NUL\n"},
      {"<APP_LOGBOOK_PF1:2> X",
       "APP_LOGBOOK_PF1|APP_LOGBOOK_PF1 left out: prefix \" X\" holds other than letters, "
       "digits and /\n"},
      {"<APP_LOGBOOK_PF1:6>DL1ABC",
       "APP_LOGBOOK_PF1|APP_LOGBOOK_PF1 left out: prefix DL1ABC is 6 characters; a prefix has "
       "at most 5\n"},
      {"<APP_LOGBOOK_PF1:2>dl", ""},
      {"<CQZ:2>41", "CQZ|CQZ left out: zone 41 is none of 1 to 40\n"},
      {"<BAND:3>40m <FREQ:6>14.074",
       "FREQ|FREQ 14.074 lies on 20m, not on BAND 40m: BAND kept, the log holds no frequency\n"},
      {"<BAND:3>20m <FREQ:6>14.074", ""},
      {"<FREQ:6>14.074", ""},
  };
  for (const Case& c : cases) {
    const std::string text =
        "<CALL:6>DL1ABC <QSO_DATE:8>20241201 <TIME_ON:4>1200 " + c.fields + " <EOR>";
    const AdifFile file = adif_read(text);
    ASSERT_EQ(file.records.size(), 1u) << c.fields;
    const ImportedContact contact = adif_contact(file.records[0]);
    ASSERT_TRUE(contact.rejected.empty()) << c.fields;
    EXPECT_EQ(lines(adif_changes(file.records[0], contact.record.data(), contact.reasons)),
              c.changes)
        << c.fields;
  }
}

}  // namespace
}  // namespace logbook::testing
