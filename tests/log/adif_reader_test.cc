/*
 * Pins down how ADI text is read by turning the outcome of a parse, records and problems alike,
 * into strings and comparing them with expected ones. Tables of cases go through adif_read, which
 * takes the whole input in one call, and then through the two render overloads. The streaming
 * tests call adif_open and then adif_next until it returns false, looking at the scan's problems
 * between calls or at the end. Field values are views into the input, so the input has to outlive
 * the file or scan made from it.
 */
#include "log/adif_reader.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace logbook {
namespace {

// Fields as "KEY=value" or "KEY:T=value", space-separated, with the record's flags.
std::string render_fields(const std::vector<AdifField>& fields) {
  std::string s;
  for (const AdifField& f : fields) {
    if (!s.empty()) s += ' ';
    s += f.key;
    // A type of 0 stands for a field without an indicator. The colon has to be a std::string
    // first: adding a char to the bare literal would move a pointer along instead of joining text.
    if (f.type != 0) s += std::string(":") + f.type;
    s += '=';
    s += f.value;
  }
  return s;
}

// A whole read: "[header text|fields] " when there is a header, then the records
// separated by " / ".
std::string render(const AdifFile& file) {
  std::string s;
  // The brackets appear even for a header without fields, and the space after them stays when no
  // record follows, so expected strings have to end in that space.
  if (file.header.present) {
    s += "[" + std::string(file.header.text) + "|" + render_fields(file.header.fields) + "] ";
  }
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const AdifRecord& r = file.records[i];
    if (i > 0) s += " / ";
    s += render_fields(r.fields);
    if (r.repeated > 0) s += " (+" + std::to_string(r.repeated) + " repeated)";
    if (!r.terminated) s += " (unterminated)";
  }
  return s;
}

// Problems are joined in the order the vector holds them, not sorted by offset, so each expected
// string pins the order of reporting too. Offsets are in bytes from the start of the input.
std::string render(const std::vector<AdifProblem>& problems) {
  std::string s;
  for (const AdifProblem& p : problems) {
    if (!s.empty()) s += "\n";
    s += std::to_string(p.offset) + ": " + p.text;
    if (p.may_cost_records) s += " [may cost records]";
  }
  return s;
}

struct ReadCase {
  const char* what;
  std::string_view input;
  const char* records;
  const char* problems;
};

