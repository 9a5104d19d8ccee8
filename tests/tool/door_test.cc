// What the command line refuses before it touches the log: values that cannot be a
// contact's, ranges that hold nothing, and usage errors, each with a message that
// names the value and its rule (exit 2, nothing changed); and ordinary values next to
// them that still pass.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// One command line that must be turned away, without the program's name, and the whole text it
// must leave on standard error, final newline included, as the test compares for equality.
struct Refusal {
  std::vector<std::string> args;
  std::string err;
};

// The end shared by the messages about calls that name no station. It begins with a space and ends
// with the newline, so a row appends it straight after the call. It must stay above kRefusals,
// which is initialised from it in order of definition.
const std::string kNoStation =
    " names no station: a call needs a letter and a digit in the part that names the station "
    "(DL1ABC, VP2E/DL1ABC/P)\n";
// The date and time of the contact that the edit rows name. They must match the contact the first
// test adds before it runs the rows.
const std::vector<std::string> kNamed = {"--date", "2026-12-22", "--time", "09:15"};

// Builds a full edit command: the call, then kNamed, then the changes under test. So
// edit({"--power", "12.25W"}) becomes edit DL1ABC --date 2026-12-22 --time 09:15 --power 12.25W.
// It runs while kRefusals is being initialised, so kNamed has to be defined before that table.
std::vector<std::string> edit(std::vector<std::string> changes) {
  std::vector<std::string> args = {"edit", "DL1ABC"};
  args.insert(args.end(), kNamed.begin(), kNamed.end());
  args.insert(args.end(), changes.begin(), changes.end());
  return args;
}

const std::vector<Refusal> kRefusals = {
    {{"add", "/"}, "logbook: call sign /" + kNoStation},
    {{"add", "12345"}, "logbook: call sign 12345" + kNoStation},
    {{"add", "abc"}, "logbook: call sign ABC" + kNoStation},
    {{"add", "P/ABC/QRP"}, "logbook: call sign P/ABC/QRP" + kNoStation},
    {edit({"--new-call", "ABC"}), "logbook: call sign ABC" + kNoStation},
    {{"add", "DL\u00e91ABC"},
     "logbook: call sign DL\u00e91ABC holds '\u00e9' (U+00E9); only letters, digits and / are "
     "allowed\n"},
    {{"add",
      "DL\xE9"
      "1ABC"},  // a Latin-1 byte, no UTF-8: shown as the character it means
     "logbook: call sign DL\u00e91ABC holds '\u00e9' (U+00E9); only letters, digits and / are "
     "allowed\n"},
    {{"add", "DL1\tABC"},
     "logbook: call sign DL1\tABC holds U+0009; only letters, digits and / are allowed\n"},
    {{"add", "DL1ABC", "--mode", "ABCD"},
     "logbook: mode ABCD is no mode of the ADIF standard (such as SSB, CW, FT8, RTTY)\n"},
    {{"add", "DL1ABC", "--mode", "SSB", "--submode", "FT8"},
     "logbook: submode FT8 is a mode of its own, not one of SSB's (LSB, USB)\n"},
    {edit({"--mode", "SSB", "--submode", "FT4"}),
     "logbook: submode FT4 is not one of SSB's (LSB, USB); it is one of MFSK's\n"},
    {{"add", "DL1ABC", "--mode", "FT8", "--submode", "X1"},
     "logbook: submode X1 is no submode of the ADIF standard, nor one of FT8's (it has none)\n"},
    {{"add", "DL1ABC", "--submode", "X1"},
     "logbook: submode X1 is no submode of the ADIF standard (such as USB, FT4)\n"},
    {{"add", "DL1ABC", "--mode", "USB", "--submode", "LSB"},
     "logbook: mode USB is a submode of SSB; give the mode SSB with the submode LSB\n"},
    {{"add", "DL1ABC", "--power", "0.5"},
     "logbook: power 0.5 is not a whole number of watts; the log holds whole watts\n"},
    {edit({"--power", "12.25W"}),
     "logbook: power 12.25W is not a whole number of watts; the log holds whole watts\n"},
    {{"add", "DL1ABC", "--end", "12:20:30"},
     "logbook: end time 12:20:30 gives seconds; the log keeps the end time to the minute, "
     "HH:MM\n"},
    {{"add", "DL1ABC", "--end", "1220"}, "logbook: end time 1220 is not a time of day HH:MM\n"},
    {{"add", "DL1ABC", "--comment", std::string(28, 'x') + "\u00e9\u00e9"},
     "logbook: comment is 32 bytes (30 characters); at most 30 bytes fit\n"},
    {{"add", "DL1ABC", "--comment", std::string(31, 'x')},
     "logbook: comment is 31 bytes; at most 30 bytes fit\n"},
    {{"list", "--by", "zone", "--from", "abc"},
     "logbook: --from: zone abc is none of the CQ zones 1 to 40\n"},
    {{"list", "--by", "zone", "--to", "41"},
     "logbook: --to: zone 41 is none of the CQ zones 1 to 40\n"},
    {{"list", "--by", "prefix", "--from", "DL1ABC"},
     "logbook: --from: prefix DL1ABC is 6 characters; a prefix has at most 5\n"},
    {{"list", "--by", "call", "--from", "DL-1"},
     "logbook: --from: call sign DL-1 holds '-'; only letters, digits and / are allowed\n"},
    {{"list", "--from", "2024-05-02", "--to", "2024-01-01"},
     "logbook: --from 2024-05-02 comes after --to 2024-01-01; no contact lies between\n"},
    {{"list", "--by", "call", "--from", "G", "--to", "DL"},
     "logbook: --from G comes after --to DL; no contact lies between\n"},
    {{"list", "--reverse", "--from", "1999-01-01", "--to", "2024-01-01"},
     "logbook: --from 1999-01-01 comes before --to 2024-01-01, and --reverse walks down from "
     "--from\n"},
    {{"list", "--limit", "0"},
     "logbook: --limit 0 lists nothing; give a number of contacts of 1 or more\n"},
    {{"export", "--from", "2024-05-02", "--to", "2024-01-01"},
     "logbook: --from 2024-05-02 comes after --to 2024-01-01; no day lies between\n"},
    {{"add"}, "logbook: CALL is required; run `logbook add --help`\n"},
    {{"list", "--limit", "many"},
     "logbook: Could not convert: --limit = many; run `logbook list --help`\n"},
    {{"edit", "DL1ABC", "--date", "2026-12-22"},
     "logbook: --time is required; run `logbook edit --help`\n"},
};

