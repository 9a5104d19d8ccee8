// `logbook cabrillo` on a real log: a CQ WW log holds the contest's contacts in their
// columns, dupes among them, between START-OF-LOG and END-OF-LOG; what lies outside the
// window, mode group or bands is left out and counted; bad values are refused with
// nothing written, a file is never written over, and a log appears whole or not at all.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/serve_process.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// CQ WW 2026 runs from 2026-11-28 00:00 to 2026-11-29 23:59:59 UTC.
constexpr const char* kContestAdif =
    "<ADIF_VER:5>3.1.4 <EOH>\n"
    "<CALL:6>DL1ABC <QSO_DATE:8>20261128 <TIME_ON:6>000512 <BAND:3>20m <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>579 <CQZ:2>14 <EOR>\n"
    "<CALL:6>JA1XYZ <QSO_DATE:8>20261128 <TIME_ON:4>0010 <BAND:3>40m <MODE:2>CW <CQZ:2>25 <EOR>\n"
    "<CALL:6>DL1ABC <QSO_DATE:8>20261128 <TIME_ON:4>0100 <BAND:3>20M <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>599 <CQZ:2>14 <EOR>\n"
    "<CALL:6>DL1ABC <QSO_DATE:8>20261128 <TIME_ON:4>0200 <BAND:3>15m <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>599 <CQZ:2>14 <EOR>\n"
    "<CALL:5>K1ABC <QSO_DATE:8>20261129 <TIME_ON:4>0600 <BAND:4>160m <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>599 <CQZ:1>5 <EOR>\n"
    "<CALL:6>DL1ABC <QSO_DATE:8>20261129 <TIME_ON:4>1200 <BAND:3>20m <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>599 <CQZ:2>14 <EOR>\n"
    "<CALL:11>VP2E/DL1ABC <QSO_DATE:8>20261129 <TIME_ON:6>235930 <BAND:3>10m <MODE:2>CW "
    "<RST_SENT:3>599 <RST_RCVD:3>599 <CQZ:1>8 <EOR>\n"
    // Outside the window by a second either way.
    "<CALL:5>G4ABC <QSO_DATE:8>20261127 <TIME_ON:6>235959 <BAND:3>20m <MODE:2>CW <CQZ:2>14 "
    "<EOR>\n"
    "<CALL:5>G4ABC <QSO_DATE:8>20261130 <TIME_ON:6>000000 <BAND:3>20m <MODE:2>CW <CQZ:2>14 "
    "<EOR>\n"
    // Phone, data, a band CQ WW does not use, no zone.
    "<CALL:5>G4ABC <QSO_DATE:8>20261128 <TIME_ON:4>0300 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB "
    "<RST_SENT:2>59 <RST_RCVD:2>57 <CQZ:2>14 <EOR>\n"
    "<CALL:5>I5ABC <QSO_DATE:8>20261128 <TIME_ON:4>0700 <BAND:3>10m <MODE:2>FM <CQZ:2>15 <EOR>\n"
    "<CALL:5>F5XYZ <QSO_DATE:8>20261128 <TIME_ON:4>0400 <BAND:3>20m <MODE:3>FT8 <CQZ:2>14 <EOR>\n"
    "<CALL:5>G4ABC <QSO_DATE:8>20261128 <TIME_ON:4>0500 <BAND:3>30m <MODE:2>CW <CQZ:2>14 <EOR>\n"
    "<CALL:5>OH2XX <QSO_DATE:8>20261128 <TIME_ON:4>0600 <BAND:3>20m <MODE:2>CW <EOR>\n";

