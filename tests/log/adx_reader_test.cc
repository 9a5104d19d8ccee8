// The ADX reader and writer: what a document's elements become as ADIF fields, the
// problems it reports with their lines, values written and read back byte for byte
// (or as the writer says when XML cannot carry them), and a parse that streams.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adx_reader.h"
#include "log/adx_writer.h"

namespace logbook {
namespace {

struct Field {
  std::string key;
  char type;
  std::string value;
  bool operator==(const Field&) const = default;
};

// Runs the scan to its end, copying each record because adx_next fills the same one again. The
// tests look at the scan's refusal, header and problems after this, when the parse has gone as far
// as it will.
std::vector<std::vector<Field>> read_all(AdxScan& scan) {
  std::vector<std::vector<Field>> records;
  AdifRecord record;
  while (adx_next(scan, record)) {
    std::vector<Field>& fields = records.emplace_back();
    for (const AdifField& f : record.fields) {
      fields.push_back({f.key, f.type, std::string(f.value)});
    }
  }
  return records;
}

TEST(AdxReader, ElementsBecomeTheFieldsAdiNamesAndWhatIsWrongIsAProblemOnItsLine) {
  const std::string input =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- written by hand -->\n"
      "<ADX>\n"
      "<HEADER><ADIF_VER>3.1.8</ADIF_VER>"
      "<USERDEF FIELDID=\"1\" TYPE=\"E\" ENUM=\"{S,M,L}\">SIZE</USERDEF></HEADER>\n"
      "<RECORDS>\n"
      "<record><call>dl1abc</call><COMMENT>a &amp; b &lt;c&gt; &#233;&#13;\n"
      "<![CDATA[<EOR>]]></COMMENT>"
      "<APP PROGRAMID=\"LOGBOOK\" FIELDNAME=\"PF1\" TYPE=\"s\">DL</APP>"
      "<USERDEF FIELDNAME=\"SIZE\">M</USERDEF><NAME></NAME></record>\n"
      "<RECORD>\n"
      "<CALL>G4XYZ</CALL>\n"
      "<CALL>G4ABC</CALL>\n"
      "<PROGRAMID>X</PROGRAMID>\n"
      "<APP PROGRAMID=\"X\">1</APP>\n"
      "<BAND TYPE=\"xx\">20m</BAND>\n"
      "</RECORD>\n"
      "<RECORD> </RECORD>\n"
      "</RECORDS>\n"
      "</ADX>\n";
  AdxScan scan = adx_open(input);
  const auto records = read_all(scan);
  EXPECT_EQ(scan.refusal, "");
  ASSERT_EQ(records.size(), 2u) << "a record without a field is none";
  // The carriage return is written as &#13; because XML turns a literal one at a line end into a
  // plain line feed. The two attributes of APP join into APP_LOGBOOK_PF1, and its TYPE s becomes
  // S. The empty NAME stays as a field with an empty value.
  EXPECT_EQ(records[0], (std::vector<Field>{{"CALL", 0, "dl1abc"},
                                            {"COMMENT", 0, "a & b <c> \xC3\xA9\r\n<EOR>"},
                                            {"APP_LOGBOOK_PF1", 'S', "DL"},
                                            {"SIZE", 0, "M"},
                                            {"NAME", 0, ""}}));
  EXPECT_EQ(records[1], (std::vector<Field>{{"CALL", 0, "G4XYZ"}}));
  const AdifHeader& header = adx_header(scan);
  // FIELDID 1 makes the key USERDEF1, and the ENUM list is joined to the name by a comma.
  ASSERT_EQ(header.fields.size(), 2u);
  EXPECT_EQ(header.fields[1].key, "USERDEF1");
  EXPECT_EQ(header.fields[1].type, 'E');
  EXPECT_EQ(header.fields[1].value, "SIZE,{S,M,L}");

  std::vector<std::pair<std::size_t, std::string>> problems;
  for (const AdifProblem& p : adx_take_problems(scan)) problems.emplace_back(p.line, p.text);
  EXPECT_EQ(problems,
            (std::vector<std::pair<std::size_t, std::string>>{
                {10, "field CALL given twice in record 2; the first kept"},
                {11, "header field PROGRAMID in record 2; left out"},
                {12, "<APP> without PROGRAMID or FIELDNAME in record 2; left out"},
                {13,
                 "type indicator is not one letter: TYPE=\"xx\" of BAND in record 2; left "
                 "out"}}));
}

TEST(AdxWriter, ValuesReadBackByteForByteAndWhatXmlCannotCarryAsTheWriterSays) {
  // Bytes that are not valid UTF-8 are taken as Latin-1 and written as UTF-8, one by one: ED
  // becomes C3 AD, A0 becomes C2 A0 and 80 becomes C2 80. XML 1.0 has no way to carry the control
  // byte 07, so a space takes its place.
  const struct {
    std::string written;
    std::string read;
  } values[] = {
      {"a & b <c> \"d\" 'e'", "a & b <c> \"d\" 'e'"},
      {"line\r\nnext\tcol\rend", "line\r\nnext\tcol\rend"},
      {"  padded  ", "  padded  "},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x93\xBB",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x93\xBB"},
      {"caf\xE9", "caf\xC3\xA9"},                    // a Latin-1 byte
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate is no UTF-8
      {"bell\x07 nul-free", "bell  nul-free"},
      {"]]> -- <!-- ?>", "]]> -- <!-- ?>"},
  };
  std::vector<AdifField> fields;
  for (const auto& v : values) fields.push_back({"COMMENT", "COMMENT", 0, v.written});
  std::string out;
  AdifHeaderOut header;
  // XML forbids "--" inside a comment and a "-" at its end; this text has both, and the document
  // must still parse.
  header.text = "a -- header -";
  header.program_id = "LOGBOOK";
  adx_write_header(out, header);
  // One record for each value: they are all COMMENT, and within a single record the reader would
  // keep only the first.
  for (const AdifField& f : fields) ASSERT_TRUE(adx_write_record(out, {f}));
  ASSERT_TRUE(adx_write_record(out, {{"APP_LOGBOOK_PF1", "APP_LOGBOOK_PF1", 'S', "K&1"},
                                     {"app_x_y\"z", "APP_X_Y\"Z", 0, "1"},
                                     {"CALL", "CALL", 0, ""}}));
  adx_write_end(out);
  AdxScan scan = adx_open(out);
  const auto records = read_all(scan);
  ASSERT_EQ(scan.refusal, "") << out;
  ASSERT_EQ(records.size(), std::size(values) + 1);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(records[i], (std::vector<Field>{{"COMMENT", 0, values[i].read}})) << i;
  }
  EXPECT_EQ(records.back(),
            (std::vector<Field>{{"APP_LOGBOOK_PF1", 'S', "K&1"}, {"APP_X_Y\"Z", 0, "1"}}));
  EXPECT_EQ(adx_header(scan).fields[1].value, "LOGBOOK");