// In the case of the missing final <EOR>, "<CALL:1>A<EOR>" is 8 + 1 + 5 bytes, so record 2 is
// reported at 14. An unclosed record is noticed only when the input ends, so its problem comes
// last though its offset may be the smallest: the oversized BAND at 10 is listed before record 1
// at 0.
TEST(AdifReader, ReadsEachFormOfTheSyntax) {
  // A length is taken as bytes first, and as code points only when the bytes end inside the text.
  // "Jos\xC3\xA9" with length 4 stops between the two bytes of the last letter, while four code
  // points, 5 bytes, end right at <EOR>. With <NAME:2> and "\xC3\xA9xyz" neither reading fits: two
  // bytes leave xyz and two code points leave yz, so the bytes are kept and the problem is
  // reported.
  const ReadCase cases[] = {
      {"lower-case tags", "<call:5>DL1AB<eor>", "CALL=DL1AB", ""},
      {"mixed-case tags", "x <AdIf_Ver:5>3.1.8<eOh><Call:1>A<EoR>", "[x |ADIF_VER=3.1.8] CALL=A",
       ""},
      {"type indicator, either case", "<APP_LOG_BDAY:8:d>19470726 <APP_LOG_N:1:N>5<EOR>",
       "APP_LOG_BDAY:D=19470726 APP_LOG_N:N=5", ""},
      {"header with text and fields",
       "Exported by hand\n<ADIF_VER:5>3.1.8 <PROGRAMID:4>TEST <EOH>\n<CALL:1>A <EOR>\n",
       "[Exported by hand\n|ADIF_VER=3.1.8 PROGRAMID=TEST] CALL=A", ""},
      {"no header when the first byte is '<'", "<CALL:1>A<EOR><CALL:1>B<EOR>", "CALL=A / CALL=B",
       ""},
      {"CRLF line ends", "h\r\n<ADIF_VER:5>3.1.8\r\n<EOH>\r\n<CALL:4>K1AB\r\n<EOR>\r\n",
       "[h\r\n|ADIF_VER=3.1.8] CALL=K1AB", ""},
      {"missing final <EOR>", "<CALL:1>A<EOR><CALL:1>B <BAND:2>2M\n",
       "CALL=A / CALL=B BAND=2M (unterminated)",
       "14: record 2 not closed by <EOR> before the end of the file; read as a record"},
      {"text between fields and records",
       "<CALL:1>A junk <BAND:3>20M more<EOR>\nnote\n<CALL:1>B<EOR>", "CALL=A BAND=20M / CALL=B",
       ""},
      {"leading zeros in the length", "<CALL:006>DL1ABC<EOR>", "CALL=DL1ABC", ""},
      {"empty values", "<CALL:0><NAME:3>Bob<QTH:00><EOR>", "CALL= NAME=Bob QTH=", ""},
      {"unknown and application fields", "<MY_ODD:2>xy <APP_N1MM_ID:3>123<EOR>",
       "MY_ODD=xy APP_N1MM_ID=123", ""},
      {"data is not searched for tags", "<COMMENT:11>a <EOR> b:c<EOR>", "COMMENT=a <EOR> b:c", ""},
      {"consecutive <EOR> make no empty record", "<EOR><CALL:1>A<EOR><EOR>", "CALL=A", ""},
      {"the length counts bytes of UTF-8", "<NAME:5>Jos\xC3\xA9 <EOR>", "NAME=Jos\xC3\xA9", ""},
      {"bytes of Latin-1 followed by a space", "<NAME:4>Jos\xE9 <EOR>", "NAME=Jos\xE9", ""},
      {"code points when bytes end inside the text", "<NAME:4>Jos\xC3\xA9<EOR>", "NAME=Jos\xC3\xA9",
       ""},
      {"code points in a header field", "h<PROGRAMID:2>\xC3\xA9\xC3\xA9 <EOH>",
       "[h|PROGRAMID=\xC3\xA9\xC3\xA9] ", ""},
      {"bytes when code points end inside the text too", "<NAME:2>\xC3\xA9xyz<EOR>",
       "NAME=\xC3\xA9",
       "0: length ends inside the text that follows: <NAME:2>; the value kept as its length "
       "says, the text after it left out"},
      {"ASCII data is never recounted", "<CALL:2>ABC<EOR>", "CALL=AB",
       "0: length ends inside the text that follows: <CALL:2>; the value kept as its length "
       "says, the text after it left out"},
      {"comments after values, as LoTW writes them",
       "<CALL:1>A // the call\n<BAND:3>20M // Band\n<EOR>", "CALL=A BAND=20M", ""},
      {"LoTW's closing record ends the input", "h<EOH><CALL:1>A<EOR>\n<APP_LoTW_EOF>\n<CALL:1>B",
       "[h|] CALL=A", ""},
      {"empty input", "", "", ""},
      {"no length", "<CALL>DL1AB<BAND:3>20M<EOR>", "BAND=20M",
       "0: tag without a length: <CALL>; skipped to the next '<'"},
      {"length not a number", "<CALL:x5>AB<BAND:3>20M<EOR>", "BAND=20M",
       "0: length is not a number: <CALL:x5>; skipped to the next '<'"},
      {"length with a sign", "<CALL:-1>AB<BAND:3>20M<EOR>", "BAND=20M",
       "0: length is not a number: <CALL:-1>; skipped to the next '<'"},
      {"length too large for any number", "<CALL:1>A <BAND:99999999999999999999999>20M",
       "CALL=A BAND=20M (unterminated)",
       "10: length runs past the end of the file: <BAND:99999999999999999999999>; the value "
       "taken up to the end of the file; 0 records re-found in what the length took in "
       "[may cost records]"
       "\n0: record 1 not closed by <EOR> before the end of the file; read as a record"},
      {"forbidden character in a name", "<CA{LL:1>A<BAND:3>20M<EOR>", "BAND=20M",
       "0: field name with a character not allowed in it: <CA{LL:1>; skipped to the next '<'"},
      {"bytes a terminal could act on are shown escaped", "<C\x1B[2J\xC3:1>A<EOR>", "",
       "0: field name with a character not allowed in it: <C\\x1B[2J\\xC3:1>; skipped to the next "
       "'<'\n11: <EOR> closes a record of which no field could be read; no record read "
       "[may cost records]"},
      {"empty name", "<:1>A<BAND:3>20M<EOR>", "BAND=20M",
       "0: field name with a character not allowed in it: <:1>; skipped to the next '<'"},
      {"type indicator of two letters", "<CALL:1:XY>A<BAND:3>20M<EOR>", "BAND=20M",
       "0: type indicator is not one letter: <CALL:1:XY>; skipped to the next '<'"},
      {"'<' inside a tag", "<CALL:1<BAND:3>20M<EOR>", "BAND=20M",
       "0: length is not a number: <CALL:1<BAND:3>; skipped to the next '<'"},
      {"'<' inside a name", "<CALL<BAND:3>20M<EOR>", "BAND=20M",
       "0: tag not closed by '>': <CALL<BAND:3>; skipped to the next '<'"},
      {"tag cut off by the end", "<CALL:1>A<BAND:3", "CALL=A (unterminated)",
       "9: tag not closed by '>': <BAND:3; the rest of the file left out"
       "\n0: record 1 not closed by <EOR> before the end of the file; read as a record"},
      {"repeated field keeps the first", "<CALL:1>A<call:1>B<NAME:1>C<CALL:0><EOR>",
       "CALL=A NAME=C (+2 repeated)",
       "9: field CALL given twice in record 1; the first kept\n"
       "27: field CALL given twice in record 1; the first kept"},
      {"text without <EOH> is no header", "junk\n<CALL:1>A<EOR>", "CALL=A",
       "0: text before the first '<' but no <EOH>: read as no header, its fields as records"},
      {"<EOH> among records", "<CALL:1>A<EOH><EOR>", "CALL=A",
       "9: <EOH> outside the header; ignored"},
      {"a header in a file that starts with '<'",
       "<ADIF_VER:5>3.1.8 <PROGRAMID:1>X <EOH><CALL:1>A<EOR>",
       "[|ADIF_VER=3.1.8 PROGRAMID=X] CALL=A",
       "0: a header in a file that starts with '<', which says the file has none; read as the "
       "header"},
      {"header fields inside a record, as in two files joined",
       "h<EOH><CALL:1>A<EOR>\nh2 <adif_ver:5>3.1.8 <USERDEF1:4:S>NAME <EOH>\n<CALL:1>B<EOR>",
       "[h|] CALL=A / CALL=B",
       "24: header field ADIF_VER in record 2; left out\n"
       "42: header field USERDEF1 in record 2; left out\n"
       "61: <EOH> outside the header; ignored"},
      {"a field twice in a later record and in the header",
       "h<PROGRAMID:1>X<PROGRAMID:1>Y<EOH><CALL:1>A<EOR><CALL:1>B<Call:1>C<EOR>",
       "[h|PROGRAMID=X] CALL=A / CALL=B (+1 repeated)",
       "15: field PROGRAMID given twice in the header; the first kept\n"
       "57: field CALL given twice in record 2; the first kept"},
  };
  // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
  for (const ReadCase& c : cases) {
    const AdifFile file = adif_read(c.input);
    EXPECT_EQ(render(file), c.records) << c.what;
    EXPECT_EQ(render(file.problems), c.problems) << c.what;
  }
}