// Stores the contacts through the real `import`, so the tests read them as the program keeps them.
// The ASSERT_ macros need a function that returns void, and a failed one returns from this helper
// alone, not from the test that called it.
void build_contest_log(const std::string& dir) {
  build_log(dir);
  write_file(dir + "/contest.adi",
             std::vector<std::uint8_t>(kContestAdif, kContestAdif + std::strlen(kContestAdif)));
  // All 14 records have to be stored, the repeated calls and the ones outside the contest too: the
  // tests expect every count of left-out contacts to be taken from 14.
  const ProgramResult r = run_logbook(dir, {"import", "contest.adi"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("Stored: 14"), std::string::npos) << r.out;
  std::filesystem::remove(dir + "/contest.adi");
}

// Each option is directly followed by its value as the next element, which lets a test find an
// option and replace what comes after it. The call is in lower case and the zone has one digit on
// purpose: the log must show them as W1AW and 05. The end time names a minute, and the contact at
// 23:59:30 must still fall inside it.
std::vector<std::string> cabrillo_args(const std::string& file, const std::string& contest) {
  return {"cabrillo",  file, "--contest", contest,      "--call", "w1aw",
          "--my-zone", "5",  "--from",    "2026-11-28", "--to",   "2026-11-29 23:59"};
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// A QSO line's fields read by their columns, apart by " | ".
std::string by_columns(const std::string& line) {
  // Cuts one column and trims the blanks on both sides, so it does not matter to which side a
  // value is set. A column of blanks gives an empty string: both searches return npos, the first
  // erase empties the text and npos + 1 wraps to 0. A line that ends before the column starts
  // makes substr throw.
  const auto field = [&](std::size_t at, std::size_t width) {
    std::string text = line.substr(at, width);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  // The columns are counted from 0 at the Q of "QSO:", with one blank between two neighbours: the
  // frequency takes 5 to 9, the mode 11 and 12, the date 14 to 23. The last column may be cut
  // short by the end of the line, as with a zone of two digits in a width of 6.
  return field(5, 5) + " | " + field(11, 2) + " | " + field(14, 10) + " | " + field(25, 4) + " | " +
         field(30, 13) + " | " + field(44, 3) + " | " + field(48, 6) + " | " + field(55, 13) +
         " | " + field(69, 3) + " | " + field(73, 6);
}

// The same fields as a reader that splits at blanks finds them.
std::string by_blanks(const std::string& line) {
  // Starts after "QSO:" and its blank. An empty column vanishes here but leaves an empty place in
  // by_columns, so the two texts differ if a field is missing, holds a blank or runs over its
  // column.
  std::istringstream in(line.substr(5));
  std::string text;
  for (std::string word; in >> word;) text += (text.empty() ? "" : " | ") + word;
  return text;
}

// Runs both contests over one log and compares the whole of standard error, so the counts and the
// wording are part of what is tested.
TEST(Cabrillo, ACqWwLogHoldsItsContestsContactsInTheirColumnsDupesIncluded) {
  struct Case {
    const char* contest;
    std::vector<std::string> qsos;  // by columns
    std::string err;
  };
  // In the CW case 2 + 3 + 1 + 1 contacts are left out and 7 written, which makes 14. A contact is
  // counted under the first reason that fits, in the order window, mode, band, zone: for SSB the
  // CW contacts on 30m and without a zone are among the 10 of the wrong mode, so the last two
  // counts are 0. DL1ABC on 20m at 0100 and 1200 are the 2 dupes; on 15m it is a new contact.
  // JA1XYZ has neither report, which gives the 2 blanks written as 599.
  const Case cases[] = {
      {"CQ-WW-CW",
       {"14000 | CW | 2026-11-28 | 0005 | W1AW | 599 | 05 | DL1ABC | 579 | 14",
        "7000 | CW | 2026-11-28 | 0010 | W1AW | 599 | 05 | JA1XYZ | 599 | 25",
        "14000 | CW | 2026-11-28 | 0100 | W1AW | 599 | 05 | DL1ABC | 599 | 14",
        "21000 | CW | 2026-11-28 | 0200 | W1AW | 599 | 05 | DL1ABC | 599 | 14",
        "1800 | CW | 2026-11-29 | 0600 | W1AW | 599 | 05 | K1ABC | 599 | 05",
        "14000 | CW | 2026-11-29 | 1200 | W1AW | 599 | 05 | DL1ABC | 599 | 14",
        "28000 | CW | 2026-11-29 | 2359 | W1AW | 599 | 05 | VP2E/DL1ABC | 599 | 08"},
       "logbook: left out of 14 contacts read: 2 outside the window, 3 not of the CW group, 1 on "
       "a band CQ-WW-CW does not use, 1 without a CQ zone received\n"
       "logbook: `logbook prefixes apply` gives the contacts without a zone the one of their "
       "call's entity\n"
       "logbook: 2 reports the log holds blank were written as 599\n"
       "logbook: wrote 7 contacts of CQ-WW-CW to cq.log, 2 of them dupes (a call worked again on "
       "the same band, kept for the contest's checker)\n"},
      {"cq-ww-ssb",
       {"14000 | PH | 2026-11-28 | 0300 | W1AW | 59 | 05 | G4ABC | 57 | 14",
        "28000 | FM | 2026-11-28 | 0700 | W1AW | 59 | 05 | I5ABC | 59 | 15"},
       "logbook: left out of 14 contacts read: 2 outside the window, 10 not of the PHONE group, 0 "
       "on a band CQ-WW-SSB does not use, 0 without a CQ zone received\n"
       "logbook: 2 reports the log holds blank were written as 59\n"
       "logbook: wrote 2 contacts of CQ-WW-SSB to cq.log, 0 of them dupes (a call worked again on "
       "the same band, kept for the contest's checker)\n"},
  };
  TempDir dir;
  build_contest_log(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contest);
    // The command refuses a file that exists, so the log of the case before has to go. Removing a
    // file that is not there is no error, as in the first case.
    std::filesystem::remove(dir.file("cq.log"));
    const ProgramResult r = run_logbook(dir.path(), cabrillo_args("cq.log", c.contest));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    const std::vector<std::string> lines = lines_of(text_of(dir.file("cq.log")));
    // Makes sure that front() and back() exist and are two different lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "START-OF-LOG: 3.0");
    EXPECT_EQ(lines.back(), "END-OF-LOG:");
    std::vector<std::string> qsos;
    for (const std::string& line : lines) {
      if (!line.starts_with("QSO:")) continue;
      qsos.push_back(by_columns(line));
      // The columns and the blanks must give the same ten fields, or a reader of one kind would
      // misread the line.
      EXPECT_EQ(by_blanks(line), qsos.back()) << line;
    }
    // Compares the vectors whole, so the order of the contacts counts as well as their text.
    EXPECT_EQ(qsos, c.qsos);
    // These lines may stand anywhere in the log here; the test of the header fixes their order.
    for (const char* tag : {"CONTEST: ", "CALLSIGN: W1AW", "CATEGORY-MODE: ", "CREATED-BY: "}) {
      EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.starts_with(tag); }),
                lines.end())
          << tag;
    }
  }
}

