// Which records read back from LOGBOOK.dat the log can take: key fields as its rules
// store them, whatever bytes damage left there.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <string_view>
#include <vector>

#include "log/stored_contact.h"
#include "support/records_db.h"

namespace logbook {
namespace {

TEST(StoredContact, KeyFieldsTheRulesWouldNotStoreAreNamed) {
  const struct {
    const char* dt;
    const char* time;
    const char* call;
    const char* fault;
  } cases[] = {
      {"261222", "09:15:00", "DL1ABC", ""},
      {"000229", "23:59:59", "VP2E/DL1ABC", ""},  // 2000 was a leap year
      {"300101", "00:00:00", "K1A", ""},          // 1930, the first year DT holds
      {"\xFF\xFE\x01"
       "320",
       "07:46:02", "GW4ABC", "its DT is not a date of 1930 to 2029"},
      {"290229", "09:15:00", "DL1ABC", "its DT is not a date of 1930 to 2029"},
      {"261301", "09:15:00", "DL1ABC", "its DT is not a date of 1930 to 2029"},
      {"", "09:15:00", "DL1ABC", "its DT is not a date of 1930 to 2029"},
      {"261222", "24:00:00", "DL1ABC", "its TIME is not a time HH:MM:SS"},
      {"261222", "", "DL1ABC", "its TIME is not a time HH:MM:SS"},
      {"261222", "09:15:00", "", "its call sign is empty"},
      {"261222", "09:15:00", "dl1abc", "its call sign is not one the log can hold"},
      {"261222", "09:15:00",
       "DL1\x1B"
       "B",
       "its call sign is not one the log can hold"},
  };
  for (const auto& c : cases) {
    const std::vector<char> r = testing::contact(c.dt, c.time, c.call);
    EXPECT_EQ(stored_contact_fault(0, r.data()), c.fault) << c.dt << " " << c.time << " " << c.call;
  }
}

TEST(StoredContact, AFieldWithoutItsTerminatorIsReadWithinItsWidth) {
  std::vector<char> r = testing::contact("261222", "09:15:00", "DL1ABC");
  r[6] = 'X';  // over DT's terminator
  EXPECT_EQ(stored_contact_fault(0, r.data()), "");
  std::vector<char> bytes(static_cast<std::size_t>(record_size(0)), '\xFF');
  EXPECT_EQ(stored_contact_fault(0, bytes.data()), "its DT is not a date of 1930 to 2029");
}

TEST(StoredContact, AKeyFieldHoldingBytesAfterItsTextIsNamed) {
  using namespace std::string_view_literals;
  const std::vector<char> clean = testing::contact("261222", "09:15:00", "K0AB", "", "5");
  EXPECT_EQ(stored_contact_fault(0, clean.data()), "");
  const struct {
    const char* element;
    std::size_t after;  // bytes into the field, just past its text
    std::string_view bytes;
  } cases[] = {
      // The call reads "K0AB", but the index enters "K0AB\0\x15\xFD": a search for
      // K0AB would never find it.
      {"CALLSIGN", 4, "\0\x15\xFD"sv},
      {"CALLSIGN", 4, "\0"sv},
      {"PF1", 0, "\0Z"sv},
      {"ZON3", 1, "\0"sv},
  };
  for (const auto& c : cases) {
    std::vector<char> r = clean;
    const long at =
        field_offset(element_named(c.element), file_layouts[0]) + static_cast<long>(c.after);
    std::copy(c.bytes.begin(), c.bytes.end(), r.begin() + at);
    EXPECT_EQ(
        stored_contact_fault(0, r.data()),
        std::string("its ") + c.element + " holds bytes after its text that no search can name")
        << c.element;
  }
}

TEST(StoredContact, OnlyLogbookRecordsAreJudged) {
  for (FileNo file = 1; file < kFileCount; ++file) {
    const std::vector<char> blank(static_cast<std::size_t>(record_size(file)), '\0');
    EXPECT_EQ(stored_contact_fault(file, blank.data()), "") << file_table[file];
  }
}

}  // namespace
}  // namespace logbook