// Three records, the first with a COMMENT whose length is LEN.
std::string three_records(std::string_view len) {
  // The COMMENT tag begins at byte 12, after the 8 bytes of <CALL:4> and the 4 of K1AB, which is
  // the offset its problems carry. Only 5 is the true length of hello.
  return "<CALL:4>K1AB<COMMENT:" + std::string(len) +
         ">hello<EOR>\n<CALL:4>K2CD<EOR>\n<CALL:4>K3EF<EOR>\n";
}

// K1AB, K2CD and K3EF must come out whatever the length says, with one exception, length 10. There
// the value ends just after <EOR> and is kept whole, the next CALL falls into record 1 as a
// repeat, and K2CD is lost; the problem is marked as one that may cost records.
TEST(AdifReader, AWrongLengthCostsNoRecordAndIsReportedWhereItIs) {
  // Counted from the h of hello, the first <EOR> ends at 10, the second at 28, and the third
  // record starts at 29. So 6 cuts into the first <EOR>, 28 ends with the record of K2CD, and 30
  // also takes the first byte of the third record, which still makes 1 record re-found.
  const struct {
    const char* len;
    const char* records;
    const char* problems;
  } cases[] = {
      {"5", "CALL=K1AB COMMENT=hello / CALL=K2CD / CALL=K3EF", ""},
      {"0", "CALL=K1AB COMMENT= / CALL=K2CD / CALL=K3EF",
       "12: length ends inside the text that follows: <COMMENT:0>; the value kept as its length "
       "says, the text after it left out"},
      {"4", "CALL=K1AB COMMENT=hell / CALL=K2CD / CALL=K3EF",
       "12: length ends inside the text that follows: <COMMENT:4>; the value kept as its length "
       "says, the text after it left out"},
      {"6", "CALL=K1AB COMMENT=hello / CALL=K2CD / CALL=K3EF",
       "12: length takes in what reads as the tags after the value: <COMMENT:6>; the value taken "
       "up to <EOR>, read on from there; 0 records re-found in what the length took in "
       "[may cost records]"},
      {"28", "CALL=K1AB COMMENT=hello / CALL=K2CD / CALL=K3EF",
       "12: length takes in what reads as the tags after the value: <COMMENT:28>; the value "
       "taken up to <EOR>, read on from there; 1 record re-found in what the length took in "
       "[may cost records]"},
      {"30", "CALL=K1AB COMMENT=hello / CALL=K2CD / CALL=K3EF",
       "12: length takes in what reads as the tags after the value: <COMMENT:30>; the value "
       "taken up to <EOR>, read on from there; 1 record re-found in what the length took in "
       "[may cost records]"},
      {"999999999", "CALL=K1AB COMMENT=hello / CALL=K2CD / CALL=K3EF",
       "12: length runs past the end of the file: <COMMENT:999999999>; the value taken up to "
       "<EOR>, read on from there; 2 records re-found in what the length took in "
       "[may cost records]"},
      {"-5", "CALL=K1AB / CALL=K2CD / CALL=K3EF",
       "12: length is not a number: <COMMENT:-5>; skipped to the next '<'"},
      {"x", "CALL=K1AB / CALL=K2CD / CALL=K3EF",
       "12: length is not a number: <COMMENT:x>; skipped to the next '<'"},
      {"10", "CALL=K1AB COMMENT=hello<EOR> (+1 repeated) / CALL=K3EF",
       "12: value holds what reads as the end of a record: <COMMENT:10>; kept as its length "
       "says, though a record may be hidden in it [may cost records]\n"
       "35: field CALL given twice in record 1; the first kept"},
  };
  for (const auto& c : cases) {
    // The input needs a name of its own: a temporary passed straight to adif_read would be
    // destroyed at the end of that statement and leave the values in file pointing at freed
    // memory.
    const std::string input = three_records(c.len);
    const AdifFile file = adif_read(input);
    EXPECT_EQ(render(file), c.records) << c.len;
    EXPECT_EQ(render(file.problems), c.problems) << c.len;
  }
}

