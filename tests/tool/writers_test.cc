// Commands that meet on one log: many started at once, each waiting while another holds
// the log and then going on, so that every contact a command says it stored is there
// and the log stays sound; a log held for longer is refused after the wait with its
// holder named, and a log left open by a program that ended is sent to repair.
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/terminal_screen.h"
#include "tool.h"

namespace logbook::testing {
namespace {

// The mixed test further down has no use for this constant: its five adds, two imports and one
// edit are counted by hand, and its first round has no edit, so it starts seven commands.
constexpr int kWriters = 8;

// The call sign of the contact writer w stores in round r.
std::string call_of(int round, int w) {
  // The R keeps the two numbers apart: writer 1 in round 23 gives K1R23, and no other pair gives
  // that call.
  return "K" + std::to_string(w) + "R" + std::to_string(round);
}

// The date, time, band and mode are fixed, so the call alone tells two contacts apart. A pair of
// round and writer used twice on one log would be refused as already stored, with exit 1.
std::vector<std::string> add_line(int round, int w, const std::string& comment = "") {
  std::vector<std::string> line = {"add",      call_of(round, w), "--date", "2026-03-01", "--time",
                                   "12:00:00", "--band",          "20m",    "--mode",     "CW"};
  if (!comment.empty()) line.insert(line.end(), {"--comment", comment});
  return line;
}

// `logbook check` finds the log sound and holding records contacts; no holder record
// is left behind.
void expect_sound(const std::string& dir, long records, int round) {
  // A failed ASSERT leaves this helper and not the test that called it, so the round goes into
  // each message to show where the log first went wrong.
  const ProgramResult check = run_logbook(dir, {"check"});
  ASSERT_EQ(check.exit_status, 0) << "round " << round << "\n" << check.out << check.err;
  // The text before the number and the comma after it pin the whole count: 8 does not match 18 or
  // 80. It is the plural form, so records must not be 1, for which check prints "1 record".
  const std::string line = "LOGBOOK.dat: " + std::to_string(records) + " records, ";
  ASSERT_NE(check.out.find(line), std::string::npos) << "round " << round << "\n" << check.out;
  ASSERT_FALSE(std::filesystem::exists(dir + "/LOGBOOK.holder")) << "round " << round;
}

// The call signs of the log, from its CSV list.
std::set<std::string> calls_in(const std::string& dir) {
  // The result is a set, so a contact stored twice would not show here; the count in expect_sound
  // catches that. Splitting at plain commas is enough because just the first three columns are
  // read: date, time and call.
  const ProgramResult list = run_logbook(dir, {"list", "--format", "csv"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  std::set<std::string> calls;
  const std::vector<std::string> lines = lines_of(list.out);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 names the columns
    const std::string& line = lines[i];
    std::istringstream fields(line);
    std::string date, time, call;
    std::getline(fields, date, ',');
    std::getline(fields, time, ',');
    std::getline(fields, call, ',');
    calls.insert(call);
  }
  return calls;
}

// The 200 rounds share one log, which grows by eight contacts a round to 1600, so later rounds
// meet on a fuller index than the first.
TEST(Writers, EightAddsStartedTogetherAllStoreTheirContactRoundAfterRound) {
  const TempDir dir;
  build_log(dir.path());
  std::set<std::string> stored;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<std::string>> commands;
    for (int w = 0; w < kWriters; ++w) commands.push_back(add_line(round, w));
    const std::vector<ProgramResult> results = run_at_once(dir.path(), commands);
    for (int w = 0; w < kWriters; ++w) {
      // The results are read by the index of their command, so results[w] has to answer for the
      // line built for writer w.
      const ProgramResult& r = results[static_cast<std::size_t>(w)];
      ASSERT_EQ(r.exit_status, 0) << "round " << round << ": " << r.out << r.err;
      ASSERT_EQ(r.out, "Added 2026-03-01 12:00:00 " + call_of(round, w) + "\n");
      stored.insert(call_of(round, w));
    }
    // Checked after each round, when the commands have ended: 8 records after round 0, 16 after
    // round 1. A lost contact is thus pinned to the round that lost it.
    expect_sound(dir.path(), static_cast<long>(stored.size()), round);
  }
  const std::set<std::string> in_log = calls_in(dir.path());
  for (const std::string& call : stored) EXPECT_EQ(in_log.count(call), 1u) << call;
}

// Two contacts of round r in the ADIF file an import of writer w reads.
std::string adif_of(int round, int w) {
  std::string text;
  for (int n = 0; n < 2; ++n) {
    const std::string call = call_of(round, w) + "I" + std::to_string(n);
    text += "<CALL:" + std::to_string(call.size()) + ">" + call +
            "<QSO_DATE:8>20260301<TIME_ON:6>130000<BAND:3>40m<MODE:3>SSB<EOR>\n";
  }
  return text;
}

// Each round stores nine contacts, five from the adds and two from each import, so the log ends
// with 360. Edits must leave that count alone and are followed in a set of their own.
TEST(Writers, AddsImportsAndEditsStartedTogetherLoseNothing) {
  const TempDir dir;
  build_log(dir.path());
  std::set<std::string> stored;
  std::set<std::string> edited;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::vector<std::string>> commands;
    // The order matters below: adds take places 0 to 4, imports 5 and 6, and the edit comes last,
    // so that a writer's number is also the index of its result.
    for (int w = 0; w < 5; ++w) commands.push_back(add_line(round, w));
    for (int w = 5; w < 7; ++w) {
      const std::string file =
          dir.file("in-" + std::to_string(round) + "-" + std::to_string(w) + ".adi");
      const std::string text = adif_of(round, w);
      write_file(file, std::vector<std::uint8_t>(text.begin(), text.end()));
      commands.push_back({"import", file});
    }
    // The edit changes a contact an earlier round stored.
    if (round > 0) {
      // The contact was stored before this round began and no other command of the round touches
      // it, so the edit has no reason to fail.
      commands.push_back({"edit", call_of(round - 1, 0), "--date", "2026-03-01", "--time",
                          "12:00:00", "--comment", "edited"});
    }
    const std::vector<ProgramResult> results = run_at_once(dir.path(), commands);
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const ProgramResult& r = results[c];
      ASSERT_EQ(r.exit_status, 0) << "round " << round << ": " << commands[c][0] << "\n"
                                  << r.out << r.err;
    }
    for (int w = 0; w < 5; ++w) stored.insert(call_of(round, w));
    for (int w = 5; w < 7; ++w) {
      const ProgramResult& r = results[static_cast<std::size_t>(w)];
      // The word boundary keeps "Stored: 20" from passing for 2, and the group in front ties the
      // label to the start of a line.
      ASSERT_TRUE(std::regex_search(r.out, std::regex("(^|\n)Stored: 2\\b"))) << r.out;
      for (int n = 0; n < 2; ++n) stored.insert(call_of(round, w) + "I" + std::to_string(n));
    }
    if (round > 0) edited.insert(call_of(round - 1, 0));
    expect_sound(dir.path(), static_cast<long>(stored.size()), round);
  }
  EXPECT_EQ(calls_in(dir.path()), stored);
  const ProgramResult list = run_logbook(dir.path(), {"list", "--format", "csv"});
  // A lost edit would leave the number of contacts right, so the comments are counted as well: one
  // line for each of the 39 rounds that had an edit.
  long comments = 0;
  for (const std::string& line : lines_of(list.out))
    comments += line.find("edited") != std::string::npos;
  EXPECT_EQ(comments, static_cast<long>(edited.size()));
}

