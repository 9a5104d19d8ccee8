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

}  // namespace
}  // namespace logbook::testing
