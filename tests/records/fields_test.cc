// Fields by element: set from a text within the field's width, read without padding,
// key values built as the index holds them, and elements and files found by name.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::kLogbook;
using testing::kPrefix;

// Element numbers are the same whichever file is meant, and a file may lack an element: LOGBOOK
// holds kCallsign and kTime but not kCty, which the refusal test relies on.
constexpr ElementId kCallsign = 4;
constexpr ElementId kTime = 2;
constexpr ElementId kCty = 15;

// Gives a buffer of exactly one record of the file, already cleared, so a test can tell the bytes
// it sets from those record_clear wrote.
std::vector<char> blank(FileNo file) {
  std::vector<char> r(static_cast<std::size_t>(record_size(file)));
  record_clear(file, r.data());
  return r;
}

TEST(FieldSet, WritesTheTextBlankPaddedUpToTheTerminatorAndNothingElse) {
  std::vector<char> r = blank(kLogbook);
  const std::vector<char> before = r;
  ASSERT_EQ(field_set(kLogbook, r.data(), kCallsign, "DL1ABC"), 0);
  // The field takes 12 bytes of the record: 11 characters and a terminator. "DL1ABC" fills 6, five
  // blanks follow, then the zero byte. The explicit length 12 keeps that zero byte in both
  // strings.
  const std::size_t at = static_cast<std::size_t>(field_offset(kCallsign, file_layouts[kLogbook]));
  EXPECT_EQ(std::string(r.data() + at, 12), std::string("DL1ABC     \0", 12));
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i < at || i >= at + 12) {
      ASSERT_EQ(r[i], before[i]) << "byte " << i;
    }
  }
}

