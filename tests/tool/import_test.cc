// `logbook import FILE` on a real log: what is stored and how, what is rejected or
// changed and where it goes (files beside the input, never written over), duplicates
// on a second import, an export that imports back field for field, and an import
// stopped half way by a signal.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Goes from this source file's path up to the folder above tool, then into fixtures. That path is
// the one the compiler was given, so if it is relative, the tests must run from where it resolves.
std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / name).string();
}

// Compares the whole summary, then the log, then the side files. The counts have to add up: 5 read
// are 3 stored and 2 rejected.
TEST(Import, StoresWhatItCanRejectsTheRestAndSaysWhereEachWent) {
  TempDir dir;
  build_log(dir.path());
  const std::string input = dir.file("june.adi");
  // The import writes its side files beside the input, so the fixture is copied into the temporary
  // folder and the source tree stays untouched.
  std::filesystem::copy_file(fixture("import_cases.adi"), input);
  const ProgramResult r = run_logbook(dir.path(), {"import", input});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The numbers behind the field names count changes, not contacts: 1, 1 and 2 make four changes
  // on three contacts, as one contact has both its power and its comment changed.
  EXPECT_EQ(r.out, "Read: 5 records from " + input +
                       "\n"
                       "Stored: 3 (3 of them with a change: COMMENT 1, QSL_RCVD 1, TX_PWR 2)\n"
                       "Duplicates: 0\n"
                       "Rejected: 2 (CALL missing 1, QSO_DATE unusable 1)\n"
                       "Left aside: 2 fields the log does not hold; 2 problems in the file\n"
                       "Rejected records: " +
                       dir.file("june.rejected.adi") +
                       "\nChanged records: " + dir.file("june.changed.adi") +
                       "\nProblems: " + dir.file("june.problems.txt") + "\n");
  // Shows the values as stored: the call dl2xyz in capitals, and the power left empty where 100%
  // EFLW was no number of watts.
  EXPECT_EQ(run_logbook(dir.path(), {"list", "--format", "csv"}).out,
            "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,comment\n"
            "1999-12-31,23:59:00,DL5ABC,,,599,,,,,,Y,\n"
            "2024-03-15,14:25:00,DL2XYZ,20m,LSB,,,,,,05,,a comment that is much longer\n"
            "2024-03-16,10:15:00,DL3ABC,20m,FT8,,,50,,DL,,,\n");
  const std::vector<std::uint8_t> rejected = read_file(dir.file("june.rejected.adi"));
  const std::string rejected_text(rejected.begin(), rejected.end());
  // The reason must stand directly above its record, so that a reader can tell which one it
  // belongs to.
  EXPECT_NE(rejected_text.find("Rejected: CALL is missing\n<QSO_DATE:8>20240316"),
            std::string::npos)
      << rejected_text;
  EXPECT_NE(rejected_text.find("outside 1930 to 2029"), std::string::npos) << rejected_text;
  const std::vector<std::uint8_t> changed = read_file(dir.file("june.changed.adi"));
  const std::string changed_text(changed.begin(), changed.end());
  // Both reasons for one record come first, then the record as it was read, its call still in
  // small letters although the log stores capitals.
  EXPECT_NE(changed_text.find("Changed: TX_PWR left out: power 100% EFLW is not a number of watts\n"
                              "Changed: COMMENT cut to its first 30 bytes, all the log holds\n"
                              "<CALL:6>dl2xyz "),
            std::string::npos)
      << changed_text;
  EXPECT_NE(changed_text.find("Changed: TX_PWR 50W stored as 50: the log holds whole watts\n"),
            std::string::npos);
}

// The input is unchanged, so the three contacts stored the first time are now duplicates and the
// two bad records are rejected again.
TEST(Import, ASecondImportAddsNothingAndWritesNoFileOverAnEarlierOne) {
  TempDir dir;
  build_log(dir.path());
  const std::string input = dir.file("june.adi");
  std::filesystem::copy_file(fixture("import_cases.adi"), input);
  ASSERT_EQ(run_logbook(dir.path(), {"import", input}).exit_status, 0);
  // Kept to prove that the second run leaves the first run's file alone and picks a new name.
  const std::vector<std::uint8_t> first = read_file(dir.file("june.rejected.adi"));
  // The data file must stay the same byte for byte; equal counts would not show a record rewritten
  // in place.
  const auto log_before = read_file(dir.file("LOGBOOK.dat"));
  const ProgramResult again = run_logbook(dir.path(), {"import", input});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(again.out.find("Stored: 0\nDuplicates: 3\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Duplicate records: " + dir.file("june.duplicates.adi")),
            std::string::npos)
      << again.out;
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), log_before);
  EXPECT_EQ(read_file(dir.file("june.rejected.adi")), first);
  // A name already taken gets a number before its ending, starting at 2.
  EXPECT_TRUE(file_exists(dir.file("june.rejected-2.adi")));
  // A duplicate is not stored, so its altered values do not count as changes and no such file is
  // made.
  EXPECT_FALSE(file_exists(dir.file("june.changed-2.adi"))) << "nothing was changed";
}

