// The compiled-in schema and what is derived from it.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cstring>
#include <string>

namespace logbook {
namespace {

TEST(Schema, ElementsInCatalogueOrder) {
  const struct {
    ElementId id;
    const char* name;
    int length;
  } cases[] = {{1, "DT", 6},        {2, "TIME", 8},    {3, "TIME1", 5}, {4, "CALLSIGN", 11},
               {10, "COMMENT", 30}, {13, "PF1", 5},    {15, "CTY", 25}, {19, "ZON3", 2},
               {24, "CFM", 1},      {25, "NUM_OFF", 1}};
  for (const auto& c : cases) {
    // Element ids count from 1 and the table from 0, so CALLSIGN, id 4, is read from
    // element_table[3].
    const Element& e = element_table[c.id - 1];
    EXPECT_STREQ(e.name, c.name);
    EXPECT_EQ(e.length, c.length) << c.name;
  }
}

// The types are gathered one character per element in table order and must equal element_types,
// which holds the same data a second time; a type changed in one place alone fails here.
TEST(Schema, EveryMaskIsAsLongAsItsElementAndTypesFormOneString) {
  std::string types;
  for (const Element& e : element_table) {
    EXPECT_EQ(std::string(e.mask), std::string(static_cast<std::size_t>(e.length), '_')) << e.name;
    types.push_back(e.type);
  }
  EXPECT_EQ(types, "NAAANNNANAAAAAAAAAAAAAAAN");
  EXPECT_STREQ(element_types, "NAAANNNANAAAAAAAAAAAAAAAN");
}

TEST(Schema, FilesInFileNoOrderEndedByAnEmptyEntry) {
  EXPECT_STREQ(file_table[0], "LOGBOOK");
  EXPECT_STREQ(file_table[1], "PREFIX");
  EXPECT_STREQ(file_table[2], "PFX_TRANS");
  EXPECT_STREQ(file_table[3], "OFFSET");
  EXPECT_EQ(file_table[4], nullptr);
}

TEST(Schema, RecordSizesOfTheFourFiles) {
  const int sizes[] = {98, 49, 17, 51};
  for (FileNo f = 0; f < kFileCount; ++f) EXPECT_EQ(record_size(f), sizes[f]) << file_table[f];
}

TEST(Schema, FileNumbersOutsideTheSchemaHaveNoRecordsAndNoKeys) {
  // 4 is the first number past OFFSET, and -1 is the value that ends a list of files for
  // open_database. A key count of 0 makes a loop over the keys of such a file do nothing.
  for (int f : {-1, 4, 20, 21, 32767}) {
    EXPECT_FALSE(file_in_schema(static_cast<FileNo>(f)));
    EXPECT_EQ(record_size(static_cast<FileNo>(f)), 0) << f;
    EXPECT_EQ(key_count(static_cast<FileNo>(f)), 0) << f;
  }
}

// Each field takes its element's length plus one byte: DT, 6 long, puts TIME at 7, and TIME, 8
// long, puts CALLSIGN at 16. The id 0 that ends a layout gives the offset past the last field, 98,
// which is LOGBOOK's record size.
TEST(Schema, LogbookFieldOffsetsFollowTheLayoutNotTheElementOrder) {
  const struct {
    ElementId id;
    int offset;
  } cases[] = {{1, 0},  {2, 7},  {4, 16},  {3, 28},  {5, 34},  {6, 38},  {7, 42},
               {8, 46}, {9, 51}, {10, 56}, {13, 87}, {19, 93}, {24, 96}, {0, 98}};
  for (const auto& c : cases) EXPECT_EQ(field_offset(c.id, file_layouts[0]), c.offset) << c.id;
}

TEST(Schema, FirstFieldOfEveryLayoutIsAtZero) {
  for (FileNo f = 0; f < kFileCount; ++f)
    EXPECT_EQ(field_offset(file_layouts[f][0], file_layouts[f]), 0);
}

TEST(Schema, KeysAndTheirLengths) {
  const struct {
    FileNo file;
    int keys;
    int lengths[5];
  } cases[] = {{0, 4, {25, 11, 5, 2}}, {1, 1, {5}}, {2, 2, {10, 5}}, {3, 2, {6, 5}}};
  for (const auto& c : cases) {
    // Stops the test on a wrong count, before the loop reads keys the file may not have.
    ASSERT_EQ(key_count(c.file), c.keys) << file_table[c.file];
    for (int k = 0; k < c.keys; ++k) {
      EXPECT_EQ(key_length(file_keys[c.file][k]), c.lengths[k]) << file_table[c.file] << k + 1;
    }
  }
}

TEST(Schema, EveryKeyElementLiesInItsFilesLayout) {
  for (FileNo f = 0; f < kFileCount; ++f) {
    // A file's list of keys ends with a null pointer; the element lists, of key and layout alike,
    // end with 0.
    for (int k = 0; file_keys[f][k] != nullptr; ++k) {
      for (const ElementId* e = file_keys[f][k]; *e != 0; ++e) {
        bool found = false;
        for (const ElementId* l = file_layouts[f]; *l != 0; ++l) found = found || *l == *e;
        EXPECT_TRUE(found) << file_table[f] << " key " << k + 1 << " element " << *e;
      }
    }
  }
}

}  // namespace
}  // namespace logbook
