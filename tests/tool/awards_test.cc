// `logbook awards` on a log whose tables are known by construction: every entity of the
// small country file worked once on 20m CW with a CFM of each kind, a few contacts on
// other bands and modes, and contacts that count only in part (no PF1, no zone, no
// band, a mode of no group, a PF1 the tables lack). Each count and each entry's mark
// is read back from the real program's CSV and JSON; --needed, --eqsl and --by-source
// on the same log; a terminal gets the grid in blocks that fit it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/contact_fields.h"
#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Built from __FILE__, so it follows the source tree: tests/tool/awards_test.cc, up two levels to
// tests, then fixtures/cty_small.dat.
const std::string kCountryFile =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();

// One contact of the log, as the texts make_log hands to contact_put. An empty string stands for a
// contact without that value. The figures expected below are all worked out from these rows, so a
// row added or changed here moves counts in several tests.
struct Row {
  const char* call;
  const char* band;  // stored form
  // SSB counts as PHONE and FT8 as DATA; XYZ belongs to no group, so its contact counts for the
  // total and its band but for no mode group.
  const char* mode;
  const char* pf1;
  const char* zone;
  const char* cfm;
};

// The log. 20m CW: one contact per entity of the tables; the confirmed ones (card or
// LoTW) are 1A, G, KH6 and VP2E.
constexpr Row kRows[] = {
    {"1A0KM", "20", "CW", "1A", "15", "Y"},
    {"DL1ABC", "20", "CW", "DL", "14", "N"},
    {"G3ABC", "20", "CW", "G", "14", "L"},
    {"I1ABC", "20", "CW", "I", "15", ""},
    {"W1AW", "20", "CW", "K", "05", "E"},
    {"KG4AB", "20", "CW", "KG4", "08", "R"},
    {"KH6AB", "20", "CW", "KH6", "31", "Y"},
    {"KH8AB", "20", "CW", "KH8", "32", "I"},
    {"VE3ABC", "20", "CW", "VE", "05", ""},
    {"VP2EAB", "20", "CW", "VP2E", "08", "L"},
    // Other bands and modes.
    {"DL2ABC", "40", "SSB", "DL", "14", "Y"},
    {"K1ABC", "15", "FT8", "K", "05", "L"},
    {"G4ABC", "80", "CW", "G", "14", "N"},
    {"ZZ1AB", "20", "FT8", "ZZ", "40", "E"},  // a PF1 the tables lack
    // Counted in part.
    {"XX1AB", "20", "CW", "", "14", "Y"},  // no PF1: nowhere
    {"XX2AB", "40", "CW", "", "03", "Y"},
    {"I2ABC", "20", "SSB", "I", "", "Y"},     // no zone: DXCC only
    {"VE1ABC", "", "CW", "VE", "05", "Y"},    // no band
    {"KH8CD", "20", "XYZ", "KH8", "32", "Y"}  // a mode of no group
};

// Initialises the log and loads the prefix tables through the real program, then adds kRows
// directly with the database calls, so PF1 and the zone are stored just as the rows give them,
// gaps included. Its checks are EXPECT because googletest's ASSERT macros need a function that
// returns void; a failed step is reported and the rest still runs.
std::string make_log(const TempDir& dir) {
  const ProgramResult init = run_logbook(dir.path(), {"init"});
  EXPECT_EQ(init.exit_status, 0) << init.err;
  const ProgramResult load = run_logbook(dir.path(), {"prefixes", "load", kCountryFile});
  EXPECT_EQ(load.exit_status, 0) << load.err;
  const ChangeDir in(dir.path());
  const FileNo files[] = {kLogbook, -1};
  EXPECT_EQ(open_database("", files), 0);
  // The date is the same for all rows, so this counter sets their times apart: the first row gets
  // 10:00:00, the nineteenth 10:00:18.
  int second = 0;
  for (const Row& row : kRows) {
    // A fresh record for each row, cleared before any field is put, so nothing carries over from
    // the row before.
    std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
    record_clear(kLogbook, r.data());
    char time[16];
    std::snprintf(time, sizeof time, "10:%02d:%02d", second / 60, second % 60);
    ++second;
    // The braced list needs one type for all its pairs. The cast makes the time a const char* like
    // the other texts; without it that pair would hold a char* and the list would not compile.
    for (const auto& [field, text] :
         {std::pair{ContactField::date, "261201"},
          std::pair{ContactField::time, static_cast<const char*>(time)},
          std::pair{ContactField::call, row.call}, std::pair{ContactField::band, row.band},
          std::pair{ContactField::mode, row.mode}, std::pair{ContactField::prefix, row.pf1},
          std::pair{ContactField::zone, row.zone}, std::pair{ContactField::qsl, row.cfm}}) {
      EXPECT_TRUE(contact_put(r.data(), field, text));
    }
    EXPECT_EQ(record_add(kLogbook, r.data()), 0) << row.call;
  }
  close_database();
  return dir.path();
}

