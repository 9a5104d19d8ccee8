// ADX, the XML form of ADIF, through the real logbook: an ADX export imported into an
// empty log gives back every record byte for byte; ADI -> log -> ADX -> log -> ADI
// gives the same records; an ADX file takes the same rules and side files as the ADI
// it was written from; and a document that is not ADX is refused before anything is
// stored, a DTD's entity never read.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adif_reader.h"
#include "log/adx_writer.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

std::string source_file(const char* path) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / path)
      .string();
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The lines of an ADI export after its header.
std::vector<std::string> records_of(const std::string& adi) {
  std::vector<std::string> lines = lines_of(adi);
  const auto eoh = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.ends_with("<EOH>"); });
  return {eoh == lines.end() ? lines.begin() : eoh + 1, lines.end()};
}

// A log in a folder of its own under root, made by mklogbook (no prefix tables, so that
// an import stores PF1 and CQZ as read).
std::string empty_log(const TempDir& root, const std::string& name) {
  const std::string dir = root.file(name);
  std::filesystem::create_directory(dir);
  build_log(dir);
  return dir;
}

void import_ok(const std::string& dir, const std::string& file) {
  const ProgramResult r = run_logbook(dir, {"import", file});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
}

// ADI file -> log (with prefix tables, so that PF1 and the zone are filled) -> ADX ->
// empty log: the same LOGBOOK records byte for byte, the ADI exports of both logs the
// same records, and `list --format adx` the export's records.
void check_round_trips(const std::string& adi) {
  TempDir root;
  const std::string first = empty_log(root, "first");
  ASSERT_EQ(run_logbook(first, {"init"}).exit_status, 0);
  ASSERT_EQ(run_logbook(first, {"prefixes", "load", source_file("tests/fixtures/cty_small.dat")})
                .exit_status,
            0);
  const std::string input = root.file("in.adi");
  std::filesystem::copy_file(adi, input);
  static_cast<void>(run_logbook(first, {"import", input}));
  const ProgramResult adx = run_logbook(first, {"export", "--format", "adx", root.file("out.adx")});
  ASSERT_EQ(adx.exit_status, 0) << adx.err;

  const std::string second = empty_log(root, "second");
  import_ok(second, root.file("out.adx"));
  EXPECT_EQ(sorted_records(second + "/LOGBOOK.dat"), sorted_records(first + "/LOGBOOK.dat"));
  EXPECT_FALSE(std::filesystem::exists(root.file("out.changed.adi")));
  EXPECT_FALSE(std::filesystem::exists(root.file("out.problems.txt")));

  const ProgramResult before = run_logbook(first, {"export"});
  const ProgramResult after = run_logbook(second, {"export"});
  ASSERT_EQ(after.exit_status, 0) << after.err;
  EXPECT_EQ(records_of(after.out), records_of(before.out));
  EXPECT_FALSE(records_of(before.out).empty());

  // A FILE named .adx is ADX without --format, and `list --format adx` is the same
  // document; the header line holds the time of writing.
  ASSERT_EQ(run_logbook(first, {"export", root.file("named.adx")}).exit_status, 0);
  const ProgramResult listed = run_logbook(first, {"list", "--format", "adx"});
  std::vector<std::string> exported = lines_of(text_of(root.file("out.adx")));
  ASSERT_GT(exported.size(), 5u);
  exported.erase(exported.begin() + 3);
  for (std::vector<std::string> other :
       {lines_of(text_of(root.file("named.adx"))), lines_of(listed.out)}) {
    ASSERT_EQ(other.size(), exported.size() + 1);
    other.erase(other.begin() + 3);
    EXPECT_EQ(other, exported);
  }
}

TEST(Adx, TheSampleLogRoundTripsThroughAdx) {
  check_round_trips(source_file("examples/sample-log.adi"));
}

TEST(Adx, TheImportCasesRoundTripThroughAdx) {
  check_round_trips(source_file("tests/fixtures/import_cases.adi"));
}