// The options are given in another order than the header shows: power comes before band here, but
// CATEGORY-BAND, MODE, POWER is what must be written. CATEGORY-MODE is not given at all and
// follows from the contest. Categories and operators are put in upper case, while club, name,
// email and soapbox stay as typed.
TEST(Cabrillo, TheHeaderHoldsTheEntrantsCategoriesAndWords) {
  TempDir dir;
  build_contest_log(dir.path());
  // With "-" as the file the log goes to standard output, so r.out is the log and the messages
  // stay in r.err.
  std::vector<std::string> args = cabrillo_args("-", "CQ-WW-CW");
  for (const char* option :
       {"--category-operator", "single-op", "--category-power", "low", "--category-band", "20m",
        "--club", "Example Contest Club", "--name", "Ann Smith", "--email", "ann@example.org",
        "--operators", "w1aw k1abc", "--soapbox", "Fun!", "--soapbox", "73"}) {
    args.push_back(option);
  }
  const ProgramResult r = run_logbook(dir.path(), args);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // The comparisons below take iterators up to begin() + 15: 2 opening lines, 12 of the header and
  // the first QSO line. A shorter log must stop the test here.
  ASSERT_GE(lines.size(), 15u) << r.out;
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 2),
      (std::vector<std::string>{"START-OF-LOG: 3.0", "CREATED-BY: logbook " LOGBOOK_VERSION}));
  // The last of the 13 lines is a whole QSO line with its blanks, which pins both the exact
  // columns and the fact that the contacts follow the header at once.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 15),
            (std::vector<std::string>{
                "CONTEST: CQ-WW-CW", "CALLSIGN: W1AW", "CATEGORY-OPERATOR: SINGLE-OP",
                "CATEGORY-BAND: 20M", "CATEGORY-MODE: CW", "CATEGORY-POWER: LOW",
                "CLUB: Example Contest Club", "NAME: Ann Smith", "EMAIL: ann@example.org",
                "OPERATORS: W1AW K1ABC", "SOAPBOX: Fun!", "SOAPBOX: 73",
                "QSO: 14000 CW 2026-11-28 0005 W1AW          599 05     DL1ABC        579 14"}));
  // Only the end is compared, where the message names standard output in place of a file.
  EXPECT_TRUE(
      r.err.ends_with("to standard output, 2 of them dupes (a call worked again on the "
                      "same band, kept for the contest's checker)\n"))
      << r.err;
}

