/*
 * Checks how file names are built from a prefix, a file number and a key number, and how the
 * on-disk format sizes index nodes and marks record slots. Names are always built whole, with
 * name_fits as a separate question, and numbers that cannot be named give an empty string. The
 * format tests use fixed byte patterns and need no files.
 */
#include "storage/naming.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "storage/format.h"

namespace logbook {
namespace {

constexpr FileNo kLog = 0;
constexpr FileNo kPrefix = 1;
constexpr FileNo kPfxTrans = 2;
constexpr FileNo kOffset = 3;

struct NameCase {
  const char* prefix;
  FileNo file;
  KeyNo key;  // 0 for the data file
  const char* expected;
};

TEST(Naming, NamesCutTheSchemaNameToEightAndAddNoSeparator) {
  const NameCase cases[] = {
      {"", kLog, 0, "LOGBOOK.dat"},         {"", kPfxTrans, 0, "PFX_TRAN.dat"},
      {"db/", kOffset, 0, "db/OFFSET.dat"}, {"/tmp/x", kPrefix, 0, "/tmp/xPREFIX.dat"},
      {"", kLog, 1, "LOGBOOK.x01"},         {"", kLog, 4, "LOGBOOK.x04"},
      {"", kPfxTrans, 1, "PFX_TRAN.x01"},   {"p/", kOffset, 12, "p/OFFSET.x12"},
  };
  for (const NameCase& c : cases) {
    // Key 0 picks the data file name. OFFSET with key 12 gets a name although create_test makes
    // only two indexes for it, so naming does not check how many keys a file has.
    const std::string name =
        c.key == 0 ? data_file_name(c.file, c.prefix) : index_file_name(c.file, c.key, c.prefix);
    EXPECT_EQ(name, c.expected);
  }
}

TEST(Naming, LongNameIsFormedWholeAndDoesNotFit) {
  // 52 + "LOGBOOK.dat" is 63 bytes, the most that fits with its terminator.
  const std::string fits(kNameSize - 12, 'd');
  EXPECT_TRUE(name_fits(data_file_name(kLog, fits.c_str())));
  EXPECT_TRUE(name_fits(index_file_name(kLog, 1, fits.c_str())));

  // One more byte makes 64, which with the terminator is one over kNameSize. The name still comes
  // back uncut, so a caller has to ask name_fits before using it.
  const std::string one_more = fits + "d";
  EXPECT_EQ(data_file_name(kLog, one_more.c_str()), one_more + "LOGBOOK.dat");
  EXPECT_FALSE(name_fits(data_file_name(kLog, one_more.c_str())));
  EXPECT_EQ(index_file_name(kLog, 1, one_more.c_str()), one_more + "LOGBOOK.x01");
  EXPECT_FALSE(name_fits(index_file_name(kLog, 1, one_more.c_str())));
}

TEST(Naming, NoNameOutsideTheSchemaOrTwoDigits) {
  // Key 100 would need three digits, and 0 stands for no index at all.
  for (const KeyNo key : {KeyNo{0}, KeyNo{-1}, KeyNo{100}}) {
    EXPECT_EQ(index_file_name(kLog, key), "") << key;
  }
  for (const FileNo file : {FileNo{-1}, FileNo{kFileCount}}) {
    EXPECT_EQ(data_file_name(file), "") << file;
    EXPECT_EQ(index_file_name(file, 1), "") << file;
  }
}

TEST(Format, MaxKeysPerNodeFollowsTheKeyLength) {
  // Each count is 492 / (key_len + 4) rounded down: 1 gives 492 / 5 = 98, and 76 gives 492 / 80 =
  // 6.
  const std::array<std::array<int, 2>, 8> cases = {
      {{1, 98}, {2, 82}, {5, 54}, {6, 49}, {10, 35}, {11, 32}, {25, 16}, {76, 6}}};
  for (const auto& [key_len, max_keys] : cases) {
    EXPECT_EQ(max_keys_for(key_len), max_keys) << "key_len " << key_len;
  }
}

TEST(Format, SlotStateIsToldByTheFirstFourBytes) {
  struct StateCase {
    std::array<std::uint8_t, 8> bytes;
    SlotState state;
  };
  // A slot is live unless its first two bytes are both FF. After FF FF, the next two must also be
  // FF for it to count as freed, and anything else is damaged. Later bytes, such as the 7, have no
  // say.
  const StateCase cases[] = {
      {{'A', 'B', 'C', 0, 0, 0, 0, 0}, SlotState::Live},
      {{0xFF, 'B', 0xFF, 0xFF, 0, 0, 0, 0}, SlotState::Live},
      {{'A', 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, SlotState::Live},
      {{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}, SlotState::Freed},
      {{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, SlotState::Damaged},
      {{0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0}, SlotState::Damaged},
  };
  for (const StateCase& c : cases) {
    EXPECT_EQ(slot_state(c.bytes.data()), c.state) << int{c.bytes[0]} << " " << int{c.bytes[3]};
  }
}

TEST(Format, AFreedRecordIsTheMarkItsLinkAndZeros) {
  std::array<std::uint8_t, 12> record{};
  // Filling with x first shows that freeing clears the bytes after the link rather than leaving
  // old data.
  record.fill('x');
  make_freed(record.data(), record.size(), 70000);
  EXPECT_EQ(slot_state(record.data()), SlotState::Freed);
  EXPECT_EQ(freed_link(record.data()), 70000);
  // 70000 is 0x11170, stored low byte first as 70 11 01 00 right after the four-byte mark.
  const std::array<std::uint8_t, 12> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11,
                                                 0x01, 0,    0,    0,    0,    0};
  EXPECT_EQ(record, expected);
}

}  // namespace
}  // namespace logbook
