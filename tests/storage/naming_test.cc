#include "storage/naming.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "storage/format.h"

namespace logbook {
namespace {

struct NameCase {
  const char* prefix;
  const char* schema_name;
  int key;  // 0 for the data file
  const char* expected;
};

TEST(Naming, NamesCutTheSchemaNameToEightAndAddNoSeparator) {
  const NameCase cases[] = {
      {"", "LOGBOOK", 0, "LOGBOOK.dat"},     {"", "PFX_TRANS", 0, "PFX_TRAN.dat"},
      {"db/", "OFFSET", 0, "db/OFFSET.dat"}, {"/tmp/x", "PREFIX", 0, "/tmp/xPREFIX.dat"},
      {"", "LOGBOOK", 1, "LOGBOOK.x01"},     {"", "LOGBOOK", 4, "LOGBOOK.x04"},
      {"", "PFX_TRANS", 1, "PFX_TRAN.x01"},  {"p/", "OFFSET", 12, "p/OFFSET.x12"},
  };
  for (const NameCase& c : cases) {
    std::array<char, kNameSize> name{};
    const bool ok = c.key == 0
                        ? data_file_name(name.data(), name.size(), c.prefix, c.schema_name)
                        : index_file_name(name.data(), name.size(), c.prefix, c.schema_name, c.key);
    EXPECT_TRUE(ok) << c.expected;
    EXPECT_STREQ(name.data(), c.expected);
  }
}

TEST(Naming, NameThatDoesNotFitIsRefusedNotCut) {
  std::array<char, 13> exact{};  // "PFX_TRAN.dat" and its terminator
  EXPECT_TRUE(data_file_name(exact.data(), exact.size(), "", "PFX_TRANS"));
  EXPECT_STREQ(exact.data(), "PFX_TRAN.dat");

  std::array<char, 12> one_short{};
  one_short.fill('?');
  EXPECT_FALSE(data_file_name(one_short.data(), one_short.size(), "", "PFX_TRANS"));
  EXPECT_STREQ(one_short.data(), "");
  EXPECT_FALSE(index_file_name(one_short.data(), one_short.size(), "", "PFX_TRANS", 1));
  EXPECT_STREQ(one_short.data(), "");

  const std::string long_prefix(kNameSize - 8, 'd');  // 56 + "LOGBOOK.dat" > 63
  std::array<char, kNameSize> name{};
  EXPECT_FALSE(data_file_name(name.data(), name.size(), long_prefix.c_str(), "LOGBOOK"));
  EXPECT_FALSE(index_file_name(name.data(), name.size(), long_prefix.c_str(), "LOGBOOK", 1));
  EXPECT_STREQ(name.data(), "");
}

TEST(Naming, IndexNumberMustBeTwoDigits) {
  for (const int key : {0, -1, 100}) {
    std::array<char, kNameSize> name{};
    EXPECT_FALSE(index_file_name(name.data(), name.size(), "", "LOGBOOK", key)) << key;
    EXPECT_STREQ(name.data(), "");
  }
}

TEST(Format, MaxKeysPerNodeFollowsTheKeyLength) {
  const std::array<std::array<int, 2>, 8> cases = {
      {{1, 98}, {2, 82}, {5, 54}, {6, 49}, {10, 35}, {11, 32}, {25, 16}, {76, 6}}};
  for (const auto& [key_len, max_keys] : cases) {
    EXPECT_EQ(max_keys_for(key_len), max_keys) << "key_len " << key_len;
  }
}

}  // namespace
}  // namespace logbook
