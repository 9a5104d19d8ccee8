/*
 * Checks the ADI writer from both ends: against exact output strings for headers, records and
 * timestamps, and by a round trip in which adif_read has to get back what was written. The writing
 * functions append to a string the caller owns, header first and then one call for each record. A
 * refused field or record must leave that string as it was.
 */
#include "log/adif_writer.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adif_reader.h"

namespace logbook {
namespace {

// key is the name as given, not upper-cased as the reader would do it. value is only a view, so
// the text passed in has to outlive the field, as literals do.
AdifField field(std::string_view name, std::string_view value, char type = 0) {
  AdifField f;
  f.name = name;
  f.key = std::string(name);
  f.type = type;
  f.value = value;
  return f;
}

TEST(AdifWriter, HeaderHasTextVersionProgramAndTimestamp) {
  std::string out;
  adif_write_header(out, {"Exported by logbook", "3.1.8", "LOGBOOK", "0.1", "20261223 164000"});
  EXPECT_EQ(out,
            "Exported by logbook\n<ADIF_VER:5>3.1.8 <PROGRAMID:7>LOGBOOK <PROGRAMVERSION:3>0.1 "
            "<CREATED_TIMESTAMP:15>20261223 164000 <EOH>\n");
}

TEST(AdifWriter, HeaderAlwaysStartsWithTextAndLeavesOutEmptyFields) {
  std::string out;
  adif_write_header(out, {"", "", "", "", ""});
  EXPECT_EQ(out, "ADIF export\n<EOH>\n");
  out.clear();
  // To the reader a first byte of '<' says that the file has no header, so a leading '<' in the
  // text is written as '('. Reading the result back shows that the header is found without a
  // problem in its one field.
  adif_write_header(out, {"<ADIF_VER:1>x", "3.1.6", "", "", ""});
  EXPECT_EQ(out, "(ADIF_VER:1>x\n<ADIF_VER:5>3.1.6 <EOH>\n");
  const AdifFile file = adif_read(out);
  EXPECT_TRUE(file.header.present);
  ASSERT_EQ(file.header.fields.size(), 1u);
  EXPECT_EQ(file.header.fields[0].value, "3.1.6");
}

TEST(AdifWriter, RecordHasUpperCaseNamesByteLengthsAndNoEmptyValues) {
  std::string out;
  // The length of M\xC3\xA1laga is 7: six letters, one of which takes two bytes.
  ASSERT_TRUE(adif_write_record(
      out, {field("call", "DL1AB"), field("NAME", ""), field("Qth", "M\xC3\xA1laga"),
            field("app_logbook_seen", "20240101", 'd')}));
  EXPECT_EQ(out, "<CALL:5>DL1AB <QTH:7>M\xC3\xA1laga <APP_LOGBOOK_SEEN:8:D>20240101 <EOR>\n");
}

TEST(AdifWriter, FieldThatCannotBeWrittenWritesNothing) {
  std::string out = "kept";
  EXPECT_FALSE(adif_write_field(out, "A:B", "x"));
  EXPECT_FALSE(adif_write_field(out, "", "x"));
  EXPECT_FALSE(adif_write_field(out, "CALL", "x", '1'));
  // CALL is good and comes first, but the bad name after it must keep it out too: a record is
  // written whole or not at all.
  EXPECT_FALSE(adif_write_record(out, {field("CALL", "K1AB"), field("A<B", "x")}));
  EXPECT_EQ(out, "kept");
  // An empty value is a success that writes nothing, unlike the refusals above.
  EXPECT_TRUE(adif_write_field(out, "CALL", ""));
  EXPECT_EQ(out, "kept");
}

TEST(AdifWriter, WrittenRecordsReadBackByteForByte) {
  // Values a reader could mistake for syntax: tags, colons, line breaks, non-ASCII bytes,
  // and a value ending in a partial UTF-8 sequence.
  const std::vector<std::vector<AdifField>> records = {
      {field("CALL", "DL1AB"), field("COMMENT", "a <EOR> b:c <X:9>"), field("NOTES", "l1\r\nl2")},
      {field("NAME", "Ji\xC5\x99\xC3\xAD"), field("QTH", "Jos\xE9"), field("X", "\xC3")},
      {field("APP_LOGBOOK_N", "007", 'N'), field("shoe size", " 11 ")},
  };
  std::string out;
  adif_write_header(out,
                    {"t", "3.1.8", "LOGBOOK", "0.1",
                     adif_timestamp(std::chrono::sys_days{std::chrono::year{2026} / 12 / 23})});
  for (const auto& r : records) ASSERT_TRUE(adif_write_record(out, r));
  const AdifFile file = adif_read(out);
  EXPECT_TRUE(file.problems.empty());
  ASSERT_EQ(file.records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(file.records[i].fields.size(), records[i].size());
    for (std::size_t j = 0; j < records[i].size(); ++j) {
      const AdifField& got = file.records[i].fields[j];
      // The writer upper-cases names, so the one lower-case key here comes back changed.
      EXPECT_EQ(got.key, records[i][j].key == "shoe size" ? "SHOE SIZE" : records[i][j].key);
      EXPECT_EQ(got.type, records[i][j].type);
      EXPECT_EQ(got.value, records[i][j].value);
    }
  }
}

TEST(AdifWriter, TimestampIsUtcDateSpaceTime) {
  using namespace std::chrono;
  const sys_days day = year{2024} / 3 / 5;
  // The 900 milliseconds are cut off, not rounded up to second 08.
  EXPECT_EQ(adif_timestamp(day + hours{14} + minutes{26} + seconds{7} + milliseconds{900}),
            "20240305 142607");
  EXPECT_EQ(adif_timestamp(sys_days{year{1999} / 12 / 31}), "19991231 000000");
}

}  // namespace
}  // namespace logbook