// Sends contacts through export and import and compares the raw records, so a field lost or
// reshaped on either side shows up.
TEST(Import, AnExportImportsBackIntoAnEmptyLogFieldForField) {
  TempDir dir;
  build_log(dir.path());
  // The values lie at the edges of what the log holds: a comment of exactly 30 bytes, seconds in
  // the start time, signed reports, a call with a slash, and 1930-01-01, the first day it takes.
  // The second contact leaves many fields empty, which must come back empty.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{
            "add",       "DL1ABC",  "--date", "2026-12-22", "--time",
            "09:15:30",  "--band",  "2190m",  "--mode",     "MFSK",
            "--submode", "FT4",     "--sent", "-10",        "--rcvd",
            "+05",       "--power", "1500",   "--comment",  "exactly thirty characters here",
            "--end",     "09:20",   "--qsl",  "R"},
        std::vector<std::string>{"add", "W1AW/4", "--date", "1930-01-01", "--time", "00:00",
                                 "--band", "submm", "--mode", "CW"}}) {
    ASSERT_EQ(run_logbook(dir.path(), args).exit_status, 0);
  }
  ASSERT_EQ(run_logbook(dir.path(), {"export", "all.adi"}).exit_status, 0);
  TempDir other;
  // A second, empty log, since in the first one each contact would be a duplicate.
  build_log(other.path());
  const ProgramResult r = run_logbook(other.path(), {"import", dir.file("all.adi")});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Stored: 2\n"), std::string::npos) << r.out;
  // The same records, byte for byte; the import stores them in calendar order.
  EXPECT_EQ(sorted_records(other.file("LOGBOOK.dat")), sorted_records(dir.file("LOGBOOK.dat")));
}

// The file is closed when the statement ends, before the program reads it. Binary mode matters for
// the case with CRLF line ends, which must reach the reader unchanged.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Different ways of writing one contact must all be read, and the line of the list shows what the
// log made of them.
TEST(Import, ReadsEachFormOfTheFileAsTheLogStoresIt) {
  // Each file holds exactly one contact, which the checks on the count and on the second line of
  // the list rely on.
  struct Case {
    const char* name;
    const char* adif;
    const char* stored;  // the list's CSV line of the one contact
    int unknown;         // fields the log does not hold
  };
  // A TIME_ON of four digits is stored with 00 seconds. The days 1930-01-01 and 2029-12-31 are the
  // first and last the log can hold. Jos\xC3\xA9 ok is 7 characters but 8 bytes, so its tag says
  // 8. APP_LOGBOOK_PF1 fills the prefix column, so in that row only NAME and APP_OTHER_ID count as
  // unknown.
  const Case cases[] = {
      {"lower-case tags and type indicators",
       "<call:5:s>k1abc <qso_date:8:D>20240101 <time_on:6:t>120030 <eor>",
       "2024-01-01,12:00:30,K1ABC,,,,,,,,,,", 0},
      {"a header and CRLF line ends",
       "Written by hand\r\n<ADIF_VER:5>3.1.8\r\n<EOH>\r\n<CALL:5>K1ABC\r\n"
       "<QSO_DATE:8>19300101\r\n<TIME_ON:4>0000\r\n<EOR>\r\n",
       "1930-01-01,00:00:00,K1ABC,,,,,,,,,,", 0},
      {"no final <EOR>", "<CALL:5>K1ABC<QSO_DATE:8>20291231<TIME_ON:4>2359<BAND:3>40M\n",
       "2029-12-31,23:59:00,K1ABC,40m,,,,,,,,,", 0},
      {"unknown and application fields",
       "<CALL:5>K1ABC<QSO_DATE:8>20240101<TIME_ON:4>1200<NAME:3>Bob<APP_OTHER_ID:2>17"
       "<APP_LOGBOOK_PF1:1>K<EOR>",
       "2024-01-01,12:00:00,K1ABC,,,,,,,K,,,", 2},
      {"lengths count the bytes of UTF-8",
       "<CALL:5>K1ABC<QSO_DATE:8>20240101<TIME_ON:4>1200<COMMENT:8>Jos\xC3\xA9 ok<EOR>",
       "2024-01-01,12:00:00,K1ABC,,,,,,,,,,Jos\xC3\xA9 ok", 0},
      {"SUBMODE in the mode, QSL_RCVD in upper case, CQZ padded",
       "<CALL:5>K1ABC<QSO_DATE:8>20240101<TIME_ON:4>1200<MODE:3>SSB<SUBMODE:3>USB"
       "<QSL_RCVD:1>y<CQZ:1>5<EOR>",
       "2024-01-01,12:00:00,K1ABC,,USB,,,,,,05,Y,", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case, so that the same call from an earlier case cannot turn up as a
    // duplicate or add a line to the list.
    TempDir dir;
    build_log(dir.path());
    write_text(dir.file("in.adi"), c.adif);
    const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("\nStored: 1\n"), std::string::npos) << r.out;
    // Fields the log has no place for are counted but do not fail the import or cost the contact.
    EXPECT_NE(r.out.find("Left aside: " + std::to_string(c.unknown) + " fields"), std::string::npos)
        << r.out;
    const std::vector<std::string> listed =
        lines_of(run_logbook(dir.path(), {"list", "--format", "csv"}).out);
    // The first line names the columns. ASSERT guards the access to the second one, which a
    // rejected contact would leave missing.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], c.stored);
  }
}

