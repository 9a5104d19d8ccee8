// The contact commands on a real log: `find CALL` (every contact with the call in
// calendar order, in each output form) and `delete` (one contact named by date, time
// and call), and their refusals of values that cannot be one or contacts not there.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// A log with three contacts of DL1ABC, two of them in the years 1930 to 1999 (which
// key order puts after 2000 to 2029), and one of G4XYZ.
void build_find_log(const std::string& dir) {
  // A contact's date is six digits, YYMMDD: years 30 to 99 read as 19xx and 00 to 29 as 20xx, so
  // 991231 is 1999-12-31 and 300101 is 1930-01-01.
  build_log(dir);
  const ChangeDir in(dir);
  // The array carries no length; the -1 after the last file number ends it.
  const FileNo files[] = {kLogbook, -1};
  // A failed ASSERT leaves only this helper, which must return void for that; the calling test
  // then goes on with whatever was stored so far.
  ASSERT_EQ(open_database("", files), 0);
  struct Contact {
    const char* dt;
    const char* time;
    const char* call;
    const char* comment;
  };
  // DL1ABC's contacts go in as 2026, 1999, 1930, the reverse of the calendar. A walk in order of
  // storage, or by the plain digits (261222, 300101, 991231), would therefore fail the tests that
  // expect 1930 first.
  for (const Contact& c :
       {Contact{"261222", "09:15:00", "DL1ABC", "tnx, 73"},
        Contact{"991231", "23:59:00", "DL1ABC", "say \"hi\""},
        Contact{"300101", "00:00:00", "DL1ABC", ""}, Contact{"261222", "09:20:00", "G4XYZ", ""}}) {
    ASSERT_EQ(record_add(kLogbook, contact(c.dt, c.time, c.call, c.comment).data()), 0);
  }
  // Closed here because the tests go on to run the program itself on the same folder.
  close_database();
}

