// `logbook confirm`: report records matched to a small log, each with the QSL state it
// leaves and the side file it goes to; a second run that changes nothing; a stop by
// SIGINT that leaves the log sound; Y, L and E through export and import.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/serve_process.h"
#include "tool/tool.h"

namespace logbook::testing {
namespace {

// Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of the
// statement, so the file is complete before a program is run on it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, in which the searches of the tests then find
// nothing.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// <NAME:LEN>value
std::string f(const std::string& name, const std::string& value) {
  // The length is worked out from the value, so f("CALL", "DL1ABC") gives <CALL:6>DL1ABC and the
  // two cannot disagree.
  return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// A contact of 2026-12-01 (or date) as ADIF, its QSL state qsl ("" for none).
std::string contact(const std::string& call, const std::string& time, const std::string& band,
                    const std::string& mode, const std::string& qsl,
                    const std::string& date = "20261201") {
  std::string r = f("CALL", call) + f("QSO_DATE", date) + f("TIME_ON", time) + f("BAND", band);
  // ADIF has FT4 as a submode of MFSK. All other modes used here stand in MODE as they are.
  if (mode == "FT4") {
    r += f("MODE", "MFSK") + f("SUBMODE", "FT4");
  } else {
    r += f("MODE", mode);
  }
  // An empty state leaves the field out altogether instead of writing it with length 0.
  if (!qsl.empty()) r += f("QSL_RCVD", qsl);
  return r + "<EOR>\n";
}

// "CALL DATE TIME" -> QSL state, of every contact of the log in dir.
std::map<std::string, std::string> qsl_states(const std::string& dir) {
  // Two contacts with the same call and start would fall together into one entry, so the logs
  // built here avoid that.
  std::map<std::string, std::string> states;
  const std::vector<std::string> rows = lines_of(run_logbook(dir, {"list", "--format", "csv"}).out);
  // Row 0 holds the names of the columns.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream row(rows[i]);
    // Splits at every comma and knows no quotes, which is enough as long as no value in these logs
    // holds a comma.
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    // getline gives no cell for an empty last column, so a row may come out short. Filling up to
    // 13 makes sure that cells[11] can be read.
    cells.resize(13);
    // The date, the time and the call are columns 0, 1 and 2, the QSL state is column 11; a key
    // reads "DL1ABC 2026-12-01 12:00:00".
    states[cells[2] + " " + cells[0] + " " + cells[1]] = cells[11];
  }
  return states;
}

// A LoTW report as LoTW writes it: a preamble, its header, one record per QSO with
// comments after values, and the closing record.
std::string lotw_report(const std::vector<std::string>& qsos) {
  // The text before <eoh> is no record and must not be counted as one. The time in
  // APP_LoTW_LASTQSL is the one that `confirm` gives back as the start of the next download.
  std::string text =
      "ARRL Logbook of the World Status Report\nGenerated at 2026-12-06 10:00:00\nfor K1ABC\n"
      "Query:\n    QSL ONLY: YES\n\n" +
      f("PROGRAMID", "LoTW") + "\n" + f("APP_LoTW_LASTQSL", "2026-12-05 10:00:00") + "\n" +
      f("APP_LoTW_NUMREC", std::to_string(qsos.size())) + "\n<eoh>\n";
  for (const std::string& q : qsos) text += "\n" + q;
  // The closing tag has no length and no <eor> after it. It must not be read as a further record:
  // nine QSOs have to give "Read: 9 records".
  return text + "\n<APP_LoTW_EOF>\n";
}

// One record of a LoTW report: call, date, start, upper-case band, mode (or its group).
std::string lotw_qso(const std::string& call, const std::string& date, const std::string& time,
                     const std::string& band, const std::string& mode, const std::string& group) {
  // The length in a tag ends its value, so the " // ..." after it lies outside and must be passed
  // over. An empty group leaves its field out. The state here is Y for every record; that the log
  // gets L comes from the report being one of LoTW.
  return f("APP_LoTW_OWNCALL", "K1ABC") + "\n" + f("STATION_CALLSIGN", "K1ABC") + "\n" +
         f("CALL", call) + "\n" + f("BAND", band) + "\n" + f("MODE", mode) +
         " // Mode as uploaded\n" + (group.empty() ? "" : f("APP_LoTW_MODEGROUP", group) + "\n") +
         f("QSO_DATE", date) + " // QSO Date\n" + f("TIME_ON", time) + " // QSO Start Time\n" +
         f("QSL_RCVD", "Y") + "\n" + f("QSLRDATE", "20261205") + "\n" +
         f("APP_LoTW_RXQSL", "2026-12-05 10:00:00") + " // QSL record inserted/modified\n<eor>\n";
}

// A log of fourteen contacts in folder, with a LoTW report (lotwreport.adi) and an eQSL
// download (eqsl.adi) of them beside it.
void build_confirm_folder(const TempDir& dir) {
  build_log(dir.path());
  // Each call stands for one rule of matching. DL6ABC, DL7ABC with its portable form, and DL8ABC
  // have two contacts close in time, so a match has to choose between them or give up.
  const std::string log =
      "log\n<EOH>\n" + contact("DL1ABC", "1200", "20m", "CW", "N") +
      contact("DL2ABC", "1200", "20m", "CW", "") + contact("DL3ABC", "1200", "20m", "CW", "") +
      contact("DL4ABC", "2350", "40m", "SSB", "R") + contact("DL5ABC", "1200", "20m", "FT4", "") +
      contact("DL6ABC", "1200", "20m", "FT8", "") + contact("DL6ABC", "1220", "20m", "FT8", "") +
      contact("DL7ABC", "1200", "20m", "CW", "") + contact("DL7ABC/P", "1205", "20m", "CW", "") +
      contact("DL8ABC", "1200", "20m", "FT8", "") + contact("DL8ABC", "1205", "20m", "SSB", "") +
      contact("OK1AB", "1200", "20m", "SSB", "") + contact("OK2AB", "1200", "20m", "SSB", "Y") +
      contact("OK3AB", "1200", "20m", "CW", "I");
  write_text(dir.file("log.adi"), log);
  const ProgramResult imported = run_logbook(dir.path(), {"import", "log.adi"});
  ASSERT_EQ(imported.exit_status, 0) << imported.out << imported.err;
  // DL6ABC at 12:10 is 10 minutes from both of its contacts, so neither is better. DL4ABC at 00:10
  // on the 2nd is 20 minutes from 23:50 on the 1st. DL8ABC comes with the group PHONE as its mode:
  // the FT8 contact at the very same minute is no phone contact, so the SSB one 5 minutes later is
  // meant.
  write_text(dir.file("lotwreport.adi"),
             lotw_report({
                 lotw_qso("DL1ABC", "20261201", "120000", "20M", "CW", "CW"),
                 lotw_qso("DL2ABC", "20261201", "122900", "20M", "CW", "CW"),
                 lotw_qso("DL3ABC", "20261201", "123100", "20M", "CW", "CW"),
                 lotw_qso("DL4ABC", "20261202", "0010", "40M", "SSB", "PHONE"),
                 lotw_qso("DL5ABC", "20261201", "120100", "20M", "MFSK", "DATA"),
                 lotw_qso("DL6ABC", "20261201", "121000", "20M", "FT8", "DATA"),
                 lotw_qso("DL7ABC/P", "20261201", "120000", "20M", "CW", "CW"),
                 lotw_qso("DL8ABC", "20261201", "120000", "20M", "PHONE", ""),
                 lotw_qso("OK3AB", "20261201", "120000", "20M", "CW", "CW"),
             }));
  // The records have no blanks between their fields. The one of OK2AB is 3 minutes off and says
  // USB where the log has SSB, and must still be matched.
  write_text(dir.file("eqsl.adi"),
             "eQSL inbox\n<EOH>\n" +
                 std::string("<CALL:5>OK1AB<QSO_DATE:8>20261201<TIME_ON:4>1200<BAND:3>20M"
                             "<MODE:3>SSB<EQSL_QSL_RCVD:1>Y<EOR>\n"
                             "<CALL:5>OK2AB<QSO_DATE:8>20261201<TIME_ON:4>1203<BAND:3>20m"
                             "<MODE:3>USB<EQSL_QSL_RCVD:1>Y<EOR>\n"));
}

// GoogleTest makes a new object for each test, so every test starts from a fresh folder and may
// change the log freely. If the import fails, the fatal failure inside SetUp keeps the test body
// from running.
class Confirm : public ::testing::Test {
 protected:
  void SetUp() override { build_confirm_folder(dir); }
  TempDir dir;
};

// Both reports go through one run, and each has its own block in the summary.
TEST_F(Confirm, EachReportRecordLeavesItsQslStateAndSideFile) {
  const ProgramResult lotw = run_logbook(dir.path(), {"confirm", "lotwreport.adi", "eqsl.adi"});
  EXPECT_EQ(lotw.exit_status, 0) << lotw.err;
  EXPECT_EQ(lotw.err, "");
  // The counts of a block add up to the records read: 6 + 0 + 1 + 1 + 1 = 9 and 1 + 1 = 2. The
  // lines on contacts marked I, on the next download and on side files are there for the LoTW
  // report alone.
  EXPECT_EQ(lotw.out,
            "Read: 9 records from lotwreport.adi\n"
            "Confirmed now: 6\n"
            "Confirmed already: 0\n"
            "Left as marked I: 1\n"
            "Unmatched: 1\n"
            "Ambiguous: 1\n"
            "Next LoTW download: qso_qslsince=2026-12-05 10:00:00\n"
            "Unmatched records: " +
                dir.file("lotwreport.unmatched.adi") +
                "\n"
                "Ambiguous records: " +
                dir.file("lotwreport.ambiguous.adi") +
                "\n"
                "Read: 2 records from eqsl.adi\n"
                "Confirmed now: 1\n"
                "Confirmed already: 1\n"
                "Unmatched: 0\n"
                "Ambiguous: 0\n");
  const std::map<std::string, std::string> expected = {
      {"DL1ABC 2026-12-01 12:00:00", "L"},  // the same start; N replaced
      {"DL2ABC 2026-12-01 12:00:00", "L"},  // 29 minutes off
      {"DL3ABC 2026-12-01 12:00:00", ""},   // 31 minutes off: unmatched
      {"DL4ABC 2026-12-01 23:50:00", "L"},  // across midnight; R replaced
      {"DL5ABC 2026-12-01 12:00:00", "L"},  // FT4 stored, MFSK reported
      {"DL6ABC 2026-12-01 12:00:00", ""},   // two equally good: ambiguous
      {"DL6ABC 2026-12-01 12:20:00", ""},
      {"DL7ABC 2026-12-01 12:00:00", ""},  // the portable form only
      {"DL7ABC/P 2026-12-01 12:05:00", "L"},
      {"DL8ABC 2026-12-01 12:00:00", ""},  // the group given as the mode
      {"DL8ABC 2026-12-01 12:05:00", "L"},
      {"DL8ABC 2026-12-01 12:00:00", ""},  // the group given as the mode
      {"DL8ABC 2026-12-01 12:05:00", "L"},
      {"OK1AB 2026-12-01 12:00:00", "E"},  // eQSL on an unconfirmed contact
      {"OK2AB 2026-12-01 12:00:00", "Y"},  // eQSL on a card: the card stays
      {"OK3AB 2026-12-01 12:00:00", "I"},  // LoTW on I: I stays
  };
  // Compares the whole map, so a contact that changed without cause, or one added from an
  // unmatched record, fails here too.
  EXPECT_EQ(qsl_states(dir.path()), expected);
  const std::string unmatched = read_text(dir.file("lotwreport.unmatched.adi"));
  // The reason comes before the record and names the time in the report, 12:31, not that of the
  // contact in the log. The names of the record's fields are written in upper case.
  EXPECT_NE(unmatched.find("Unmatched: no contact with DL3ABC on 20m of the CW group within 30 "
                           "minutes of 2026-12-01 12:31:00\n<APP_LOTW_OWNCALL:5>K1ABC "),
            std::string::npos)
      << unmatched;
  const std::string ambiguous = read_text(dir.file("lotwreport.ambiguous.adi"));
  // Both candidates are listed, so that the user can tell which one is meant.
  EXPECT_NE(ambiguous.find("Ambiguous: as good as each other: DL6ABC 2026-12-01 12:00:00 20m "
                           "FT8; DL6ABC 2026-12-01 12:20:00 20m FT8\n<APP_LOTW_OWNCALL:5>K1ABC "),
            std::string::npos)
      << ambiguous;
  // A report with nothing unmatched or ambiguous must not leave empty side files.
  EXPECT_FALSE(file_exists(dir.file("eqsl.unmatched.adi")));
  EXPECT_FALSE(file_exists(dir.file("eqsl.ambiguous.adi")));
}

TEST_F(Confirm, ASecondRunChangesNothingAndKeepsTheFirstSideFiles) {
  ASSERT_EQ(run_logbook(dir.path(), {"confirm", "lotwreport.adi"}).exit_status, 0);
  const std::map<std::string, std::string> first = qsl_states(dir.path());
  // Read before the second run, to show afterwards that the first file was left alone.
  const std::string unmatched = read_text(dir.file("lotwreport.unmatched.adi"));
  const ProgramResult again = run_logbook(dir.path(), {"confirm", "lotwreport.adi"});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  // The line breaks at both ends tie the text to whole lines, so that "already: 6" cannot match a
  // longer number.
  EXPECT_NE(again.out.find("\nConfirmed now: 0\nConfirmed already: 6\n"), std::string::npos)
      << again.out;
  EXPECT_EQ(qsl_states(dir.path()), first);
  EXPECT_EQ(read_text(dir.file("lotwreport.unmatched.adi")), unmatched);
  // The same records fail again and go to a new file with the next number in its name.
  EXPECT_EQ(read_text(dir.file("lotwreport.unmatched-2.adi")), unmatched);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

// Shows that the options decide over what the report says of itself, and that a stronger state,
// once set, stays.
TEST_F(Confirm, SourceAndWindowFromTheCommandLine) {
  // Taken as cards, a LoTW report's records give Y; a window of 31 minutes takes DL3ABC.
  const ProgramResult r =
      run_logbook(dir.path(), {"confirm", "--source", "card", "--window", "31", "lotwreport.adi"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::map<std::string, std::string> states = qsl_states(dir.path());
  EXPECT_EQ(states.at("DL1ABC 2026-12-01 12:00:00"), "Y");
  // The record is exactly 31 minutes from the contact, so the end of the window belongs to it.
  EXPECT_EQ(states.at("DL3ABC 2026-12-01 12:00:00"), "Y");
  // A card is not replaced by LoTW.
  ASSERT_EQ(run_logbook(dir.path(), {"confirm", "lotwreport.adi"}).exit_status, 0);
  EXPECT_EQ(qsl_states(dir.path()).at("DL1ABC 2026-12-01 12:00:00"), "Y");
  // A source that is not known and a call without a file are both errors of the command line, with
  // status 2 as opposed to 1.
  const ProgramResult bad = run_logbook(dir.path(), {"confirm", "--source", "fax", "eqsl.adi"});
  EXPECT_EQ(bad.exit_status, 2) << bad.err;
  EXPECT_EQ(run_logbook(dir.path(), {"confirm"}).exit_status, 2);
}

TEST_F(Confirm, YLAndEGoThroughExportAndImportAsTheyWere) {
  ASSERT_EQ(run_logbook(dir.path(), {"confirm", "lotwreport.adi", "eqsl.adi"}).exit_status, 0);
  // Taken before the export, as what the second log has to give back.
  const std::map<std::string, std::string> states = qsl_states(dir.path());
  const ProgramResult exported = run_logbook(dir.path(), {"export", "all.adi"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  const std::string adif = read_text(dir.file("all.adi"));
  // L and E are no values of QSL_RCVD in the file; each is written as a Y in the field of its own
  // service, and the import has to turn it back.
  EXPECT_NE(adif.find("<LOTW_QSL_RCVD:1>Y"), std::string::npos);
  EXPECT_NE(adif.find("<EQSL_QSL_RCVD:1>Y"), std::string::npos);
  TempDir other;
  build_log(other.path());
  // Runs in the other folder, so the file is given by its path.
  const ProgramResult imported = run_logbook(other.path(), {"import", dir.file("all.adi")});
  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_NE(imported.out.find("\nStored: 14\n"), std::string::npos) << imported.out;
  EXPECT_EQ(qsl_states(other.path()), states);
}

// Two folders are built alike and get the same report, one with an owner and one without; output,
// status and states must be the same.
TEST_F(Confirm, ThroughAnOwnerAsAlone) {
  const TempDir held;
  build_confirm_folder(held);
  ServeRun serve_run;
  serve_run.path = LOGBOOK_TOOL_PATH;
  serve_run.dir = held.path();
  serve_run.args = {"serve", "--udp", "off"};  // no port that another test's owner may hold
  ServeProcess serve(serve_run);
  // Without this the second run might find no owner yet and open the log itself.
  ASSERT_TRUE(serve.listening()) << serve.err();
  const ProgramResult alone = run_logbook(dir.path(), {"confirm", "lotwreport.adi"});
  const ProgramResult served = run_logbook(held.path(), {"confirm", "lotwreport.adi"});
  EXPECT_EQ(served.exit_status, alone.exit_status) << served.err;
  std::string expected = alone.out;
  // The output names the side files with their folder, so the one path is exchanged for the other
  // wherever it occurs. The loop ends because the new path does not contain the old one.
  for (std::size_t at; (at = expected.find(dir.path())) != std::string::npos;) {
    expected.replace(at, dir.path().size(), held.path());
  }
  EXPECT_EQ(served.out, expected);
  // The owner is stopped before the states are read, so they come from what it left in the files.
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  EXPECT_EQ(qsl_states(held.path()), qsl_states(dir.path()));
}

TEST(ConfirmStopped, BetweenTwoRecordsWithTheLogSound) {
  // Enough work for the signal to arrive before the end, and less than the 86400 seconds of a day,
  // since each record has its own second.
  constexpr int kRecords = 20000;
  TempDir dir;
  build_log(dir.path());
  std::string log = "log\n<EOH>\n";
  std::string report = "report\n<EOH>\n";
  for (int i = 0; i < kRecords; ++i) {
    char time[8];
    // Turns the index into a time of day: 19999, the last, gives 053319. Six digits and the
    // closing null fit into the 8 bytes.
    std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600, i / 60 % 60, i % 60);
    // Every contact has its own call, so each record has exactly one match and none is ambiguous.
    const std::string call = "K" + std::to_string(i);
    const std::string qso = f("CALL", call) + f("QSO_DATE", "20240101") + f("TIME_ON", time) +
                            f("BAND", "20m") + f("MODE", "CW");
    log += qso + "<EOR>\n";
    // This report has no LoTW header; the field LOTW_QSL_RCVD is what makes the state L.
    report += qso + f("LOTW_QSL_RCVD", "Y") + "<EOR>\n";
  }
  write_text(dir.file("log.adi"), log);
  write_text(dir.file("report.adi"), report);
  ASSERT_EQ(run_logbook(dir.path(), {"import", "log.adi"}).exit_status, 0);
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir.path();
  run.args = {"confirm", "report.adi"};
  // The progress text is the sign to send the signal, so it has to appear at once, and standard
  // error has to be a terminal for the program.
  run.env = {{"LOGBOOK_PROGRESS_DELAY_MS", "0"}};
  run.stderr_terminal = true;
  run.signal = SIGINT;
  run.signal_when_err_shows = "confirming [";
  const ProgramResult stopped = run_program(run);
  EXPECT_EQ(stopped.exit_status, 1) << stopped.err;
  const std::vector<std::string> summary = lines_of(stopped.out);
  ASSERT_FALSE(summary.empty()) << stopped.err;
  int read = 0;
  // The number is taken from the last line of the summary; any other last line leaves the
  // conversion undone and ends the test.
  ASSERT_EQ(std::sscanf(summary.back().c_str(), "Stopped by a signal after %d records.", &read), 1)
      << stopped.out;
  // More than none and fewer than all: the signal came in the middle of the work.
  EXPECT_GT(read, 0);
  EXPECT_LT(read, kRecords);
  // Each record read has its contact, so the number confirmed must be the number read; a
  // difference would mean a record taken but not finished.
  EXPECT_NE(stopped.out.find("\nConfirmed now: " + std::to_string(read) + "\n"), std::string::npos)
      << stopped.out;
  const ProgramResult checked = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  long marked = 0;
  // Counts in the log itself, so the summary is held against what was really stored, not just
  // against its own figures.
  for (const auto& [qso, qsl] : qsl_states(dir.path())) marked += qsl == "L" ? 1 : 0;
  EXPECT_EQ(marked, read);
}

}  // namespace
}  // namespace logbook::testing