// Status 2 stands for a value that is refused, status 1 for good values that no contact fits, as
// with the window in 2027.
TEST(Cabrillo, BadValuesAreRefusedAndNothingIsWritten) {
  struct Case {
    // A flat list of option and value in turn, with at least one pair.
    std::vector<std::string> change;  // options replaced or added
    int exit_status;
    // Empty where the test asks for no exact text but for a single line that starts with "logbook:
    // ".
    std::string err;
  };
  // The name with a line break would put a line of its own into the header, one that starts like a
  // contact. Zone 41 is the first above the range 1 to 40, and 24:00 is refused rather than taken
  // as the next midnight.
  const Case cases[] = {
      {{"--contest", "CQ-WW-RTTY"},
       2,
       "logbook: CQ-WW-RTTY exchanges a state or province (of stations in the USA and Canada), "
       "which the log does not hold; it cannot be written\n"},
      {{"--contest", "ARRL-10"},
       2,
       "logbook: contest ARRL-10 is not one whose exchange the log holds; CQ-WW-CW and CQ-WW-SSB "
       "are\n"},
      {{"--category-power", "medium"},
       2,
       "logbook: CATEGORY-POWER MEDIUM is none of HIGH, LOW, QRP\n"},
      {{"--category-mode", "ssb"},
       2,
       "logbook: CQ-WW-CW is a CW contest: CATEGORY-MODE SSB is not its\n"},
      {{"--my-zone", "41"}, 2, "logbook: zone 41 is none of the CQ zones 1 to 40\n"},
      {{"--call", "12345"}, 2, ""},
      {{"--from", "2026-11-28 24:00"}, 2, ""},
      {{"--from", "2026-11-30"},
       2,
       "logbook: --from 2026-11-30 comes after --to 2026-11-29 23:59; no contact lies between\n"},
      {{"--name", "Ann\nQSO: 14000"}, 2, ""},
      {{"--from", "2027-01-01", "--to", "2027-01-02"},
       1,
       "logbook: left out of 14 contacts read: 14 outside the window, 0 not of the CW group, 0 on "
       "a band CQ-WW-CW does not use, 0 without a CQ zone received\n"
       "logbook: no contact of CQ-WW-CW lies between 2027-01-01 00:00:00 and 2027-01-02 "
       "23:59:59; nothing was written\n"},
  };
  TempDir dir;
  build_contest_log(dir.path());
  // One picture of the folder serves all cases, since none of them may change it; a file left by
  // one would show up in the next ones too.
  const auto before = folder_bytes(dir.path());
  for (const Case& c : cases) {
    std::vector<std::string> args = cabrillo_args("cq.log", "CQ-WW-CW");
    // Takes the pairs in turn. For --from 2027-01-01 and --to 2027-01-02 both options are in args
    // already and get new values in place; --category-power is not, so it is added at the end with
    // its value.
    for (std::size_t i = 0; i + 1 < c.change.size(); i += 2) {
      const auto at = std::find(args.begin(), args.end(), c.change[i]);
      if (at == args.end()) {
        args.push_back(c.change[i]);
        args.push_back(c.change[i + 1]);
      } else {
        *(at + 1) = c.change[i + 1];
      }
    }
    SCOPED_TRACE(c.change[0] + " " + c.change[1]);
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      // One line in all: the line break in the name must not carry over into the message.
      EXPECT_TRUE(r.err.starts_with("logbook: ") && lines_of(r.err).size() == 1) << r.err;
    }
    EXPECT_EQ(folder_bytes(dir.path()), before);
  }
}