TEST(Find, EveryContactWithTheCallInCalendarOrderAsATable) {
  TempDir dir;
  build_find_log(dir.path());
  // The call is typed in lower case and still finds the contacts stored as DL1ABC.
  const ProgramResult r = run_logbook(dir.path(), {"find", "dl1abc"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The whole output is compared, so a G4XYZ row would fail it. A row ends at its last filled
  // column: the 1930 contact has no comment and stops after the call, while the others are padded
  // across the blank columns to reach theirs.
  EXPECT_EQ(r.out,
            "Date       Time     Call   Band Mode Sent Rcvd Power End PF1 Zone QSL Comment\n"
            "1930-01-01 00:00:00 DL1ABC\n"
            "1999-12-31 23:59:00 DL1ABC                                            say \"hi\"\n"
            "2026-12-22 09:15:00 DL1ABC                                            tnx, 73\n");
}

TEST(Find, CsvAndJsonQuoteWhatTheyMust) {
  TempDir dir;
  build_find_log(dir.path());
  const ProgramResult csv = run_logbook(dir.path(), {"find", "G4XYZ", "--format", "csv"});
  EXPECT_EQ(csv.exit_status, 0) << csv.err;
  // Blank fields keep their commas: 13 columns need 12, two before the call and ten after it.
  EXPECT_EQ(csv.out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "2026-12-22,09:20:00,G4XYZ,,,,,,,,,,\n");
  const ProgramResult quoted = run_logbook(dir.path(), {"find", "DL1ABC", "--format", "csv"});
  // A comment holding quotes is wrapped in quotes with the inner ones doubled, so say "hi" becomes
  // "say ""hi""". The comma in the other comment is reason enough to wrap it, or it would read as
  // two cells.
  EXPECT_NE(quoted.out.find(",\"say \"\"hi\"\"\"\n"), std::string::npos) << quoted.out;
  EXPECT_NE(quoted.out.find(",\"tnx, 73\"\n"), std::string::npos) << quoted.out;
  const ProgramResult json = run_logbook(dir.path(), {"find", "DL1ABC", "--format", "json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  // JSON escapes the same inner quotes with a backslash instead of doubling them.
  EXPECT_NE(json.out.find("\"comment\": \"say \\\"hi\\\"\""), std::string::npos) << json.out;
  // rfind with position 0 can match only at the very start, so this checks that the output opens
  // with the array and the earliest contact.
  EXPECT_EQ(json.out.rfind("[\n  {\"date\": \"1930-01-01\"", 0), 0u) << json.out;
}

TEST(Find, ACallThatCannotBeOneIsBadUsageAndOneNotThereAFailure) {
  TempDir dir;
  build_find_log(dir.path());
  // The call counts 4 + 1 + 6 + 1 + 1 = 13 characters. A value that cannot be a call exits with 2;
  // a proper call that is not in the log exits with 1.
  const ProgramResult bad = run_logbook(dir.path(), {"find", "VP2E/DL1ABC/P"});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.err, "logbook: call sign VP2E/DL1ABC/P is 13 characters; at most 11 fit\n");
  const ProgramResult missing = run_logbook(dir.path(), {"find", "K1ABC"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "logbook: no contact with K1ABC in the log\n");
  // K1ABC is not in the log either, so status 2 instead of 1 shows that the bad format outweighs
  // the missing contact.
  const ProgramResult format = run_logbook(dir.path(), {"find", "K1ABC", "--format", "xml"});
  EXPECT_EQ(format.exit_status, 2);
}

// "date time call" of each contact `logbook ARGS --format csv` lists.
std::vector<std::string> listed(const std::string& dir, std::vector<std::string> args) {
  // args is a copy, so the command word and the format can be put around the caller's options
  // without changing the caller's vector.
  args.insert(args.begin(), "list");
  args.insert(args.end(), {"--format", "csv"});
  const ProgramResult r = run_logbook(dir, args);
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::string> rows;
  for (const std::string& line : lines_of(r.out)) {
    if (line.starts_with("date,")) continue;
    std::vector<std::string> cells;
    std::size_t at = 0;
    // Only the first three cells are cut out. Dates, times and calls hold no commas or quotes, so
    // a plain search for the comma will do even where the comment is quoted. In a row of
    // 2026-12-22,09:15:00,DL1ABC the commas are at 10, 19 and 26, and the cells start at 0, 11 and
    // 20.
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = line.find(',', at);
      cells.push_back(line.substr(at, comma - at));
      at = comma + 1;
    }
    rows.push_back(cells[0] + " " + cells[1] + " " + cells[2]);
  }
  return rows;
}

TEST(List, WalksEveryKeyFromAValueBothWaysAndDatesInCalendarOrder) {
  TempDir dir;
  build_find_log(dir.path());
  const std::string a = "1930-01-01 00:00:00 DL1ABC";
  const std::string b = "1999-12-31 23:59:00 DL1ABC";
  const std::string c = "2026-12-22 09:15:00 DL1ABC";
  const std::string d = "2026-12-22 09:20:00 G4XYZ";
  using Rows = std::vector<std::string>;
  EXPECT_EQ(listed(dir.path(), {}), (Rows{a, b, c, d}));
  EXPECT_EQ(listed(dir.path(), {"--reverse"}), (Rows{d, c, b, a}));
  // The starting date is included, and the limit stops the walk after two rows, before d.
  EXPECT_EQ(listed(dir.path(), {"--from", "1999-12-31", "--limit", "2"}), (Rows{b, c}));
  // No contact has this date, so the walk starts at the next later one, c.
  EXPECT_EQ(listed(dir.path(), {"--from", "2000-01-01"}), (Rows{c, d}));
  // Walking backwards from a day starts at its last contact: d at 09:20 comes before c at 09:15,
  // and neither is skipped.
  EXPECT_EQ(listed(dir.path(), {"--from", "2026-12-22", "--reverse"}), (Rows{d, c, b, a}));
  EXPECT_EQ(listed(dir.path(), {"--from", "1999-12-31", "--reverse"}), (Rows{b, a}));
  // The starting value may be the beginning of a call, in lower case: g leads to G4XYZ and passes
  // over the DL1ABC contacts.
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--from", "g"}), (Rows{d}));
  // The contacts of one call in calendar order, though stored 2026, 1999, 1930.
  EXPECT_EQ(listed(dir.path(), {"--by", "call"}), (Rows{a, b, c, d}));
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--reverse"}), (Rows{d, c, b, a}));
  // DL as an end takes in the calls that begin with it, though DL1ABC sorts after DL as plain
  // text. The limit then keeps two of the three.
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--to", "DL", "--limit", "2"}), (Rows{a, b}));
  // In a reverse walk --from is the upper end and --to the lower, and both ends are included.
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--reverse", "--from", "G4XYZ", "--to", "DL1ABC"}),
            (Rows{d, c, b, a}));
  // The end lies one day before c and d, so only b is left.
  EXPECT_EQ(listed(dir.path(), {"--from", "1999-12-31", "--to", "2026-12-21"}), (Rows{b}));
  EXPECT_EQ(listed(dir.path(), {"--reverse", "--to", "1999-12-31"}), (Rows{d, c, b}));
  // Starting backwards from DL1ABC takes in all three of its contacts and leaves out G4XYZ, which
  // sorts after it.
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--reverse", "--from", "DL1ABC"}).size(), 3u);
  // The limit counts from where the walk starts, so in reverse it keeps the last contact and not
  // the first.
  EXPECT_EQ(listed(dir.path(), {"--by", "call", "--limit", "1", "--reverse"}), (Rows{d}));
  // None of these contacts has a zone; a blank key must not drop a contact from the listing.
  EXPECT_EQ(listed(dir.path(), {"--by", "zone"}).size(), 4u);
}

TEST(List, WritesAdifToo) {
  TempDir dir;
  build_find_log(dir.path());
  const ProgramResult r =
      run_logbook(dir.path(), {"list", "--by", "call", "--limit", "1", "--format", "adif"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // With a limit of one contact the output is three lines, and the record is the last of them.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(lines[0].starts_with("Exported by logbook ")) << r.out;
  EXPECT_TRUE(lines[2].starts_with("<QSO_DATE:8>")) << r.out;
  // The number in an ADIF tag is the length of the value after it: 6 for DL1ABC, 8 for a date
  // written YYYYMMDD.
  EXPECT_NE(lines[2].find("<CALL:6>DL1ABC "), std::string::npos) << r.out;
  EXPECT_EQ(run_logbook(dir.path(), {"find", "DL1ABC", "--format", "adif"}).exit_status, 2)
      << "find writes tables, CSV and JSON";
}

TEST(List, AnUnknownOrderOrAValueThatCannotBeOneIsBadUsage) {
  TempDir dir;
  build_find_log(dir.path());
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--by", "band"}).exit_status, 2);
  // A limit of 0 is refused, not taken as "no rows" or "no limit".
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--limit", "0"}).exit_status, 2);
  const ProgramResult date = run_logbook(dir.path(), {"list", "--from", "22.12.2026"});
  EXPECT_EQ(date.exit_status, 2);
  EXPECT_EQ(date.err, "logbook: --from: date 22.12.2026 is not of the form YYYY-MM-DD\n");
}

TEST(Stats, CountsPerBandModeAndYearInCalendarOrder) {
  TempDir dir;
  build_find_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"stats"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Three contacts of DL1ABC and one of G4XYZ make 4 contacts and 2 calls. Contacts without a band
  // or mode are counted under "-" so that each table still adds up to 4.
  EXPECT_EQ(r.out,
            "Contacts: 4, distinct calls: 2\n"
            "\n"
            "Band   Contacts  Entities (confirmed)  Zones (confirmed)\n"
            "-      4         0 (0)                 0 (0)\n"
            "\n"
            "Mode  Contacts\n"
            "-     4\n"
            "\n"
            "Year  Contacts\n"
            "1930  1\n"
            "1999  1\n"
            "2026  2\n");
  TempDir empty;
  build_log(empty.path());
  // An empty log gives the first line alone, with no tables under it.
  EXPECT_EQ(run_logbook(empty.path(), {"stats"}).out, "Contacts: 0, distinct calls: 0\n");
}

TEST(Stats, CountsModesAsAdifModesWithTheirSubmodesBeneath) {
  TempDir dir;
  build_log(dir.path());
  // USB given as a mode must count the same as SSB with submode USB, and FT4 must land under MFSK.
  // The times differ by a minute each, which keeps the two DL1ABC contacts apart.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "DL1ABC", "--time", "10:00", "--mode", "USB"},
        {"add", "DL1ABC", "--time", "10:01", "--mode", "SSB", "--submode", "LSB"},
        {"add", "DL2ABC", "--time", "10:02", "--mode", "SSB"},
        {"add", "DL3ABC", "--time", "10:03", "--mode", "SSB", "--submode", "USB"},
        {"add", "DL4ABC", "--time", "10:04", "--mode", "FT4"},
        {"add", "DL5ABC", "--time", "10:05", "--mode", "CW"}}) {
    ASSERT_EQ(run_logbook(dir.path(), args).exit_status, 0) << args[1];
  }
  const ProgramResult r = run_logbook(dir.path(), {"stats"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // SSB's 4 are the two USB contacts, the LSB one and DL2ABC's, which names no submode and so adds
  // to SSB but to no row beneath it. The text searched for runs from the heading to the blank line
  // after the table, so an extra row would fail it.
  EXPECT_NE(r.out.find("\nMode  Contacts\n"
                       "CW    1\n"
                       "MFSK  1\n"
                       "  FT4 1\n"
                       "SSB   4\n"
                       "  LSB 1\n"
                       "  USB 2\n"
                       "\n"),
            std::string::npos)
      << r.out;
}

TEST(Add, ACheckedContactIsLoggedAndARepeatIsRefusedAsTheSameQso) {
  TempDir dir;
  build_log(dir.path());
  const std::vector<std::string> args = {
      "add",     "dl1abc", "--date",    "2026-12-22", "--time", "09:15", "--band", "20m",
      "--mode",  "SSB",    "--submode", "USB",        "--sent", "59",    "--rcvd", "57",
      "--power", "100W",   "--comment", "tnx QSO",    "--end",  "09:20", "--qsl",  "y"};
  const ProgramResult r = run_logbook(dir.path(), args);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Added 2026-12-22 09:15:00 DL1ABC\n");
  // The values are stored in one form whatever was typed: dl1abc as DL1ABC, 100W as 100, y as Y,
  // and mode SSB with submode USB as USB.
  EXPECT_EQ(run_logbook(dir.path(), {"find", "DL1ABC", "--format", "csv"}).out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "2026-12-22,09:15:00,DL1ABC,20m,USB,59,57,100,09:20,,,Y,tnx QSO\n");
  const auto before = folder_bytes(dir.path());
  // The same arguments are valid, so the repeat fails with 1 and not 2, and the folder's bytes
  // must match those taken just before it.
  const ProgramResult again = run_logbook(dir.path(), args);
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err,
            "logbook: the same QSO as DL1ABC 2026-12-22 09:15:00 20m USB is in the log\n");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

TEST(Add, ARefusedValueIsNamedWithItsLimitAndNothingIsLogged) {
  TempDir dir;
  build_log(dir.path());
  const auto before = folder_bytes(dir.path());
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"add", "VP2E/DL1ABC/P"},
       "logbook: call sign VP2E/DL1ABC/P is 13 characters; at most 11 fit\n"},
      {{"add", "DL1ABC", "--band", "21m"},
       "logbook: band 21m is none of the 33 bands of the ADIF standard\n"},
      {{"add", "DL1ABC", "--power", "100% EFLW"},
       "logbook: power 100% EFLW is not a number of watts\n"},
      {{"add", "DL1ABC", "--date", "2030-01-01"},
       "logbook: date 2030-01-01 is outside 1930 to 2029 (the log keeps two-digit years)\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_logbook(dir.path(), c.args);
    // The last argument is the refused value in each case, so it labels the case that failed.
    EXPECT_EQ(r.exit_status, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(folder_bytes(dir.path()), before);
  // The log still takes a contact after the refusals. Without --date the day is today's, which
  // changes from run to run, so only the century is compared.
  const ProgramResult now = run_logbook(dir.path(), {"add", "G4XYZ"});
  EXPECT_EQ(now.exit_status, 0) << now.err;
  EXPECT_TRUE(now.out.starts_with("Added 20")) << "today, in UTC: " << now.out;
}

TEST(Add, FillsThePrefixAndTheZoneFromTheLoadedPrefixTables) {
  TempDir dir;
  build_log(dir.path());
  // Logged before the tables are loaded, so that its prefix and zone stay blank until they are
  // applied below.
  ASSERT_EQ(run_logbook(dir.path(), {"add", "DL1ABC", "--date", "2026-12-22", "--time", "09:15"})
                .exit_status,
            0);
  ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
  // The fixture is found from this source file's own path: two steps up from
  // tests/tool/contacts_test.cc is tests, which holds fixtures.
  const std::string cty =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
          .string();
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", cty}).exit_status, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "W6XYZ", "--date", "2026-12-22", "--time", "10:00"},
        std::vector<std::string>{"add", "KH6/W1AW", "--date", "2026-12-22", "--time", "10:01"}}) {
    ASSERT_EQ(run_logbook(dir.path(), args).exit_status, 0);
  }
  const ProgramResult r = run_logbook(dir.path(), {"list", "--format", "csv"});
  EXPECT_EQ(r.out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "2026-12-22,09:15:00,DL1ABC,,,,,,,,,,\n"
            "2026-12-22,10:00:00,W6XYZ,,,,,,,K,03,,\n"
            "2026-12-22,10:01:00,KH6/W1AW,,,,,,,KH6,31,,\n")
      << "a contact logged before the tables were loaded keeps its blank fields";
  // Applying the tables goes back over the contacts already logged. W6XYZ and KH6/W1AW got their
  // values when they were added, so only DL1ABC changes, to DL and zone 14.
  const ProgramResult applied = run_logbook(dir.path(), {"prefixes", "apply"});
  EXPECT_EQ(applied.exit_status, 0) << applied.err;
  EXPECT_EQ(applied.out, "Contacts: 3, 1 of them changed\n");
  EXPECT_NE(run_logbook(dir.path(), {"find", "DL1ABC", "--format", "csv"})
                .out.find("DL1ABC,,,,,,,DL,14,,\n"),
            std::string::npos);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(Edit, ChangesTheValuesGivenMovesTheContactAndRefusesAMoveOntoAnother) {
  TempDir dir;
  build_find_log(dir.path());
  // The call, --date and --time name the contact as it stands; --new-time moves it, while --band
  // and --comment replace values in place.
  const ProgramResult r =
      run_logbook(dir.path(), {"edit", "DL1ABC", "--date", "2026-12-22", "--time", "09:15",
                               "--comment", "edited", "--new-time", "09:16", "--band", "40m"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Changed 2026-12-22 09:16:00 DL1ABC\n");
  const ProgramResult found = run_logbook(dir.path(), {"find", "DL1ABC", "--format", "csv"});
  EXPECT_NE(found.out.find("2026-12-22,09:16:00,DL1ABC,40m,,,,,,,,,edited\n"), std::string::npos)
      << found.out;
  const auto before = folder_bytes(dir.path());
  // The contact is named by 09:16, where the first edit left it. Its new call and time are exactly
  // those of the G4XYZ contact, which must not be overwritten.
  const ProgramResult onto =
      run_logbook(dir.path(), {"edit", "DL1ABC", "--date", "2026-12-22", "--time", "09:16",
                               "--new-call", "G4XYZ", "--new-time", "09:20"});
  EXPECT_EQ(onto.exit_status, 1);
  // The refusal offers a time that would work: 09:20:00 is taken and 09:20:01 is free.
  EXPECT_EQ(onto.err,
            "logbook: G4XYZ 2026-12-22 09:20:00 is in the log, another QSO; give this one the next "
            "free second: --new-time 09:20:01\n");
  EXPECT_EQ(folder_bytes(dir.path()), before);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(Delete, TheContactNamedGoesAndEveryOtherStays) {
  TempDir dir;
  build_find_log(dir.path());
  // A time without seconds means second 00, so 23:59 names the contact stored at 23:59:00.
  const ProgramResult r =
      run_logbook(dir.path(), {"delete", "dl1abc", "--date", "1999-12-31", "--time", "23:59"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted 1999-12-31 23:59:00 DL1ABC\n");
  const ProgramResult left = run_logbook(dir.path(), {"find", "DL1ABC", "--format", "csv"});
  // Three lines are the heading and the two DL1ABC contacts that remain.
  EXPECT_EQ(lines_of(left.out).size(), 3u) << left.out;
  EXPECT_EQ(left.out.find("1999-12-31"), std::string::npos) << left.out;
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(Delete, AValueThatCannotBeOneOrAContactNotThereChangesNothing) {
  TempDir dir;
  build_find_log(dir.path());
  const auto before = folder_bytes(dir.path());
  // A null err means that only the exit status is compared, as in the last case, which gives no
  // --time. The 09:16 case is well formed but lies a minute after DL1ABC's contact, so it fails
  // with 1: a near time is not taken for the one meant.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"delete", "DL1ABC", "--date", "2031-01-01", "--time", "09:15"},
       2,
       "logbook: date 2031-01-01 is outside 1930 to 2029 (the log keeps two-digit years)\n"},
      {{"delete", "DL1ABC", "--date", "2026-12-22", "--time", "9.15"},
       2,
       "logbook: time 9.15 is not a time of day HH:MM or HH:MM:SS\n"},
      {{"delete", "DL1ABC", "--date", "2026-12-22", "--time", "09:16"},
       1,
       "logbook: no contact with DL1ABC on 2026-12-22 at 09:16 in the log\n"},
      {{"delete", "DL1ABC", "--date", "2026-12-22"}, 2, nullptr},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_logbook(dir.path(), c.args);
    EXPECT_EQ(r.exit_status, c.status) << c.args.back() << ": " << r.err;
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
    // Compared after every case and not once at the end, so that a change is reported against the
    // arguments that made it.
    EXPECT_EQ(folder_bytes(dir.path()), before) << c.args.back();
  }
}

}  // namespace
}  // namespace logbook::testing