TEST(Adx, AnAdxFileTakesTheRulesAndSideFilesOfTheAdiItWasWrittenFrom) {
  TempDir root;
  const std::string cases_text = text_of(source_file("tests/fixtures/import_cases.adi"));
  const AdifFile cases = adif_read(cases_text);
  std::string adx;
  adx_write_header(adx, {});
  for (const AdifRecord& record : cases.records) ASSERT_TRUE(adx_write_record(adx, record.fields));
  adx_write_end(adx);
  std::filesystem::create_directory(root.file("adi"));
  std::filesystem::create_directory(root.file("adx"));
  std::filesystem::copy_file(source_file("tests/fixtures/import_cases.adi"),
                             root.file("adi/june.adi"));
  // A name other than .adx: the content says it is ADX.
  write_text(root.file("adx/june.xml"), adx);
  const std::string from_adi = empty_log(root, "log-adi");
  const std::string from_adx = empty_log(root, "log-adx");
  const ProgramResult a = run_logbook(from_adi, {"import", root.file("adi/june.adi")});
  const ProgramResult x = run_logbook(from_adx, {"import", root.file("adx/june.xml")});
  ASSERT_EQ(x.exit_status, 0) << x.err;
  const std::vector<std::string> a_lines = lines_of(a.out);
  const std::vector<std::string> x_lines = lines_of(x.out);
  ASSERT_GE(x_lines.size(), 5u) << x.out;
  // Read, stored with the changes, duplicates, rejected with the reasons: the same.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(x_lines[i], a_lines[i]);
  EXPECT_EQ(x_lines[4], "Left aside: 2 fields the log does not hold; 0 problems in the file");
  EXPECT_EQ(sorted_records(from_adx + "/LOGBOOK.dat"), sorted_records(from_adi + "/LOGBOOK.dat"));
  for (const char* side : {"rejected", "changed"}) {
    const std::string adi_side = text_of(root.file("adi/june." + std::string(side) + ".adi"));
    const std::string adx_side = text_of(root.file("adx/june." + std::string(side) + ".adi"));
    ASSERT_FALSE(adx_side.empty()) << side;
    std::vector<std::string> adi_lines = lines_of(adi_side);
    std::vector<std::string> adx_lines = lines_of(adx_side);
    // The first line names the input; the rest are the same why-lines and records.
    adi_lines.erase(adi_lines.begin());
    adx_lines.erase(adx_lines.begin());
    EXPECT_EQ(adx_lines.size(), adi_lines.size()) << side;
    const AdifFile adi_read = adif_read(adi_side);
    const AdifFile adx_read = adif_read(adx_side);
    ASSERT_EQ(adx_read.records.size(), adi_read.records.size()) << side;
    for (std::size_t i = 0; i < adi_read.records.size(); ++i) {
      const auto& got = adx_read.records[i].fields;
      const auto& want = adi_read.records[i].fields;
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t f = 0; f < want.size(); ++f) {
        EXPECT_EQ(got[f].key, want[f].key);
        EXPECT_EQ(got[f].value, want[f].value);
      }
    }
  }
}

TEST(Adx, ADocumentThatIsNotAdxIsRefusedAndNothingStored) {
  TempDir root;
  const std::string secret = root.file("secret.txt");
  write_text(secret, "SECRET-OF-THE-MACHINE\n");
  const std::string record =
      "<RECORD><CALL>DL1ABC</CALL><QSO_DATE>20240101</QSO_DATE>"
      "<TIME_ON>1200</TIME_ON><COMMENT>&e;</COMMENT></RECORD>";
  const struct {
    const char* name;
    std::string text;
    std::string why;
  } cases[] = {
      {"entity.adx",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE ADX [\n<!ENTITY e SYSTEM \"file://" + secret +
           "\">\n]>\n<ADX><RECORDS>" + record + "</RECORDS></ADX>\n",
       "line 2: a DOCTYPE with a DTD, which ADX has none of; nothing of it is read"},
      {"external.adx",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE ADX SYSTEM \"file://" + secret + "\">\n<ADX><RECORDS>" +
           record + "</RECORDS></ADX>\n",
       "line 2: a DOCTYPE with a DTD, which ADX has none of; nothing of it is read"},
      {"page.xml", "<?xml version=\"1.0\"?>\n\n<html><body>DL1ABC</body></html>\n",
       "line 3: the root element is <html>, not <ADX>"},
      {"broken.adx",
       "<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n<RECORD><CALL>DL1ABC</CALL><QSO_DATE>20240101"
       "</QSO_DATE><TIME_ON>1200</TIME_ON></RECORD>\n<RECORD><CALL>DL2ABC</RECORD>\n"
       "</RECORDS></ADX>\n",
       "line 4, column 23: mismatched tag"},
      {"nested.adx",
       "<?xml version=\"1.0\"?>\n<ADX><RECORDS><RECORD>\n<CALL><B>DL1ABC</B></CALL>"
       "</RECORD></RECORDS></ADX>\n",
       "line 3: <B> inside a field, which holds text alone"},
      {"cut.adx", "<?xml version=\"1.0\"?>\n<ADX><RECORDS><RECORD><CALL>DL1ABC</CALL>",
       "line 2, column 42: no element found"},
      {"june.adx", "<CALL:6>DL1ABC <QSO_DATE:8>20240101 <TIME_ON:4>1200 <EOR>\n",
       "it does not start as XML does (<?xml or <ADX>); an ADI file is read as one when named "
       ".adi"},
  };
  const std::string dir = empty_log(root, "log");
  const std::vector<std::string> empty = sorted_records(dir + "/LOGBOOK.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(root.file(c.name), c.text);
    const ProgramResult r = run_logbook(dir, {"import", root.file(c.name)});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "logbook: " + root.file(c.name) + " is not an ADX document: " + c.why + "\n");
  }
  EXPECT_EQ(sorted_records(dir + "/LOGBOOK.dat"), empty);
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    if (entry.is_regular_file() && entry.path() != secret) {
      EXPECT_EQ(text_of(entry.path()).find("SECRET"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace logbook::testing