// The lengths here are right to the byte: "ends in <EOR> ok" is 16 and "sent <RST_SENT:2>59" is 5
// + 12 + 2 = 19. Tags inside such a value are data, and an inner <EOR> draws no problem when words
// follow it. A value that ends with <EOR>, like the CALL of 53 bytes, is kept as well but
// reported, since a length that is too long can look the same.
TEST(AdifReader, AValueOfTheRightLengthMayHoldTags) {
  const ReadCase cases[] = {
      {"<EOR> among the words of a COMMENT",
       "<CALL:4>K1AB<COMMENT:16>ends in <EOR> ok<EOR><CALL:4>K2CD<EOR>",
       "CALL=K1AB COMMENT=ends in <EOR> ok / CALL=K2CD", ""},
      {"a field tag in a NOTES", "<NOTES:19>sent <RST_SENT:2>59<EOR>", "NOTES=sent <RST_SENT:2>59",
       ""},
      {"a whole record in a CALL is kept but said to hide one",
       "<CALL:53><CALL:5>ZZ9ZZ<QSO_DATE:8>20200101<TIME_ON:4>1200<EOR><EOR>",
       "CALL=<CALL:5>ZZ9ZZ<QSO_DATE:8>20200101<TIME_ON:4>1200<EOR>",
       "0: value holds what reads as the end of a record: <CALL:53>; kept as its length says, "
       "though a record may be hidden in it [may cost records]"},
  };
  for (const ReadCase& c : cases) {
    const AdifFile file = adif_read(c.input);
    EXPECT_EQ(render(file), c.records) << c.what;
    EXPECT_EQ(render(file.problems), c.problems) << c.what;
  }
  // Lines and offsets of a problem deep in a file.
  const std::string input = "h\n<EOH>\n<CALL:1>A<EOR>\n" + three_records("999");
  const AdifFile file = adif_read(input);
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].line, 4u);
  EXPECT_EQ(file.problems[0].offset, input.find("<COMMENT"));
  EXPECT_EQ(file.records.size(), 4u);
}