// The rule under test: a value is reported when the log holds something else in meaning, and
// passed over when it differs only in letter case, leading zeros or zero decimals.
TEST(Import, ListsEveryValueTheLogDoesNotGiveBackButNotCaseOrPadding) {
  struct Case {
    const char* fields;   // after CALL, QSO_DATE and TIME_ON
    const char* changed;  // the lines before the record in NAME.changed.adi; "" for none
  };
  // Several reasons are expected in the program's order, not the record's: RST_RCVD comes before
  // TX_PWR although the power stands first. PSK63 has five characters, so only PSK fits in the
  // four of a mode. In the 31-byte comment a two-byte letter follows 29 bytes, and a cut at 30
  // would split it, so 29 are kept. The last two rows expect no line: 005 is zone 5, 0100.0 is 100
  // watts, and 120500 loses only zero seconds.
  const Case cases[] = {
      {"<TIME_OFF:6>120530",
       "TIME_OFF 120530 stored as 1205: the log holds the end time to the minute"},
      {"<MODE:3>PSK <SUBMODE:5>PSK63",
       "SUBMODE PSK63 left out: the log holds at most 4 characters of a mode"},
      {"<MODE:3>JT9 <SUBMODE:9>JT9H FAST",
       "SUBMODE JT9H FAST left out: the log holds at most 4 characters of a mode"},
      {"<MODE:5>PSK63", "MODE PSK63 stored as PSK: the log holds at most 4 characters of a mode"},
      {"<MODE:3>SSB <SUBMODE:3>FT4", "MODE SSB stored as MFSK: the submode FT4 belongs to MFSK"},
      {"<MODE:12>OLIVIA 8/250",
       "MODE left out: mode OLIVIA 8/250 fits neither as its submode (12 characters) nor as its "
       "mode OLIVIA (6 characters); at most 4 fit"},
      {"<TX_PWR:3>5.5 <RST_RCVD:4>5999",
       "RST_RCVD left out: report 5999 is 4 characters; at most 3 fit\n"
       "TX_PWR 5.5 stored as 6: the log holds whole watts"},
      {"<COMMENT:35>thirty-five bytes of a comment here",
       "COMMENT cut to its first 30 bytes, all the log holds"},
      {"<COMMENT:31>twenty-nine bytes, then one: \xC3\xA9",
       "COMMENT cut to its first 29 bytes, at a character (the log holds 30)"},
      {"<CQZ:2>41 <QSL_RCVD:1>V",
       "QSL_RCVD V stored as Y: the log holds a QSL granted as received\n"
       "CQZ left out: zone 41 is none of 1 to 40"},
      {"<BAND:3>20M <CQZ:3>005 <TIME_OFF:6>120500 <TX_PWR:6>0100.0 <MODE:3>usb <QSL_RCVD:1>r", ""},
      {"<TIME_OFF:4>1205 <MODE:3>SSB <SUBMODE:3>usb <CQZ:1>5 <TX_PWR:4>5.00 <RST_SENT:3>599", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    TempDir dir;
    build_log(dir.path());
    // The call is in small letters in each row, so storing it in capitals is shown not to count as
    // a change.
    const std::string record =
        std::string("<CALL:5>k1abc <QSO_DATE:8>20240101 <TIME_ON:4>1200 ") + c.fields + " <EOR>\n";
    write_text(dir.file("in.adi"), record);
    const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::uint8_t> bytes = read_file(dir.file("in.changed.adi"));
    std::string changed;
    for (const std::string& line : lines_of(std::string(bytes.begin(), bytes.end()))) {
      // Takes off the nine characters of "Changed: " and puts newlines only between the reasons,
      // to match the form used in the table.
      if (line.starts_with("Changed: ")) changed += (changed.empty() ? "" : "\n") + line.substr(9);
    }
    EXPECT_EQ(changed, c.changed) << r.out;
    // No reported change would also be the result if the contact had not been stored at all, so
    // this is ruled out for the rows that expect none.
    if (*c.changed == '\0') {
      EXPECT_NE(r.out.find("\nStored: 1\n"), std::string::npos) << r.out;
    } else {
      // The side file must keep the record exactly as it was read, so that nothing of the changed
      // value is lost.
      EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(record), std::string::npos)
          << "the record as read";
    }
  }
}