// Two ways to fail are tried: the name is taken, and the disk refuses the bytes halfway through.
TEST(Cabrillo, AFileIsNeverWrittenOverAndAppearsWholeOrNotAtAll) {
  TempDir dir;
  build_contest_log(dir.path());
  write_file(dir.file("cq.log"), {'o', 'l', 'd', '\n'});
  const ProgramResult again = run_logbook(dir.path(), cabrillo_args("cq.log", "CQ-WW-CW"));
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err,
            "logbook: cannot write cq.log: File exists (a Cabrillo log never writes over a "
            "file)\n");
  EXPECT_EQ(text_of(dir.file("cq.log")), "old\n");
  // A log of about 1 kB under a file-size limit of 512 bytes.
  std::string shell = "ulimit -f 1 && exec \"$LOGBOOK\"";
  // Each argument is quoted because "2026-11-29 23:59" holds a blank. None of them holds a single
  // quote, which would end the quoting early.
  for (const std::string& arg : cabrillo_args("big.log", "CQ-WW-CW")) shell += " '" + arg + "'";
  ProgramRun run;
  run.path = "/bin/sh";
  run.dir = dir.path();
  run.args = {"-c", shell};
  // The path goes in by the environment, so the shell text need not quote it.
  run.env = {{"LOGBOOK", LOGBOOK_TOOL_PATH}};
  const ProgramResult limited = run_program(run);
  EXPECT_EQ(limited.exit_status, 1);
  EXPECT_TRUE(limited.err.ends_with("logbook: cannot write big.log: File too large\n"))
      << limited.err;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder_bytes(dir.path())) names.push_back(name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "big.log"), 0);
  // Besides big.log itself, no file ending in .part may be left behind by the failed write.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.ends_with(".part"); }),
            0);
}

// The first log is written before the owner starts. The second has its own name, since both go to
// the same folder and an existing file is refused.
TEST(Cabrillo, ThroughAnOwnerTheLogIsTheOneWrittenAlone) {
  TempDir dir;
  build_contest_log(dir.path());
  const ProgramResult alone = run_logbook(dir.path(), cabrillo_args("alone.log", "CQ-WW-CW"));
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  ServeRun serve_run;
  serve_run.path = LOGBOOK_TOOL_PATH;
  serve_run.dir = dir.path();
  serve_run.args = {"serve", "--udp", "off"};
  ServeProcess serve(serve_run);
  // The second run may start only when the owner is up, or it would not go through it.
  ASSERT_TRUE(serve.listening()) << serve.err();
  const ProgramResult served = run_logbook(dir.path(), cabrillo_args("served.log", "CQ-WW-CW"));
  EXPECT_EQ(served.exit_status, 0) << served.err;
  EXPECT_EQ(text_of(dir.file("served.log")), text_of(dir.file("alone.log")));
  // The messages differ in the name of the file, so they are compared up to it. That covers the
  // contacts left out, the blank reports and the number written.
  EXPECT_EQ(served.err.substr(0, served.err.find("served.log")),
            alone.err.substr(0, alone.err.find("alone.log")));
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
}

}  // namespace
}  // namespace logbook::testing