// Runs the whole table against one log and compares the folder once at the end, so a row that
// writes shows up there without being named, while a wrong status or text is reported with its
// command line.
TEST(Door, EachRefusedInputIsBadUsageNamedAndChangesNothing) {
  TempDir dir;
  build_log(dir.path());
  // The edit rows need this contact to exist. Without it an edit would have nothing to change, and
  // its refusal would no longer show that the value was the cause.
  ASSERT_EQ(run_logbook(dir.path(), {"add", "DL1ABC", "--date", "2026-12-22", "--time", "09:15"})
                .exit_status,
            0);
  // Taken after the setup, so that a later difference can only come from the commands in the
  // table. It holds names as well as bytes, so a new file counts as a change too.
  const auto before = folder_bytes(dir.path());
  for (const Refusal& c : kRefusals) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    const ProgramResult r = run_logbook(dir.path(), c.args);
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each row that fails.
    EXPECT_EQ(r.exit_status, 2) << "logbook" << shown;
    EXPECT_EQ(r.out, "") << "logbook" << shown;
    EXPECT_EQ(r.err, c.err) << "logbook" << shown;
  }
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

// The rows run in order on one log that keeps what earlier rows added. Each sits just inside a
// rule of the refusals: 100.0 watts is a whole number, FT4 needs no mode beside it, and a range
// may start and end on the same value.
TEST(Door, OrdinaryValuesNextToTheRefusedOnesPass) {
  TempDir dir;
  build_log(dir.path());
  // The comment row has 15 x's and five letters of two bytes each, 25 bytes in all, so it fits the
  // 30 that the log holds.
  const std::vector<std::vector<std::string>> accepted = {
      {"add", "VP2E/DL1ABC", "--mode", "usb"},
      {"add", "DL1ABC/P", "--mode", "SSB", "--submode", "LSB", "--power", "100.0"},
      {"add", "4U1UN", "--submode", "FT4", "--end", "12:20"},
      {"add", "2O0BAD", "--mode", "PSK31", "--power", "5 W"},
      {"add", "K1ABC", "--comment", std::string(15, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {"list", "--by", "call", "--from", "DL", "--to", "DL", "--limit", "1"},
      {"list", "--by", "zone", "--from", "5", "--to", "5"},
      {"list", "--from", "2024-01-01", "--to", "2024-01-01"},
      {"export", "--from", "2024-01-01", "--to", "2024-01-01"},
  };
  for (const std::vector<std::string>& args : accepted) {
    const ProgramResult r = run_logbook(dir.path(), args);
    // The message reads args[1], so a row added here needs at least two elements.
    EXPECT_EQ(r.exit_status, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
}

// A log may already hold a call that add now refuses. The test puts one there through the engine,
// then shows that find and delete do not apply the rule for new calls.
TEST(Door, AStoredCallThatNamesNoStationCanStillBeFoundAndDeleted) {
  TempDir dir;
  build_log(dir.path());
  {
    // The engine works on the log in this process, so the block closes the database before the
    // program is started on the same files.
    const ChangeDir in(dir.path());
    // The list of files to open ends with -1.
    const FileNo files[] = {kLogbook, -1};
    ASSERT_EQ(open_database("", files), 0);
    // This goes round the command line, which would refuse ABC. The year has two digits here:
    // 261222 is the day that find prints as 2026-12-22.
    ASSERT_EQ(record_add(kLogbook, contact("261222", "09:15:00", "ABC", "").data()), 0);
    close_database();
  }
  // The call is typed in small letters and stored in capitals, and has to match all the same.
  const ProgramResult found = run_logbook(dir.path(), {"find", "abc", "--format", "csv"});
  EXPECT_EQ(found.exit_status, 0) << found.err;
  EXPECT_NE(found.out.find("2026-12-22,09:15:00,ABC,"), std::string::npos) << found.out;
  // The time is given to the minute and must pick out the contact stored at 09:15:00.
  const ProgramResult deleted =
      run_logbook(dir.path(), {"delete", "ABC", "--date", "2026-12-22", "--time", "09:15"});
  EXPECT_EQ(deleted.exit_status, 0) << deleted.err;
  // Status 1 is the answer of find when nothing matches, which shows the contact is gone.
  EXPECT_EQ(run_logbook(dir.path(), {"find", "ABC"}).exit_status, 1);
}

}  // namespace
}  // namespace logbook::testing