TEST(Writers, TheScreenRunsAnAddAndACheckOfWhatItHoldsAndRefusesARepairNamingItself) {
  const TempDir dir;
  build_log(dir.path());
  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir.path();
  TerminalScreen screen(run);
  // The commands below must meet a log that the screen already holds, so the test waits until the
  // empty call field is drawn.
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();

  const ProgramResult add =
      run_logbook(dir.path(), {"add", "DL1ABC", "--date", "2026-12-01", "--time", "12:00"});
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_EQ(add.out, "Added 2026-12-01 12:00:00 DL1ABC\n");

  // The check is of the log as the screen holds it, the contact just added included.
  const ProgramResult check = run_logbook(dir.path(), {"check", "--wait", "0"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_TRUE(std::regex_search(check.out, std::regex("(^|\n)LOGBOOK.dat: 1 record, 0 freed\n")))
      << check.out;
  EXPECT_TRUE(std::regex_search(check.out, std::regex("\nLOGBOOK is sound.\n$"))) << check.out;

  const ProgramResult repair = run_logbook(dir.path(), {"repair", "--wait", "0"});
  EXPECT_EQ(repair.exit_status, 1);
  // regex_match has to cover the whole of standard error, so a further message would fail it too.
  // The pid differs from run to run and is matched as digits.
  EXPECT_TRUE(std::regex_match(
      repair.err, std::regex("logbook: LOGBOOK is held by logbook screen, pid [0-9]+; close the "
                             "log there first \\(nothing was changed\\)\n")))
      << repair.err;

  screen.signal(SIGTERM);
  // The holder record is looked for after the screen has exited; looking straight after the signal
  // would race with its closing of the log.
  screen.wait_exit();
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOGBOOK.holder")));
  const ProgramResult after = run_logbook(dir.path(), {"--wait", "0", "find", "DL1ABC"});
  EXPECT_EQ(after.exit_status, 0) << after.err;
}

TEST(Writers, ACommandGoesOnOnceTheHolderLeavesWithinTheWait) {
  const TempDir dir;
  build_log(dir.path());
  // Held through a pointer so that the thread can let go of the log at a moment of its choosing;
  // this thread leaves the pointer alone until the join.
  auto holder = std::make_unique<LogHolder>(dir.path());
  ASSERT_TRUE(holder->opened());
  std::thread leave([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    holder.reset();
  });
  // The holder leaves after about one second, inside the two that the command may wait.
  const ProgramResult add = run_logbook(
      dir.path(), {"--wait", "2", "add", "DL1ABC", "--date", "2026-03-01", "--time", "12:00"});
  // Joined before any result is checked, since destroying a thread that is still joinable ends the
  // whole test program.
  leave.join();
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_EQ(add.out, "Added 2026-03-01 12:00:00 DL1ABC\n");
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

// A record of a holder that has gone names nobody: its process has ended, or the log
// it names is not held (then the command goes on and its own record replaces it).
TEST(Writers, AStaleHolderRecordIsNotShown) {
  const TempDir dir;
  build_log(dir.path());
  const pid_t gone = fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (gone == 0) _exit(0);
  int status = 0;
  // Reaping the child makes its pid stand for no process; until then it would remain as a zombie.
  waitpid(gone, &status, 0);
  const std::string record = std::to_string(gone) + " logbook screen\n";
  write_file(dir.file("LOGBOOK.holder"), std::vector<std::uint8_t>(record.begin(), record.end()));
  {
    // First case: the log is held, but the record names an ended process, so the refusal must name
    // no holder. The block ends the hold before the second case.
    const LogHolder holder(dir.path());
    ASSERT_TRUE(holder.opened());
    const ProgramResult add = run_logbook(dir.path(), {"--wait", "0", "add", "DL1ABC"});
    EXPECT_EQ(add.exit_status, 1);
    EXPECT_EQ(add.err, "logbook: LOGBOOK is open in another program\n");
  }
  // Second case, the reverse: the pid is that of this running test, but nobody holds the log, so
  // the record must stop neither command.
  const std::string alive = std::to_string(getpid()) + " logbook screen\n";
  write_file(dir.file("LOGBOOK.holder"), std::vector<std::uint8_t>(alive.begin(), alive.end()));
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  const ProgramResult add = run_logbook(dir.path(), {"--wait", "0", "add", "DL1ABC"});
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOGBOOK.holder")));
}

TEST(Writers, OnlyALogLeftOpenByAProgramThatEndedIsSentToRepair) {
  const TempDir dir;
  build_contacts_log(dir.path());
  damage_log(dir.path());
  // Nobody holds this log, so the refusal must speak of the damaged index and not of another
  // program.
  const ProgramResult add = run_logbook(dir.path(), {"--wait", "0", "add", "DL1ABC"});
  EXPECT_EQ(add.exit_status, 1);
  EXPECT_EQ(add.err,
            "logbook: LOGBOOK.x01: Index corrupted (left open by a program that ended without "
            "closing it; run `logbook repair`)\n");
}

TEST(Writers, AWaitThatIsNoNumberOfSecondsIsBadUsage) {
  const TempDir dir;
  // With a log in place, list by itself would succeed, so exit 2 can come from the wait value
  // alone.
  build_log(dir.path());
  for (const char* wait : {"-1", "soon", ""}) {
    const ProgramResult r = run_logbook(dir.path(), {"--wait", wait, "list"});
    EXPECT_EQ(r.exit_status, 2) << wait;
    EXPECT_EQ(r.out, "") << wait;
  }
}

TEST(Writers, AFolderWithoutALogSaysHowToMakeOne) {
  const TempDir dir;
  // The first element spells out its type, from which the type of the whole list is deduced; the
  // shorter ones after it rely on that.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"add", "DL1ABC"}, {"list"}, {"stats"}, {"check"}}) {
    const ProgramResult r = run_logbook(dir.path(), line);
    EXPECT_EQ(r.exit_status, 1) << line[0];
    EXPECT_EQ(r.out, "") << line[0];
    EXPECT_EQ(r.err, "logbook: no log here; `logbook init` makes one\n") << line[0];
  }
}

}  // namespace
}  // namespace logbook::testing