// The tests of this fixture share one log, built once before the first of them. They only run
// `awards` on it; a test that changed the log would shift the figures of the others, so one that
// needs different data should make its own TempDir, as AwardsRefusals does.
class Awards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    make_log(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Takes the arguments by value, so putting the subcommand in front leaves the caller's list as
  // it was.
  static ProgramResult awards(std::vector<std::string> args) {
    args.insert(args.begin(), "awards");
    return run_logbook(dir_->path(), args);
  }
  static TempDir* dir_;
};

TempDir* Awards::dir_ = nullptr;

// The CSV's rows by "award id scope", each the values after the scope.
std::map<std::string, std::string> csv_cells(const std::string& csv) {
  std::map<std::string, std::string> cells;
  const std::vector<std::string> lines = lines_of(csv);
  // Starts at 1 to skip the heading line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> parts;
    std::string part;
    // Splits at every comma and knows no quoting, so it suits only names without a comma.
    // DXCC,DL,Fed. Rep. of Germany,20m,1,0 becomes the key "DXCC DL 20m" with the value "Fed. Rep.
    // of Germany|1,0".
    std::istringstream in(lines[i]);
    while (std::getline(in, part, ',')) parts.push_back(part);
    std::string rest;
    for (std::size_t p = 4; p < parts.size(); ++p) rest += (p == 4 ? "" : ",") + parts[p];
    // A count has an empty id, so its key has two spaces, as in "DXCC  total". Two rows with the
    // same key would fall into one cell, which the row count in expect_cells then shows as one too
    // few.
    cells[parts[0] + " " + parts[1] + " " + parts[3]] = parts[2] + "|" + rest;
  }
  return cells;
}

struct Cell {
  const char* key;     // award, id ("" for a count) and scope
  const char* values;  // name|worked,confirmed[,card,lotw,eqsl]
};

// Checks the listed cells exactly, and the others only through the total number of rows, so an
// extra or lost row fails even if no cell names it. A missing key ends this helper alone, before
// the row count; the calling test goes on.
void expect_cells(const std::string& csv, const std::vector<Cell>& expected, std::size_t rows) {
  const std::map<std::string, std::string> cells = csv_cells(csv);
  for (const Cell& cell : expected) {
    SCOPED_TRACE(cell.key);
    const auto at = cells.find(cell.key);
    ASSERT_NE(at, cells.end());
    EXPECT_EQ(at->second, cell.values);
  }
  EXPECT_EQ(cells.size(), rows) << csv;
}