  std::string refused = "kept";
  // These break XML's rules for element names: a blank, a leading digit, a slash, no name at all.
  // adif_name_ok accepts blanks and slashes inside a name, so a field can be fit for ADI and still
  // be refused here.
  for (const char* name : {"MY FIELD", "1ST", "A/B", ""}) {
    EXPECT_FALSE(adx_write_record(refused, {{name, name, 0, "x"}})) << name;
  }
  EXPECT_FALSE(adx_write_record(refused, {{"CALL", "CALL", '1', "x"}}));
  EXPECT_EQ(refused, "kept");
}

TEST(AdxReader, TheParseStreamsPieceByPiece) {
  std::string input = "<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n";
  constexpr int kRecords = 20000;
  for (int i = 0; i < kRecords; ++i) {
    input += "<RECORD><CALL>DL" + std::to_string(i) + "</CALL></RECORD>\n";
  }
  input += "</RECORDS></ADX>\n";
  // With more than four pieces of input, a first record returned while pos is within one piece
  // shows that the rest is still unparsed.
  ASSERT_GT(input.size(), 4 * kAdxPiece);
  AdxScan scan = adx_open(input);
  AdifRecord record;
  ASSERT_TRUE(adx_next(scan, record));
  EXPECT_LE(scan.pos, kAdxPiece) << "the first record comes before the rest is parsed";
  EXPECT_EQ(input.compare(record.offset, 8, "<RECORD>"), 0);
  int read = 1;
  std::size_t last = record.offset;
  while (adx_next(scan, record)) {
    ++read;
    // Offsets are into the whole input, not into a piece, so they must keep growing across the
    // borders of pieces.
    EXPECT_GT(record.offset, last);
    last = record.offset;
  }
  EXPECT_EQ(read, kRecords);
  EXPECT_EQ(input.compare(last, 8, "<RECORD>"), 0);
  EXPECT_EQ(scan.refusal, "");
}

}  // namespace
}  // namespace logbook
