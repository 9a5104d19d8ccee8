// The same QSO on every route of the real program: import sets it aside in
// NAME.duplicates.adi and moves another QSO off a taken date, time and call (noted in
// NAME.changed.adi), add refuses both (the second with the free second to give), two
// programs' exports of one log add nothing the second time, a log built through every
// route exports and imports back byte for byte, and for the real files of the tests
// every record read is accounted for in exactly one place.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/terminal_screen.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Feeds pairs and sets of contacts to the real program by import, add, edit and the logging
// screen, in logs built in temporary folders, and compares what is printed, listed, stored and
// written to side files. Given describes one contact; adif_line turns it into an import record and
// add_args into a command line, so both routes receive the same data. The later tests build on the
// rule that the first one sets out pair by pair. kSource is the tests folder, two levels above
// this source file, from which the last test finds its input files.
const std::filesystem::path kSource = std::filesystem::path(__FILE__).parent_path().parent_path();

// Turns the bytes into a string so that searches and ends_with work on them; nothing is converted,
// so line ends compare as they are in the file.
std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and is
// complete before the program is started on it. Binary mode keeps line ends as given.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The contacts of a log in the list's CSV form, heading left out.
std::vector<std::string> listed(const std::string& dir) {
  std::vector<std::string> lines = lines_of(run_logbook(dir, {"list", "--format", "csv"}).out);
  // Erasing from an empty vector is undefined, so a run that printed nothing yields an empty list
  // instead.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// The search goes on one character after each hit, so overlapping occurrences would count too; the
// parts searched for here cannot overlap themselves.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// A contact of DL1ABC as a file gives it and as `add` is told it.
struct Given {
  const char* date;  // YYYYMMDD
  // The length decides the form: add_args writes seconds only for six digits.
  const char* time;  // HHMM or HHMMSS
  const char* band;  // "" for none
  const char* mode;  // "" for none
  // The default lets most rows of the tables leave the submode out.
  const char* submode = "";
};

// Writes one ADIF field with its length in bytes and a space after it: MODE with CW becomes
// "<MODE:2>CW ". An empty value gives no field at all, which is how a contact without a band is
// made.
std::string field(const char* name, const std::string& value) {
  return value.empty()
             ? ""
             : "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// The record as the side files write it back.
std::string adif_line(const Given& g) {
  // The order of the fields and the spaces between them matter, because the side files are
  // compared with this text character for character. The first record of the table becomes
  // "<CALL:6>DL1ABC <QSO_DATE:8>20261201 <TIME_ON:4>1200 <BAND:3>20m <MODE:2>CW <EOR>".
  return field("CALL", "DL1ABC") + field("QSO_DATE", g.date) + field("TIME_ON", g.time) +
         field("BAND", g.band) + field("MODE", g.mode) + field("SUBMODE", g.submode) + "<EOR>\n";
}

// Cuts the ADIF forms by position into those of the command line: 20261201 becomes 2026-12-01,
// 1200 becomes 12:00 and 120015 becomes 12:00:15. The date must therefore have eight digits and
// the time four or six.
std::vector<std::string> add_args(const Given& g) {
  const std::string date = g.date;
  const std::string time = g.time;
  std::vector<std::string> args = {
      "add",
      "DL1ABC",
      "--date",
      date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6),
      "--time",
      time.substr(0, 2) + ":" + time.substr(2, 2) + (time.size() == 6 ? ":" + time.substr(4) : "")};
  for (const auto& [option, value] : {std::pair{"--band", g.band}, std::pair{"--mode", g.mode},
                                      std::pair{"--submode", g.submode}}) {
    // An empty band, mode or submode leaves its option out altogether, as field() leaves out the
    // ADIF field.
    if (*value != '\0') {
      args.emplace_back(option);
      args.emplace_back(value);
    }
  }
  return args;
}

// What becomes of the second contact of a pair. two_qsos: both routes store it as given. moved:
// import stores it at a free second, add refuses it and names that second. duplicate: import sets
// it aside and add refuses it.
enum class Outcome { two_qsos, moved, duplicate };

// Sends each pair through two fresh logs, once as a single import file and once as two `add`
// commands, so that a difference in judgement between the routes shows.
TEST(SameQso, ImportAndAddJudgeEachPairByOneRule) {
  struct Case {
    const char* name;
    Given first;
    Given second;
    Outcome outcome;
    // moved: the note in NAME.changed.adi; duplicate: the stored contact named.
    const char* note;
    // What `add` says of the second after the first (moved and duplicate).
    const char* add_err;
    // moved: the free second is on the next day.
    bool next_day = false;
  };
  // The rows mark the edges of the rule. A pair is one QSO when call, band and mode agree, the
  // times share a minute and one of them is given to the minute: 1200 and 120015 match in either
  // order, 120010 and 120040 do not, nor do 2359 and 000015 across midnight. A band missing on
  // both sides agrees, on one side only it does not. A pair that differs in band or mode but has
  // the same date, time and call needs a new second for the later one.
  const Case cases[] = {
      {"the same minute on another band",
       {"20261201", "1200", "20m", "CW"},
       {"20261201", "1200", "40m", "CW"},
       Outcome::moved,
       "TIME_ON moved: a contact with the same date, time and call is stored on 20m CW; this "
       "one is stored at 2026-12-01 12:00:01",
       "logbook: DL1ABC 2026-12-01 12:00:00 20m CW is in the log, another QSO; give this one "
       "the next free second: --time 12:00:01\n"},
      {"the same minute in another mode",
       {"20261201", "1200", "20m", "CW"},
       {"20261201", "1200", "20m", "SSB"},
       Outcome::moved,
       "TIME_ON moved: a contact with the same date, time and call is stored on 20m CW; this "
       "one is stored at 2026-12-01 12:00:01",
       "logbook: DL1ABC 2026-12-01 12:00:00 20m CW is in the log, another QSO; give this one "
       "the next free second: --time 12:00:01\n"},
      {"the last second of a day taken",
       {"20261201", "235959", "20m", "CW"},
       {"20261201", "235959", "40m", "CW"},
       Outcome::moved,
       "TIME_ON moved: a contact with the same date, time and call is stored on 20m CW; this "
       "one is stored at 2026-12-02 00:00:00",
       "logbook: DL1ABC 2026-12-01 23:59:59 20m CW is in the log, another QSO; give this one "
       "the next free second: --date 2026-12-02 --time 00:00:00\n",
       true},
      {"1200 and 120015",
       {"20261201", "1200", "20m", "CW"},
       {"20261201", "120015", "20m", "CW"},
       Outcome::duplicate,
       "DL1ABC 2026-12-01 12:00:00 20m CW",
       "logbook: the same QSO as DL1ABC 2026-12-01 12:00:00 20m CW is in the log\n"},
      {"120015 and then 1200",
       {"20261201", "120015", "20m", "CW"},
       {"20261201", "1200", "20m", "CW"},
       Outcome::duplicate,
       "DL1ABC 2026-12-01 12:00:15 20m CW",
       "logbook: the same QSO as DL1ABC 2026-12-01 12:00:15 20m CW is in the log\n"},
      {"USB is SSB",
       {"20261201", "1200", "20m", "SSB", "USB"},
       {"20261201", "120015", "20m", "SSB"},
       Outcome::duplicate,
       "DL1ABC 2026-12-01 12:00:00 20m USB",
       "logbook: the same QSO as DL1ABC 2026-12-01 12:00:00 20m USB is in the log\n"},
      {"no band on either side",
       {"20261201", "1200", "", "CW"},
       {"20261201", "120015", "", "CW"},
       Outcome::duplicate,
       "DL1ABC 2026-12-01 12:00:00 CW",
       "logbook: the same QSO as DL1ABC 2026-12-01 12:00:00 CW is in the log\n"},
      {"no band on one side",
       {"20261201", "1200", "", "CW"},
       {"20261201", "120015", "20m", "CW"},
       Outcome::two_qsos,
       "",
       ""},
      {"120010 and 120040",
       {"20261201", "120010", "20m", "CW"},
       {"20261201", "120040", "20m", "CW"},
       Outcome::two_qsos,
       "",
       ""},
      {"a pair across midnight",
       {"20261201", "2359", "20m", "CW"},
       {"20261202", "000015", "20m", "CW"},
       Outcome::two_qsos,
       "",
       ""},
      {"the same time a day later",
       {"20261201", "0000", "20m", "CW"},
       {"20261202", "000015", "20m", "CW"},
       Outcome::two_qsos,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    build_log(dir.path());
    const std::string second = adif_line(c.second);
    // Both records go in one file, so the second is judged against a contact stored earlier in the
    // same run.
    write_text(dir.file("in.adi"), adif_line(c.first) + second);
    const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> summary = lines_of(r.out);
    // The lines at index 1 and 2 are read below, so a shorter summary has to stop the test here.
    ASSERT_GE(summary.size(), 3u) << r.out;
    switch (c.outcome) {
      case Outcome::two_qsos:
        EXPECT_EQ(summary[1], "Stored: 2");
        EXPECT_EQ(summary[2], "Duplicates: 0");
        // Five lines is the summary without any side file; a line naming one would make it longer.
        EXPECT_EQ(lines_of(r.out).size(), 5u) << "no side file: " << r.out;
        break;
      case Outcome::moved:
        // When the free second falls after midnight two fields change: 235959 on 1 December
        // becomes 00:00:00 on 2 December, and QSO_DATE is counted ahead of TIME_ON.
        EXPECT_EQ(summary[1], std::string("Stored: 2 (1 of them with a change: ") +
                                  (c.next_day ? "QSO_DATE 1, " : "") + "TIME_ON 1)");
        EXPECT_EQ(summary[2], "Duplicates: 0");
        // Only what follows the file's header is compared, so the record and its notes must be all
        // the file holds. The record keeps the time it was given; the new time stands in the note
        // alone.
        EXPECT_TRUE(text_of(dir.file("in.changed.adi"))
                        .ends_with(std::string("<EOH>\n") +
                                   (c.next_day ? "Changed: QSO_DATE moved on to 2026-12-02 with "
                                                 "TIME_ON\n"
                                               : "") +
                                   "Changed: " + c.note + "\n" + second))
            << text_of(dir.file("in.changed.adi"));
        break;
      case Outcome::duplicate:
        EXPECT_EQ(summary[1], "Stored: 1");
        EXPECT_EQ(summary[2], "Duplicates: 1");
        // The program is given the bare name in.adi but must report the side file with its full
        // path.
        EXPECT_EQ(summary.back(), "Duplicate records: " + dir.file("in.duplicates.adi"));
        EXPECT_TRUE(text_of(dir.file("in.duplicates.adi"))
                        .ends_with("<EOH>\nDuplicate: the same QSO as " + std::string(c.note) +
                                   "\n" + second))
            << text_of(dir.file("in.duplicates.adi"));
        break;
    }
    EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);

    // The second route starts from an empty log of its own, since the pair is already in the first
    // one.
    TempDir by_hand;
    build_log(by_hand.path());
    ASSERT_EQ(run_logbook(by_hand.path(), add_args(c.first)).exit_status, 0);
    const auto before = folder_bytes(by_hand.path());
    const ProgramResult added = run_logbook(by_hand.path(), add_args(c.second));
    if (c.outcome == Outcome::two_qsos) {
      EXPECT_EQ(added.exit_status, 0) << added.err;
      // Equal listings mean that add and import stored the same two contacts with the same values.
      EXPECT_EQ(listed(by_hand.path()), listed(dir.path()));
    } else {
      EXPECT_EQ(added.exit_status, 1);
      EXPECT_EQ(added.err, c.add_err);
      // A refused add must leave the log's files untouched, not merely the list of contacts.
      EXPECT_EQ(folder_bytes(by_hand.path()), before);
    }
  }
}

// Three contacts of one call end up at 12:00:00 on 20m, 12:00:01 on 40m and 12:00:02 on 15m. The
// edits that follow all start from the last one.
TEST(SameQso, TheFreeSecondAddGivesIsTakenAndEditNeverMeetsTheContactItChanges) {
  TempDir dir;
  build_log(dir.path());
  ASSERT_EQ(run_logbook(dir.path(), add_args({"20261201", "1200", "20m", "CW"})).exit_status, 0);
  ASSERT_EQ(run_logbook(dir.path(), add_args({"20261201", "120001", "40m", "CW"})).exit_status, 0);
  // 12:00:00 and 12:00:01 are both taken, so the search for a free second has to go past the first
  // step and offer 12:00:02.
  const ProgramResult third = run_logbook(dir.path(), add_args({"20261201", "1200", "15m", "CW"}));
  ASSERT_EQ(third.exit_status, 1);
  EXPECT_TRUE(third.err.ends_with("--time 12:00:02\n")) << third.err;
  ASSERT_EQ(run_logbook(dir.path(), add_args({"20261201", "120002", "15m", "CW"})).exit_status, 0)
      << "the second given is free";

  const std::vector<std::string> edit = {"edit",       "DL1ABC", "--date",
                                         "2026-12-01", "--time", "12:00:02"};
  // Runs edit on the 12:00:02 contact with further options; the base command is copied, so calls
  // do not build on one another.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = edit;
    args.insert(args.end(), more.begin(), more.end());
    return run_logbook(dir.path(), args);
  };
  // Only the comment changes, so date, time, call, band and mode still equal those of the stored
  // contact. It must not be refused as a duplicate of itself.
  const ProgramResult itself = with({"--comment", "tnx"});
  EXPECT_EQ(itself.exit_status, 0) << itself.err;
  // Taken after the accepted edit, which does change the files, and before the two that must not.
  const auto before = folder_bytes(dir.path());
  // Two times with seconds, such as 120010 and 120040, are otherwise two QSOs. Here 12:00:01
  // directly follows a taken 12:00:00, as a time moved by import would, so it is compared by the
  // minute and 12:00:02 on 40m matches it.
  const ProgramResult onto = with({"--band", "40m"});
  EXPECT_EQ(onto.exit_status, 1);
  EXPECT_EQ(onto.err, "logbook: the same QSO as DL1ABC 2026-12-01 12:00:01 40m CW is in the log\n")
      << "12:00:01 counts as given to the minute: 12:00:00 holds DL1ABC";
  // 12:00:00 is held by the 20m contact and 12:00:01 by the 40m one. 12:00:02 is held by the
  // contact being edited, which would give it up, so it counts as free. The advice names
  // `--new-time`, the option of edit, where add would name `--time`.
  const ProgramResult moved = with({"--new-time", "12:00:00", "--band", "10m"});
  EXPECT_EQ(moved.exit_status, 1);
  EXPECT_EQ(moved.err,
            "logbook: DL1ABC 2026-12-01 12:00:00 20m CW is in the log, another QSO; give this "
            "one the next free second: --new-time 12:00:02\n")
      << "the contact's own second is free to it";
  EXPECT_EQ(folder_bytes(dir.path()), before);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(SameQso, TwoProgramsExportsOfOneLogImportedOneAfterTheOtherAddNothingTheSecondTime) {
  // One program writes times to the minute, upper-case bands and USB as SSB's submode;
  // the other gives seconds and the mode alone. The log holds two contacts of one call
  // in one minute, on two bands.
  const std::string to_the_minute =
      "<CALL:6>DL1ABC<QSO_DATE:8>20261201<TIME_ON:4>1200<BAND:3>20M<MODE:3>SSB<SUBMODE:3>USB<EOR>\n"
      "<CALL:6>DL1ABC<QSO_DATE:8>20261201<TIME_ON:4>1200<BAND:3>40M<MODE:3>SSB<SUBMODE:3>LSB<EOR>\n"
      "<CALL:5>G4XYZ<QSO_DATE:8>20261201<TIME_ON:4>2359<BAND:3>80M<MODE:2>CW<EOR>\n"
      "<CALL:5>K1ABC<QSO_DATE:8>20261202<TIME_ON:4>0000<BAND:3>80M<MODE:3>FT8<EOR>\n";
  // The same four contacts as above in the same order, each time within the minute given there:
  // 120048 belongs to 1200 and 235931 to 2359.
  const std::string with_seconds =
      "<CALL:6>DL1ABC<QSO_DATE:8>20261201<TIME_ON:6>120015<BAND:3>20m<MODE:3>SSB<EOR>\n"
      "<CALL:6>DL1ABC<QSO_DATE:8>20261201<TIME_ON:6>120048<BAND:3>40m<MODE:3>SSB<EOR>\n"
      "<CALL:5>G4XYZ<QSO_DATE:8>20261201<TIME_ON:6>235931<BAND:3>80m<MODE:2>CW<EOR>\n"
      "<CALL:5>K1ABC<QSO_DATE:8>20261202<TIME_ON:6>000012<BAND:3>80m<MODE:3>FT8<EOR>\n";
  // Whichever file comes first supplies the stored times, so both orders are needed to show that
  // the comparison works from either side.
  for (const bool minute_first : {true, false}) {
    SCOPED_TRACE(minute_first ? "to the minute first" : "with seconds first");
    TempDir dir;
    build_log(dir.path());
    write_text(dir.file("one.adi"), minute_first ? to_the_minute : with_seconds);
    write_text(dir.file("two.adi"), minute_first ? with_seconds : to_the_minute);
    const ProgramResult first = run_logbook(dir.path(), {"import", "one.adi"});
    // The figure is matched without a line end. In the file to the minute the first two contacts
    // share date, time and call, so one is moved and the line goes on with the count of changes;
    // the file with seconds has no such clash.
    EXPECT_NE(first.out.find("\nStored: 4"), std::string::npos) << first.out;
    const auto before = read_file(dir.file("LOGBOOK.dat"));
    const ProgramResult second = run_logbook(dir.path(), {"import", "two.adi"});
    EXPECT_EQ(second.exit_status, 0) << second.err;
    // With the minute file first, the 40m contact is stored at 12:00:01 and must still match
    // 120048 of the other file. A duplicate count of four shows that the moved time does not hide
    // it.
    EXPECT_NE(second.out.find("\nStored: 0\nDuplicates: 4\n"), std::string::npos) << second.out;
    EXPECT_EQ(read_file(dir.file("LOGBOOK.dat")), before);
    EXPECT_EQ(count_of(text_of(dir.file("two.duplicates.adi")), "\nDuplicate: the same QSO as "),
              4u);
  }
}

// The log gets contacts from add, import, edit and the logging screen before it is exported, so
// that values shaped by any of these routes have to survive the way out and back.
TEST(SameQso, ALogBuiltThroughEveryRouteExportsAndImportsBackByteForByte) {
  TempDir dir;
  build_log(dir.path());
  // The first contact takes the key 12:00:00 that an imported one will clash with, the second is
  // the 40m contact an imported one will repeat, and the third has neither band nor mode and is
  // edited later.
  for (const Given& g :
       {Given{"20261201", "1200", "20m", "CW"}, Given{"20261201", "120030", "40m", "CW"},
        Given{"20261201", "2359", "", ""}}) {
    ASSERT_EQ(run_logbook(dir.path(), add_args(g)).exit_status, 0);
  }
  // Imported: another QSO on a taken key (moved), the same QSO as an added one
  // (set aside), and one new contact.
  write_text(dir.file("in.adi"), adif_line({"20261201", "1200", "15m", "CW"}) +
                                     adif_line({"20261201", "1200", "40m", "CW"}) +
                                     adif_line({"20261202", "0000", "20m", "SSB", "USB"}));
  const ProgramResult imported = run_logbook(dir.path(), {"import", "in.adi"});
  // The 15m contact moves to 12:00:01, the 40m one given as 1200 falls in the minute of 12:00:30
  // and is set aside, and the one of 2 December is stored as it is.
  ASSERT_NE(imported.out.find("Stored: 2 (1 of them with a change: TIME_ON 1)\nDuplicates: 1\n"),
            std::string::npos)
      << imported.out;
  // Changes the key and a field of a stored contact in one step, from 23:59:00 without a band to
  // 23:59:59 on 2m.
  ASSERT_EQ(run_logbook(dir.path(), {"edit", "DL1ABC", "--date", "2026-12-01", "--time", "23:59",
                                     "--band", "2m", "--new-time", "23:59:59"})
                .exit_status,
            0);
  {
    TerminalRun run;
    run.path = LOGBOOK_TOOL_PATH;
    run.dir = dir.path();
    TerminalScreen screen(run);
    ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
    // Two Shift-Tabs go back from the call to the date, and Home puts the cursor at the start of
    // the date and of the time so that the typing replaces the clock's values. Four Tabs after the
    // call reach the band, where 40 is stored as 40m, and Enter stores the contact.
    screen.type("\033[Z\033[Z\033[H261202\t\033[H00:00:01\tdl1abc\t\t\t\t40\tcw\r");
    ASSERT_TRUE(screen.wait_for("Added 2026-12-02 00:00:01 DL1ABC", 24)) << screen.text();
    // The form was cleared when the contact was stored, so Esc leaves without a question. The
    // program has to end before the log is listed and exported.
    screen.type("\033");
    ASSERT_EQ(screen.wait_exit(), 0) << screen.text();
  }
  // Six contacts remain: two from add (12:00:00 and 12:00:30), two from import (12:00:01 and
  // 00:00:00), the edited one at 23:59:59 and the one typed on the screen.
  EXPECT_EQ(
      listed(dir.path()),
      (std::vector<std::string>{
          "2026-12-01,12:00:00,DL1ABC,20m,CW,,,,,,,,", "2026-12-01,12:00:01,DL1ABC,15m,CW,,,,,,,,",
          "2026-12-01,12:00:30,DL1ABC,40m,CW,,,,,,,,", "2026-12-01,23:59:59,DL1ABC,2m,,,,,,,,,",
          "2026-12-02,00:00:00,DL1ABC,20m,USB,,,,,,,,",
          "2026-12-02,00:00:01,DL1ABC,40m,CW,,,,,,,,"}));

  ASSERT_EQ(run_logbook(dir.path(), {"export", "all.adi"}).exit_status, 0);
  TempDir other;
  build_log(other.path());
  const ProgramResult back = run_logbook(other.path(), {"import", dir.file("all.adi")});
  // The line end right after the 6 rules out a count of changes, so no time was moved on the way
  // in even though three of the contacts lie within one minute.
  EXPECT_NE(back.out.find("\nStored: 6\nDuplicates: 0\nRejected: 0\n"), std::string::npos)
      << back.out;
  // Records are compared sorted, so the order in which the two logs came to store them plays no
  // part.
  EXPECT_EQ(sorted_records(other.file("LOGBOOK.dat")), sorted_records(dir.file("LOGBOOK.dat")));
  const ProgramResult again = run_logbook(other.path(), {"import", dir.file("all.adi")});
  EXPECT_NE(again.out.find("\nStored: 0\nDuplicates: 6\n"), std::string::npos)
      << "each contact is the same QSO as itself: " << again.out;
}

// The figures of an import's summary.
struct Summary {
  // A figure whose line is missing stays at -1, which spoils the sum checked later: if none is
  // found, -1 is compared with -3.
  long read = -1, stored = -1, duplicates = -1, rejected = -1;
};

// Tries the four patterns on every line; sscanf leaves a figure alone when the text before the
// number does not match. "Stored: 2 (1 of them" gives 2, and "Duplicate records:" is not mistaken
// for "Duplicates:".
Summary summary_of(const std::string& out) {
  Summary s;
  for (const std::string& line : lines_of(out)) {
    std::sscanf(line.c_str(), "Read: %ld", &s.read);
    std::sscanf(line.c_str(), "Stored: %ld", &s.stored);
    std::sscanf(line.c_str(), "Duplicates: %ld", &s.duplicates);
    std::sscanf(line.c_str(), "Rejected: %ld", &s.rejected);
  }
  return s;
}

// Works without figures of its own for the files: it checks that the counts of the summary agree
// with each other, with the side files and with the list, so the files can grow without changing
// the test.
TEST(SameQso, EveryRecordOfTheRealFilesIsStoredRejectedOrADuplicateAndInItsSideFile) {
  for (const std::filesystem::path& file :
       {kSource / "fixtures" / "import_cases.adi",
        kSource.parent_path() / "examples" / "sample-log.adi"}) {
    SCOPED_TRACE(file.filename().string());
    TempDir dir;
    build_log(dir.path());
    std::filesystem::copy_file(file, dir.file("in.adi"));
    // Summed over both passes and compared with the length of the list at the end.
    long stored = 0;
    // The second pass reads the same file into the log filled by the first, so a record that was
    // stored before must now count as a duplicate.
    for (const bool again : {false, true}) {
      const ProgramResult r = run_logbook(dir.path(), {"import", "in.adi"});
      ASSERT_EQ(r.exit_status, 0) << r.err;
      const Summary s = summary_of(r.out);
      EXPECT_EQ(s.read, s.stored + s.rejected + s.duplicates) << r.out;
      for (const auto& [named, note, count] :
           {std::tuple{"Rejected records: ", "Rejected: ", s.rejected},
            std::tuple{"Duplicate records: ", "Duplicate: ", s.duplicates}}) {
        const std::size_t at = r.out.find(std::string("\n") + named);
        // The line naming a side file must be there exactly when its count is not zero.
        ASSERT_EQ(at == std::string::npos, count == 0) << r.out;
        if (count == 0) continue;
        // Skips the line end matched in front and the label; the path runs from there to the end
        // of the line. Taking it from the output means that the test needs no rule for how side
        // files are named in a second pass.
        const std::size_t from = at + 1 + std::strlen(named);
        const std::string text = text_of(r.out.substr(from, r.out.find('\n', from) - from));
        // One <EOR> and one note for each counted record: none is missing, written twice or left
        // without its reason.
        EXPECT_EQ(static_cast<long>(count_of(text, "<EOR>")), count) << named;
        EXPECT_EQ(static_cast<long>(count_of(text, std::string("\n") + note)), count) << named;
      }
      stored += s.stored;
      if (again) {
        EXPECT_EQ(s.stored, 0) << "the second pass adds nothing: " << r.out;
      }
    }
    EXPECT_EQ(static_cast<long>(listed(dir.path()).size()), stored);
  }
}

}  // namespace
}  // namespace logbook::testing