TEST_F(Awards, CountsEveryScopeAndMarksEveryEntryAsTheLogHoldsThem) {
  const ProgramResult r = awards({"--format", "csv"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("award,id,name,scope,worked,confirmed\n")) << r.out;
  // Worked through for DXCC: the ten tabled entities and ZZ make 11 worked, and all but KG4 and ZZ
  // have a card or LoTW somewhere, so 9 confirmed. The challenge counts entity and band pairs: 11
  // on 20m plus DL on 40m, K on 15m and G on 80m give 14, of which 6 + 1 + 1 = 8 are confirmed.
  // VE's card has no band, so it confirms the total and CW but not 20m.
  expect_cells(r.out,
               {
                   {"DXCC  total", "|11,9"},
                   {"DXCC  80m", "|1,0"},
                   {"DXCC  40m", "|1,1"},
                   {"DXCC  20m", "|11,6"},
                   {"DXCC  15m", "|1,1"},
                   {"DXCC  CW", "|10,5"},
                   {"DXCC  PHONE", "|2,2"},
                   {"DXCC  DATA", "|2,1"},
                   {"DXCC  challenge", "|14,8"},
                   {"DXCC 1A total", "Sov Mil Order of Malta|1,1"},
                   {"DXCC DL total", "Fed. Rep. of Germany|1,1"},
                   {"DXCC DL 20m", "Fed. Rep. of Germany|1,0"},
                   {"DXCC DL 40m", "Fed. Rep. of Germany|1,1"},
                   {"DXCC DL PHONE", "Fed. Rep. of Germany|1,1"},
                   {"DXCC I 20m", "Italy|1,1"},
                   {"DXCC I CW", "Italy|1,0"},
                   {"DXCC K 20m", "United States of America|1,0"},
                   {"DXCC K 15m", "United States of America|1,1"},
                   {"DXCC KH8 total", "American Samoa|1,1"},
                   {"DXCC KH8 CW", "American Samoa|1,0"},
                   {"DXCC VE total", "Canada|1,1"},
                   {"DXCC VE CW", "Canada|1,1"},
                   {"DXCC VE 20m", "Canada|1,0"},
                   {"DXCC ZZ DATA", "|1,0"},
                   {"WAZ  total", "|7,6"},
                   {"WAZ  80m", "|1,0"},
                   {"WAZ  20m", "|7,5"},
                   {"WAZ  CW", "|6,5"},
                   {"WAZ 5 total", "|1,1"},
                   {"WAZ 5 20m", "|1,0"},
                   {"WAZ 14 40m", "|1,1"},
                   {"WAZ 40 total", "|1,0"},
               },
               // 9 counts and 39 marks of DXCC, 8 counts and 26 marks of WAZ; zone 3,
               // the zone of a contact without PF1, is in none.
               82);
  // The notes go to standard error and leave the exit status at 0, so the CSV on standard output
  // stays clean for a parser.
  EXPECT_EQ(r.err,
            "logbook: 2 contacts without an entity (PF1): counted nowhere; `logbook prefixes "
            "apply` fills PF1 from the prefix tables\n"
            "logbook: 1 contact without a CQ zone 1 to 40 (ZON3): counted for DXCC only\n"
            "logbook: 1 contact without a band of the ADIF standard: counted in no band\n"
            "logbook: 1 contact of a mode without a group: counted in no mode group\n"
            "logbook: 1 entity of the log not in the prefix tables: shown without a name\n");
}

TEST_F(Awards, EqslCountsOnlyWhenAskedAndEachSourceHasItsColumn) {
  const ProgramResult eqsl = awards({"--format", "csv", "--eqsl"});
  ASSERT_EQ(eqsl.exit_status, 0) << eqsl.err;
  // eQSL adds ZZ to the total (9 to 10), K and ZZ to 20m (6 to 8), and K to CW (5 to 6). Entries
  // worked stay as they were, and so does the number of rows.
  expect_cells(eqsl.out,
               {{"DXCC  total", "|11,10"},
                {"DXCC  20m", "|11,8"},
                {"DXCC  CW", "|10,6"},
                {"DXCC ZZ total", "|1,1"},
                {"WAZ  total", "|7,7"}},
               82);
  const ProgramResult sources = awards({"--format", "csv", "--by-source"});
  ASSERT_EQ(sources.exit_status, 0) << sources.err;
  EXPECT_TRUE(sources.out.starts_with("award,id,name,scope,worked,confirmed,card,lotw,eqsl\n"));
  // No entity has both a card and LoTW, so the two columns add up to the confirmed figure: 6 + 3 =
  // 9. The eQSL column is shown but not counted in it. Zone 5 has all three sources, from VE1ABC,
  // K1ABC and W1AW, and still counts once.
  expect_cells(sources.out,
               {{"DXCC  total", "|11,9,6,3,2"},
                {"DXCC  20m", "|11,6,4,2,2"},
                {"DXCC K total", "United States of America|1,1,0,1,1"},
                {"DXCC K 20m", "United States of America|1,0,0,0,1"},
                {"WAZ 5 total", "|1,1,1,1,1"}},
               82);
}

TEST_F(Awards, JsonHoldsTheSameFigures) {
  const ProgramResult r = awards({"--format", "json", "--by-source"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The contacts counted in part are figures in the JSON itself, so no notes are written to
  // standard error.
  EXPECT_EQ(r.err, "");
  for (const char* line : {
           "{\"contacts\": 19, \"without_entity\": 2, \"without_zone\": 1, \"without_band\": "
           "1, \"without_group\": 1, \"confirmed_by\": [\"card\", \"lotw\"],",
           "  {\"scope\": \"20m\", \"worked\": 11, \"confirmed\": 6, \"card\": 4, \"lotw\": 2, "
           "\"eqsl\": 2},",
           "  \"challenge\": {\"worked\": 14, \"confirmed\": 8, \"card\": 5, \"lotw\": 3, "
           "\"eqsl\": 2},",
           "  {\"prefix\": \"K\", \"name\": \"United States of America\", \"worked\": "
           "[\"total\", \"20m\", \"15m\", \"CW\", \"DATA\"], \"confirmed\": [\"total\", "
           "\"15m\", \"DATA\"], \"card\": [], \"lotw\": [\"total\", \"15m\", \"DATA\"], "
           "\"eqsl\": [\"total\", \"20m\", \"CW\"]},",
           "  {\"prefix\": \"ZZ\", \"name\": null, \"worked\": [\"total\", \"20m\", \"DATA\"], "
           "\"confirmed\": [], \"card\": [], \"lotw\": [], \"eqsl\": [\"total\", \"20m\", "
           "\"DATA\"]}]},",
           "  {\"zone\": 32, \"worked\": [\"total\", \"20m\", \"CW\"], \"confirmed\": "
           "[\"total\", \"20m\"], \"card\": [\"total\", \"20m\"], \"lotw\": [], \"eqsl\": []},",
       }) {
    // The line feeds on both sides make the match a whole line; the one put before the output lets
    // its first line match too.
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + line + "\n"), std::string::npos)
        << line << "\n"
        << r.out;
  }
}

TEST_F(Awards, NeededListsTheTablesEntitiesNotWorkedAndThoseNotConfirmed) {
  struct Case {
    std::vector<std::string> args;
    const char* csv;
  };
  // Entities not worked come before those not confirmed, which is why G stands last for 80m/CW. ZZ
  // is not in the tables, so it is listed only where it was worked: on 20m, but not under 20M/cw,
  // as its contact is FT8.
  const Case cases[] = {
      {{"--needed", "20m"},
       "DL,Fed. Rep. of Germany,not confirmed\nK,United States of America,not confirmed\n"
       "KG4,Guantanamo Bay,not confirmed\nVE,Canada,not confirmed\nZZ,,not confirmed\n"},
      {{"--needed", "20m", "--eqsl"},
       "DL,Fed. Rep. of Germany,not confirmed\nKG4,Guantanamo Bay,not confirmed\n"
       "VE,Canada,not confirmed\n"},
      // The band and the group together: an SSB card for I and a card for a contact of
      // no mode group (KH8) do not confirm CW.
      {{"--needed", "20M/cw"},
       "DL,Fed. Rep. of Germany,not confirmed\nI,Italy,not confirmed\n"
       "K,United States of America,not confirmed\nKG4,Guantanamo Bay,not confirmed\n"
       "KH8,American Samoa,not confirmed\nVE,Canada,not confirmed\n"},
      {{"--needed", "80m/CW"},
       "1A,Sov Mil Order of Malta,not worked\nDL,Fed. Rep. of Germany,not worked\n"
       "I,Italy,not worked\nK,United States of America,not worked\nKG4,Guantanamo Bay,not "
       "worked\nKH6,Hawaii,not worked\nKH8,American Samoa,not worked\nVE,Canada,not worked\n"
       "VP2E,Anguilla,not worked\nG,England,not confirmed\n"},
      {{"--needed", "6m"},
       "1A,Sov Mil Order of Malta,not worked\nDL,Fed. Rep. of Germany,not worked\n"
       "G,England,not worked\nI,Italy,not worked\nK,United States of America,not worked\n"
       "KG4,Guantanamo Bay,not worked\nKH6,Hawaii,not worked\nKH8,American Samoa,not "
       "worked\nVE,Canada,not worked\nVP2E,Anguilla,not worked\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[1]);
    args.insert(args.end(), {"--format", "csv"});
    const ProgramResult r = awards(args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("id,name,needed\n") + c.csv);
  }
  const ProgramResult table = awards({"--needed", "20m"});
  EXPECT_TRUE(
      table.out.starts_with("Needed on 20m: 0 entities not worked, 5 worked but not "
                            "confirmed (card or LoTW)\n"))
      << table.out;
  EXPECT_NE(table.out.find("\nZZ      (not in the prefix tables)  not confirmed\n"),
            std::string::npos)
      << table.out;
  const ProgramResult json = awards({"--needed", "80m/cw", "--format", "json"});
  EXPECT_NE(json.out.find("\"not_confirmed\": [\n  {\"prefix\": \"G\", \"name\": \"England\"}]}"),
            std::string::npos)
      << json.out;
}

// Uses a log of its own with no prefix tables and no contacts. The bad values give exit status 2
// although the tables are empty as well, so the argument is judged before the tables are looked
// at.
TEST(AwardsRefusals, ABadNeededIsBadUsageAndNoTablesFails) {
  TempDir dir;
  ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
  for (const auto& [needed, err] : {
           std::pair{"21m",
                     "logbook: --needed 21m: band 21m is none of the 33 bands of the "
                     "ADIF standard\n"},
           std::pair{"20m/SSB",
                     "logbook: --needed 20m/SSB: SSB is no mode group; give CW, PHONE or DATA\n"},
       }) {
    const ProgramResult r = run_logbook(dir.path(), {"awards", "--needed", needed});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, err);
  }
  const ProgramResult r = run_logbook(dir.path(), {"awards", "--needed", "20m"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "logbook: the prefix tables are empty, so no entity is known to be needed; run "
            "`logbook prefixes load`\n");
  // Only --needed depends on the tables; the plain summary of an empty log succeeds with zeros.
  const ProgramResult empty = run_logbook(dir.path(), {"awards"});
  EXPECT_EQ(empty.exit_status, 0) << empty.err;
  EXPECT_TRUE(empty.out.starts_with("Contacts: 0\n\nDXCC: 0 entities worked, 0 confirmed"))
      << empty.out;
}

// On a pipe the grid is one block; on a terminal of 50 columns it comes in blocks, each
// row whole on its line (the next row starts with the next entry), every scope in one
// block.
TEST_F(Awards, ATerminalGetsTheGridInBlocksThatFitItsWidth) {
  const ProgramResult piped = awards({});
  ASSERT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_NE(piped.out.find("\nPrefix  Entity                      total  80m  40m  20m  15m  "
                           "CW  PHONE  DATA\n1A      Sov Mil Order of Malta      C                "
                           "C         C\n"),
            std::string::npos)
      << piped.out;
  // ZZ has its marks under total, 20m and DATA: 16 blanks lead from column 36 to 53, and 20 more
  // to 74.
  EXPECT_NE(piped.out.find("\nZZ      (not in the prefix tables)  W" + std::string(16, ' ') + "W" +
                           std::string(20, ' ') + "W\n"),
            std::string::npos)
      << piped.out;

  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir_->path();
  run.args = {"awards"};
  // The prefix and entity columns take 36 of the 50, which leaves 14 for scopes, while the eight
  // scope headings need 42, so the grid must be split.
  run.columns = 50;
  // Enough rows to keep the whole output on the screen, since it is read back only after the
  // program has ended. The loop over the rows below uses the same 400.
  run.rows = 400;
  TerminalScreen screen(run);
  // wait_exit also reads what the program writes, so it has to come before the rows are looked at.
  EXPECT_EQ(screen.wait_exit(), 0);
  std::vector<std::string> rows;
  for (int y = 0; y < 400; ++y) rows.push_back(screen.row(y));
  std::string headings;
  int blocks = 0;
  // Stops one short of the end because the check on 1A looks at the row after it.
  for (std::size_t y = 0; y + 1 < rows.size(); ++y) {
    if (rows[y].starts_with("Prefix  Entity")) {
      ++blocks;
      // The scopes start at column 36, after 8 columns of prefix and 28 of entity. A row comes
      // with every column, so the blanks at its end keep its last scope apart from the first of
      // the next block.
      headings += rows[y].substr(36);
    }
    if (rows[y].starts_with("1A      Sov Mil Order of Malta")) {
      // A line wider than the terminal would wrap, and its tail, not DL, would be on the next row.
      EXPECT_TRUE(rows[y + 1].starts_with("DL      Fed. Rep. of Germany")) << rows[y + 1];
    }
  }
  EXPECT_GE(blocks, 2);
  std::istringstream words(headings);
  std::vector<std::string> scopes;
  for (std::string word; words >> word;) scopes.push_back(word);
  // Equal lists mean that each scope is in exactly one block and that the blocks keep the order of
  // the piped grid.
  EXPECT_EQ(scopes,
            (std::vector<std::string>{"total", "80m", "40m", "20m", "15m", "CW", "PHONE", "DATA"}));
}

}  // namespace
}  // namespace logbook::testing