// A contact needs a call, a day and a time; without a usable one of each it is not stored. The
// exit status remains 0, as a rejected record is a reported result and not a failed import.
TEST(Import, RejectsAContactWithoutAUsableCallDateOrTimeAndSaysWhy) {
  // The kind is what the summary counts under, and the reason is the detail for this one value, so
  // several reasons can share a kind.
  struct Case {
    const char* fields;  // the record, CALL, QSO_DATE and TIME_ON as they stand
    const char* kind;    // the summary's reason
    const char* reason;  // the comment in the rejected file
  };
  // Each row spoils one field and leaves the others good, so the reason can only come from that
  // field. The values lie close to the limits: a call of 12 characters where 11 fit, 31 February,
  // and the last day of 1929, one day before the range begins. The time 2561 is shown as 25:61,
  // while 123 cannot be split into hours and minutes and is shown as it stands.
  const Case cases[] = {
      {"<QSO_DATE:8>20240316 <TIME_ON:4>1234", "CALL missing", "CALL is missing"},
      {"<CALL:12>DL1ABCDEFGHI <QSO_DATE:8>20240316 <TIME_ON:4>1234", "CALL unusable",
       "CALL: call sign DL1ABCDEFGHI is 12 characters; at most 11 fit"},
      {"<CALL:6>DL-ABC <QSO_DATE:8>20240316 <TIME_ON:4>1234", "CALL unusable",
       "CALL: call sign DL-ABC holds '-'; only letters, digits and / are allowed"},
      {"<CALL:6>DL1ABC <TIME_ON:4>1234", "QSO_DATE missing", "QSO_DATE is missing"},
      {"<CALL:6>DL1ABC <QSO_DATE:6>240316 <TIME_ON:4>1234", "QSO_DATE unusable",
       "QSO_DATE: date 240316 is not of the form YYYYMMDD"},
      {"<CALL:6>DL1ABC <QSO_DATE:8>20240231 <TIME_ON:4>1234", "QSO_DATE unusable",
       "QSO_DATE: date 20240231 is no day of the calendar"},
      {"<CALL:6>DL1ABC <QSO_DATE:8>19291231 <TIME_ON:4>1234", "QSO_DATE unusable",
       "QSO_DATE: date 19291231 is outside 1930 to 2029 (the log keeps two-digit years)"},
      {"<CALL:6>DL1ABC <QSO_DATE:8>20240316", "TIME_ON missing", "TIME_ON is missing"},
      {"<CALL:6>DL1ABC <QSO_DATE:8>20240316 <TIME_ON:4>2561", "TIME_ON unusable",
       "TIME_ON: time 25:61 is not a time of day HH:MM or HH:MM:SS"},
      {"<CALL:6>DL1ABC <QSO_DATE:8>20240316 <TIME_ON:3>123", "TIME_ON unusable",
       "TIME_ON: time 123 is not a time of day HH:MM or HH:MM:SS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    TempDir dir;
    build_log(dir.path());
    const std::string record = std::string(c.fields) + " <EOR>\n";
    write_text(dir.file("in.adi"), record);
    const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Searching for the three lines as one text also proves their order and that nothing else was
    // stored or counted.
    EXPECT_NE(r.out.find("Stored: 0\nDuplicates: 0\nRejected: 1 (" + std::string(c.kind) + " 1)\n"),
              std::string::npos)
        << r.out;
    const std::vector<std::uint8_t> bytes = read_file(dir.file("in.rejected.adi"));
    // The record must follow its reason directly and unchanged, so that it can be corrected in the
    // side file and imported from there.
    EXPECT_NE(std::string(bytes.begin(), bytes.end())
                  .find("Rejected: " + std::string(c.reason) + "\n" + record),
              std::string::npos);
  }
}

// Checks the problems file word for word, places included. None of the three faults costs a
// contact, so both records are stored.
TEST(Import, ListsTheProblemsOfTheFileWithWhereEachIsAndNamesTheirFile) {
  TempDir dir;
  build_log(dir.path());
  write_text(dir.file("in.adi"),
             "<ADIF_VER:5>3.1.8 <EOH>\n"
             "<CALL:5>K1ABC <QSO_DATE:8>20240101 <TIME_ON:4>1200 <CALL:5>K1ABD <EOR>\n"
             "<PROGRAMID:3>XYZ <CALL:5>K1ABE <QSO_DATE:8>20240101 <TIME_ON:4>1200 <EOR>\n");
  const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\nStored: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; 3 problems in the file\nProblems: " + dir.file("in.problems.txt") + "\n"),
            std::string::npos)
      << r.out;
  const std::vector<std::uint8_t> bytes = read_file(dir.file("in.problems.txt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Problems logbook found in in.adi, one a line: where each starts, what it is, and what "
            "was done with it\n"
            "line 1, byte 0: a header in a file that starts with '<', which says the file has "
            "none; read as the header\n"
            "line 2, byte 75: field CALL given twice in record 1; the first kept\n"
            "line 3, byte 95: header field PROGRAMID in record 2; left out\n");
  // Both contacts are duplicates now, yet the problems belong to the file and are reported again,
  // under a new name.
  const ProgramResult again = run_logbook(dir.path(), {"import", "in.adi"});
  EXPECT_NE(again.out.find("Problems: " + dir.file("in.problems-2.txt") + "\n"), std::string::npos)
      << again.out;
  // The content depends on the input alone, so both runs must write the same bytes.
  EXPECT_EQ(read_file(dir.file("in.problems-2.txt")), bytes);
}

// Goes through two states of the log's folder with one and the same command: first neither folder
// can be written, then only the log's. The input's folder stays closed throughout.
TEST(Import, SideFilesGoToTheLogsFolderWhenFilesCannotTakeThemAndNowhereStoresNothing) {
  TempDir bin;
  // Permission bits do not hold root back, so the program has to run as another user for the
  // closed folders to count.
  const std::string program = unprivileged_copy(bin.path(), LOGBOOK_TOOL_PATH);
  TempDir dir;
  build_log(dir.path());
  // The log's files are opened to that user, so the folder's mode alone decides whether side files
  // can be made.
  for (const auto& [name, bytes] : folder_bytes(dir.path())) {
    ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
  }
  TempDir in;
  // The first record gives a change and the second a rejection, so the import has two side files
  // to place.
  write_text(in.file("june.adi"),
             "<CALL:5>K1ABC <QSO_DATE:8>20240101 <TIME_ON:4>1200 <TX_PWR:3>5.5 "
             "<EOR>\n<CALL:0> <EOR>\n");
  ASSERT_EQ(chmod(in.file("june.adi").c_str(), 0644), 0);
  // The folder can be listed and entered but takes no new files. The mode 0644 set above keeps the
  // input itself readable.
  ASSERT_EQ(chmod(in.path().c_str(), 0555), 0);
  ProgramRun run;
  run.path = program;
  run.dir = dir.path();
  run.args = {"import", in.file("june.adi")};
  run.unprivileged = true;

  // Neither folder takes them: nothing is stored.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  // Read before the refused run, to show that the import finds out that it has no place for side
  // files before it stores anything.
  const auto log_before = read_file(dir.file("LOGBOOK.dat"));
  const ProgramResult refused = run_program(run);
  EXPECT_EQ(refused.exit_status, 1);
  // The message gives the cause for each of the two folders separately.
  EXPECT_EQ(refused.err, "logbook: cannot write the side files of " + in.file("june.adi") +
                             " beside it (Permission denied) nor in the log's folder "
                             "(Permission denied); nothing stored. Import a copy of the file "
                             "from a folder you may write to.\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), log_before);

  // The log's folder takes them, named after the file.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // The same run again; only the mode of the log's folder has changed in between.
  const ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\nStored: 1 (1 of them with a change: TX_PWR 1)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("Side files in the log's folder " + dir.path() + ", as they cannot go beside " +
                 in.file("june.adi") + " (Permission denied)\n" +
                 "Rejected records: " + dir.file("june.rejected.adi") +
                 "\nChanged records: " + dir.file("june.changed.adi") + "\n"),
      std::string::npos)
      << r.out;
  // The input's folder still holds the input alone, so no part of a side file was left there by
  // the attempt.
  EXPECT_EQ(folder_bytes(in.path()).size(), 1u);
}

// The parameter is the number of the signal to send, so the one test body runs once for each
// signal listed at the instantiation below.
class ImportStopped : public ::testing::TestWithParam<int> {};

// Where the signal strikes is not known beforehand, so the number of records read is taken from
// the summary and the rest is checked against it: the records stored, the lines listed, and what a
// second run finds left to do.
TEST_P(ImportStopped, BetweenTwoRecordsWithTheLogClosedAndTheRestLeftForASecondRun) {
  constexpr int kRecords = 20000;
  TempDir dir;
  build_log(dir.path());
  std::string adif;
  for (int i = 0; i < kRecords; ++i) {
    // Six digits and the closing zero need 7 bytes. The hour stays in two digits because 20000
    // seconds are less than six hours.
    char time[8];
    std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600, i / 60 % 60, i % 60);
    // Each its own call: one call's contacts a second apart would be one QSO a minute.
    const std::string call = "K" + std::to_string(i);
    adif += "<CALL:" + std::to_string(call.size()) + ">" + call +
            "<QSO_DATE:8>20240101<TIME_ON:6>" + time + "<EOR>\n";
  }
  write_text(dir.file("big.adi"), adif);
  const ProgramResult stopped = import_stopped_by(dir.path(), "big.adi", GetParam());
  EXPECT_EQ(stopped.exit_status, 1) << stopped.err;
  const std::vector<std::string> summary = lines_of(stopped.out);
  ASSERT_FALSE(summary.empty()) << stopped.err;
  int read = 0;
  // Status 1 could also come from some other failure. The last line of the output must be the
  // notice of the signal, and it gives the count.
  ASSERT_EQ(std::sscanf(summary.back().c_str(), "Stopped by a signal after %d records.", &read), 1)
      << stopped.out;
  // Strictly between none and all, or the signal came too early or too late and the test has shown
  // nothing about stopping half way.
  EXPECT_GT(read, 0);
  EXPECT_LT(read, kRecords);
  // The records are all good and all different, so each one read must also be stored; a gap would
  // mean a contact lost at the stop.
  EXPECT_NE(stopped.out.find("\nStored: " + std::to_string(read) + "\n"), std::string::npos)
      << stopped.out;

  // Closed as at a normal end: nothing left open, every record read is in the log.
  const ProgramResult checked = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  // One line more than contacts, for the column names.
  EXPECT_EQ(lines_of(run_logbook(dir.path(), {"list", "--format", "csv"}).out).size(),
            static_cast<std::size_t>(read) + 1);
  // The second run starts again from the top of the file. What the first one stored is skipped as
  // a duplicate and only the remainder is added, so the two counts together make 20000.
  const ProgramResult rest = run_logbook(dir.path(), {"import", "big.adi"});
  EXPECT_EQ(rest.exit_status, 0) << rest.err;
  EXPECT_NE(rest.out.find("\nStored: " + std::to_string(kRecords - read) +
                          "\nDuplicates: " + std::to_string(read)),
            std::string::npos)
      << rest.out;
}

// The function gives each instance a readable name in place of an index. Names must differ and
// hold only letters, digits and underscores, so a signal added to the values needs its own branch,
// or it would be named SIGHUP as well.
INSTANTIATE_TEST_SUITE_P(Signals, ImportStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGINT    ? "SIGINT"
                                              : signal.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// The command line is in order and the file is what fails, so the status is 1 and not the 2 of a
// usage error, and the message carries the system's own reason.
TEST(Import, AFileThatCannotBeReadIsAFailure) {
  TempDir dir;
  build_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"import", dir.file("missing.adi")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "logbook: cannot read " + dir.file("missing.adi") + ": No such file or directory\n");
}

}  // namespace
}  // namespace logbook::testing