// A cut value's problem names the number of records re-found, which is not known until reading has
// passed the place the length pointed to. Here the value starts at byte 24 and claims 30 bytes, so
// it reaches 54, one byte into the third record. The problem is therefore held back after the
// first adif_next and ready after the third.
TEST(AdifReader, HandsOverProblemsOnlyOnceTheirCountsAreKnown) {
  const std::string input = three_records("30") + "<CALL:x>A<EOR>";
  AdifScan scan = adif_open(input);
  AdifRecord record;
  ASSERT_TRUE(adif_next(scan, record));
  EXPECT_TRUE(adif_take_problems(scan).empty());  // the cut value's count is still open
  ASSERT_TRUE(adif_next(scan, record));
  ASSERT_TRUE(adif_next(scan, record));
  const std::vector<AdifProblem> first = adif_take_problems(scan);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].text.find("; 1 record re-found"), std::string::npos) << first[0].text;
  EXPECT_FALSE(adif_next(scan, record));
  const std::vector<AdifProblem> rest = adif_take_problems(scan);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].line, 4u);
  EXPECT_TRUE(adif_take_problems(scan).empty());
}

TEST(AdifReader, KeepsNamesAsReadAndOffsetsOfRecords) {
  const std::string_view input = "h <eoh> <Call:1>A<EOR>\n<app_x_y:1:s>B<EOR>";
  const AdifFile file = adif_read(input);
  ASSERT_EQ(file.records.size(), 2u);
  // name keeps the spelling of the input, while key is upper case. adif_find compares with key as
  // it stands, so callers have to pass upper case, and it returns a pointer into the vector it was
  // given, not to a copy.
  EXPECT_EQ(file.records[0].fields[0].name, "Call");
  EXPECT_EQ(file.records[0].offset, 8u);
  EXPECT_EQ(file.records[1].fields[0].name, "app_x_y");
  EXPECT_EQ(file.records[1].fields[0].key, "APP_X_Y");
  EXPECT_EQ(file.records[1].offset, 23u);
  EXPECT_EQ(adif_find(file.records[1].fields, "APP_X_Y"), &file.records[1].fields[0]);
  EXPECT_EQ(adif_find(file.records[1].fields, "app_x_y"), nullptr);
}

TEST(AdifReader, StreamingGivesTheRecordsOneByOneAsViewsIntoTheInput) {
  const std::string input = "log\n<EOH>\n<CALL:2>K1<EOR>\n<CALL:2>K2<EOR>\n<CALL:2>K3";
  AdifScan scan = adif_open(input);
  EXPECT_TRUE(scan.header.present);
  AdifRecord record;
  std::vector<std::string> calls;
  while (adif_next(scan, record)) {
    const std::string_view v = record.fields.at(0).value;
    // Both ends of the view must lie within the buffer of input, which a copied value would fail;
    // comparing the text alone would not show the difference.
    EXPECT_GE(v.data(), input.data());
    EXPECT_LE(v.data() + v.size(), input.data() + input.size());
    calls.push_back(std::string(v) + (record.terminated ? "" : "?"));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"K1", "K2", "K3?"}));
  // The call that returns false also leaves the record without fields, so those of K3 do not
  // linger after the loop.
  EXPECT_TRUE(record.fields.empty());
  EXPECT_EQ(render(scan.problems),
            "42: record 3 not closed by <EOR> before the end of the file; read as a record");
  EXPECT_EQ(scan.problems.at(0).line, 5u);
  // A problem found after a later one (the record the end of the file cut short).
  const std::string cut = "<CALL:1>A\n\n<BAND:3>20M\n<BAND:1>x";
  std::vector<std::size_t> lines;
  for (const AdifProblem& p : adif_read(cut).problems) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<std::size_t>{4, 1}));
}

TEST(AdifReader, NamesAllowPrintableAsciiButNotTheSeparators) {
  for (const char* ok : {"CALL", "APP_X_Y", "shoe size", "A-1/b", "X"}) {
    EXPECT_TRUE(adif_name_ok(ok)) << ok;
  }
  // The name with a zero byte is given its length, 3. Built from the literal alone, the view would
  // stop at the zero byte and test "A", a good name.
  for (const std::string_view bad :
       {std::string_view(""), std::string_view(" CALL"), std::string_view("CALL "),
        std::string_view("A,B"), std::string_view("A{B"), std::string_view("A}B"),
        std::string_view("A\tB"), std::string_view("A\xC3\xA9"), std::string_view("A\0B", 3)}) {
    EXPECT_FALSE(adif_name_ok(bad)) << bad;
  }
}

}  // namespace
}  // namespace logbook