TEST(FieldSet, TakesTheElementsLengthAndRefusesALongerTextWithErange) {
  std::vector<char> r = blank(kLogbook);
  // "VP2E/DL1ABC" has exactly 11 characters, the full width; the "/P" added below makes 13.
  EXPECT_EQ(field_set(kLogbook, r.data(), kCallsign, "VP2E/DL1ABC"), 0) << "11 characters fit";
  const std::vector<char> before = r;
  errno = 0;
  EXPECT_EQ(field_set(kLogbook, r.data(), kCallsign, "VP2E/DL1ABC/P"), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(r, before) << "a refused text changes nothing";
  // An empty text is accepted and blanks the whole field, so it also removes the call sign set
  // above.
  EXPECT_EQ(field_set(kLogbook, r.data(), kCallsign, ""), 0);
  EXPECT_EQ(testing::get_field(r.data(), kLogbook, kCallsign), std::string(11, ' '));
}

TEST(FieldSet, AnElementThatIsNoFieldOfTheFileIsRefusedWithEinval) {
  std::vector<char> r = blank(kLogbook);
  const std::vector<char> before = r;
  // The first three cases pair a valid file with an element number that is no field of it; the
  // last two pair a valid element with a file number that is refused.
  const struct {
    FileNo file;
    ElementId element;
  } cases[] = {{kLogbook, kCty}, {kLogbook, 0}, {kLogbook, 26}, {-1, kCallsign}, {4, kCallsign}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(field_set(c.file, r.data(), c.element, "X"), -1) << c.file << "/" << c.element;
    EXPECT_EQ(errno, EINVAL);
    char text[8];
    EXPECT_EQ(field_get(c.file, r.data(), c.element, text, sizeof text), -1);
  }
  EXPECT_EQ(r, before);
}

TEST(FieldGet, GivesTheTextWithoutItsPaddingWhenItFits) {
  std::vector<char> r = blank(kLogbook);
  ASSERT_EQ(field_set(kLogbook, r.data(), kCallsign, "G4 XYZ"), 0);
  char text[12];
  ASSERT_EQ(field_get(kLogbook, r.data(), kCallsign, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "G4 XYZ") << "blanks inside stay";
  // "G4 XYZ" is 6 characters, so 7 bytes with the terminator just suffice and 6 do not.
  char exact[7];
  EXPECT_EQ(field_get(kLogbook, r.data(), kCallsign, exact, sizeof exact), 0);
  // Filled beforehand so that the zero byte checked in small[0] must come from the refused call,
  // which leaves an empty text and not a cut one.
  char small[6] = "xxxxx";
  errno = 0;
  EXPECT_EQ(field_get(kLogbook, r.data(), kCallsign, small, sizeof small), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(small[0], '\0');
  ASSERT_EQ(field_get(kLogbook, r.data(), kTime, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "") << "a blank field is an empty text";
}

TEST(RecordKey, BuildsTheValueTheIndexHoldsAndFindsTheRecord) {
  testing::TempDir dir;
  testing::create_files(dir.path() + "/", {kLogbook});
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database((dir.path() + "/").c_str(), files), 0);
  const std::vector<char> contact = testing::contact("261222", "09:15:00", "DL1ABC");
  ASSERT_EQ(record_add(kLogbook, contact.data()), 0);
  char key[kKeyBufferSize];
  for (KeyNo k = 1; k <= 4; ++k) {
    const int length = record_key(kLogbook, k, contact.data(), key);
    EXPECT_EQ(std::string(key, static_cast<std::size_t>(length)),
              testing::key_of(contact.data(), kLogbook, k))
        << "key " << k;
  }
  // Key 1 joins the date (6), the time (8) and the call sign (11), each at full width with its
  // blanks but without its terminator: 25 bytes.
  EXPECT_EQ(record_key(kLogbook, 1, contact.data(), key), 25);
  EXPECT_EQ(std::string(key, 25), "26122209:15:00DL1ABC     ");
  std::vector<char> found = blank(kLogbook);
  // A key built by record_key can go straight to record_find, here key 2, the call sign alone.
  ASSERT_EQ(record_key(kLogbook, 2, contact.data(), key), 11);
  EXPECT_EQ(record_find(kLogbook, 2, key, found.data()), 0);
  EXPECT_EQ(found, contact);
  errno = 0;
  EXPECT_EQ(record_key(kLogbook, 5, contact.data(), key), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(record_key(kPrefix, 2, contact.data(), key), -1);
  close_database();
}

TEST(RecordKey, EachFieldEndsAtItsTerminatorAndTheNextFollowsRightAfterIt) {
  // Terminators at the start, inside and at the end of an eight-byte word of a field,
  // and none (the field full); bytes with the top bit set are text like any other.
  struct Case {
    const char* time;  // 8 bytes
    const char* call;  // 11 bytes
    std::size_t time_text;
    std::size_t call_text;
  };
  // Texts with zero bytes inside need the two lengths given beside them, since strlen would stop
  // early. The literal with \xFF is split because the 9 after it would otherwise be read as
  // another hex digit.
  const Case cases[] = {
      {"09:15:00", "DL1ABC\xE9XYZW", 8, 11},
      {"09:15:00", "DL1ABCDE\0YZ", 8, 8},
      {"09:1\0:00", "DL1ABCD\0XYZ", 4, 7},
      {"\0"
       "9:15:00",
       "\0L1ABCDEXYZ", 0, 0},
      {"09:15:0\0", "DL1\0BCDEXYZ", 7, 3},
      {"\xFF"
       "9:15:00",
       "DL1ABCDEXY\0", 8, 10},
  };
  for (const Case& c : cases) {
    std::vector<char> r = blank(kLogbook);
    // Copies raw bytes, because field_set takes a terminated text and could not place a zero byte
    // inside a field. The byte after the field stays as record_clear left it.
    const auto put = [&r](ElementId e, const char* bytes, std::size_t n) {
      std::memcpy(r.data() + field_offset(e, file_layouts[kLogbook]), bytes, n);
    };
    put(1, "261222", 6);
    put(kTime, c.time, 8);
    put(kCallsign, c.call, 11);
    // For the third case this is "261222", "09:1" and "DL1ABCD", 17 bytes: the call sign starts
    // right after the shortened time, not at byte 14.
    const std::string want =
        "261222" + std::string(c.time, c.time_text) + std::string(c.call, c.call_text);
    SCOPED_TRACE(want);
    std::array<char, kKeyBufferSize> key;
    // A filler that no case contains, so a byte record_key leaves unwritten shows up in the check
    // of the tail.
    key.fill('#');
    // The length returned is the key's full width, 25, however short the joined texts are; the
    // zero bytes after them fill the whole buffer, not just those 25 bytes.
    ASSERT_EQ(record_key(kLogbook, 1, r.data(), key.data()), 25);
    EXPECT_EQ(std::string(key.data(), want.size()), want);
    EXPECT_EQ(std::string(key.data() + want.size(), kKeyBufferSize - want.size()),
              std::string(kKeyBufferSize - want.size(), '\0'));
    ASSERT_EQ(record_key(kLogbook, 2, r.data(), key.data()), 11);
    EXPECT_EQ(std::string(key.data(), 11),
              std::string(c.call, c.call_text) + std::string(11 - c.call_text, '\0'));
  }
}

TEST(Names, ElementsAndFilesAreFoundWithoutRegardToCaseAndQuietly) {
  EXPECT_EQ(element_named("CALLSIGN"), kCallsign);
  EXPECT_EQ(element_named("callsign"), kCallsign);
  EXPECT_EQ(element_named("Num_Off"), 25);
  EXPECT_EQ(element_named("DT"), 1);
  EXPECT_EQ(file_named("pfx_trans"), 2);
  EXPECT_EQ(file_named("LOGBOOK"), kLogbook);
  ::testing::internal::CaptureStderr();
  // "CALL" is only the start of CALLSIGN, and "PFX_TRAN" lacks one letter of a file name: a
  // partial match does not count. An unknown element gives 0, an unknown file -1.
  EXPECT_EQ(element_named("CALL"), 0);
  EXPECT_EQ(element_named(""), 0);
  EXPECT_EQ(file_named("PFX_TRAN"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace logbook
