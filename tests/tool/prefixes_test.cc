// `logbook prefixes load` on real folders: the country file becomes the records of
// PREFIX, PFX_TRANS and OFFSET, read back here through the engine; loading again gives
// the same files whatever the tables held; the LOGBOOK files are never touched; files
// that cannot be loaded and tables held open are refused with nothing changed.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

// The path is worked out from this source file's own path: tests/tool/prefixes_test.cc gives
// tests, then tests/fixtures/cty_small.dat. The source tree must therefore be there when the tests
// run, not only when they are built.
const std::string kFixture =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();
constexpr const char* kInstalled = "/usr/share/hamradio-files/cty.dat";

// Every record of file in key 1 order, as its bytes with the terminators shown as '|'.
std::vector<std::string> table(const std::string& dir, FileNo file) {
  // The engine works in this test process here, while the loads under test run through
  // run_logbook. The tables are looked for in dir, so the change of folder has to come before the
  // open.
  const ChangeDir in(dir);
  // The list of files to open carries no length; -1 ends it.
  const FileNo files[] = {file, -1};
  // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns rows.
  EXPECT_EQ(open_database("", files), 0);
  std::vector<std::string> rows;
  std::vector<char> r(static_cast<std::size_t>(record_size(file)));
  // Any result but 0 ends the walk, so the tests compare the rows or their number and never take a
  // short table for a good one.
  for (int rc = record_first(file, 1, r.data()); rc == 0; rc = record_next(file, 1, r.data())) {
    std::string row(r.begin(), r.end());
    std::replace(row.begin(), row.end(), '\0', '|');
    rows.push_back(row);
  }
  // The tables must be let go before the next command of a test: a load refuses to run while
  // another program has one of them open.
  close_database();
  return rows;
}

// Only a whole row matches, so the row asked for needs its padding and its last '|' too: "K" alone
// would not find the record of K.
bool holds(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The names are kept with the bytes, so two results differ when a file of the log was added or
// removed as well as when one was changed.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> log_files(const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (auto& [name, bytes] : folder_bytes(dir)) {
    // The dot belongs to the test: PREFIX, PFX_TRAN, OFFSET and PFX_CALL files, which a load does
    // rewrite, stay out of the comparison.
    if (name.starts_with("LOGBOOK.")) files.emplace_back(name, bytes);
  }
  return files;
}

// A country file of the given text in dir; its path.
std::string country_file(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  return path;
}

// Compared as one text, so the order of the lines counts as well as their numbers. The first line
// agrees with the tables read back below: 10 rows of PREFIX, 30 keys of PFX_TRANS, 4 rows of
// OFFSET. A change to the fixture needs both brought up to date.
constexpr const char* kFixtureSummary =
    "Stored: 10 entities in PREFIX, 30 prefixes in PFX_TRANS, 4 overrides in OFFSET\n"
    "Stored: 6 exact calls in PFX_CALL.bin\n"
    "Not held: 1 award-only entities (*)\n"
    "Not held: 1 prefixes of the entities not held\n"
    "Not held: 4 prefixes with ITU zone, continent or UTC offset markers (kept without them)\n"
    "Not held: 1 exact calls listed again (the first of a DXCC entity kept)\n"
    "Not held: 1 release marks of the country file (=VERSION, =VER...)\n"
    "Not held: 2 exact calls with ITU zone, continent or UTC offset markers (kept without "
    "them)\n";

TEST(PrefixesLoad, TheFixtureBecomesOneRecordPerEntityPrefixAndOverride) {
  TempDir dir;
  ASSERT_EQ(run_logbook(dir.path(), {"init"}).exit_status, 0);
  const ProgramResult r = run_logbook(dir.path(), {"prefixes", "load", kFixture});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, kFixtureSummary);
  EXPECT_EQ(r.err, "");

  const std::vector<std::string> prefix = table(dir.path(), kPrefix);
  EXPECT_EQ(prefix.size(), 10u);
  // The first row shows both the layout and the order: a prefix padded to 5 characters, a name
  // padded to 25, the zone, then latitude and longitude to one decimal. In key order the digit of
  // 1A comes before the letters.
  EXPECT_EQ(prefix.front(), "1A   |Sov Mil Order of Malta   |15|041.9N|012.4E|");
  EXPECT_TRUE(holds(prefix, "K    |United States of America |05|037.6N|091.9W|"));
  EXPECT_TRUE(holds(prefix, "KH8  |American Samoa           |32|014.3S|170.8W|"));
  EXPECT_FALSE(holds(prefix, "IT9  |Sicily                   |15|037.5N|014.0E|"))
      << "an award-only entity is not a DXCC entity";

  const std::vector<std::string> trans = table(dir.path(), kPfxTrans);
  std::string keys;
  // Characters 0 to 9 are the prefix, 10 is its terminator and 11 to 15 are the entity's primary
  // prefix. A row that starts "DA        |DL   |" adds "DA        >DL    " to the text.
  for (const std::string& row : trans) keys += row.substr(0, 10) + ">" + row.substr(11, 5) + " ";
  EXPECT_EQ(
      keys,
      "1A        >1A    2E        >G     AA        >K     AA0       >K     AH6       >KH6   "
      "AH8       >KH8   CF        >VE    CG        >VE    DA        >DL    DL        >DL    "
      "G         >G     I         >I     K         >K     KG4       >KG4   KH6       >KH6   "
      "KH8       >KH8   M         >G     N         >K     NH6       >KH6   NH8       >KH8   "
      "VA        >VE    VA3       >VE    VE        >VE    VE3       >VE    VP2E      >VP2E  "
      "VY9       >VE    W         >K     W6        >K     WH6       >KH6   WH8       >KH8   ");

  // An override's prefix is split in two: its last digit has a field of its own and what stands
  // before it fills the first field. VA3 of PFX_TRANS is "VA   |3|" here, and W6 is "W    |6|".
  EXPECT_EQ(table(dir.path(), kOffset), (std::vector<std::string>{
                                            "AA   |0|United States of America |037.6N|091.9W|04|",
                                            "VA   |3|Canada                   |044.4N|078.8W|04|",
                                            "VE   |3|Canada                   |044.4N|078.8W|04|",
                                            "W    |6|United States of America |037.6N|091.9W|03|",
                                        }));
}

TEST(PrefixesLoad, ReloadingReplacesWhatTheTablesHeldAndNeverTouchesTheLog) {
  TempDir dir;
  build_contacts_log(dir.path());
  // Taken before the first load, so the comparison at the end covers all three loads of this
  // folder.
  const auto log = log_files(dir.path());
  // DC and DL0 are not in the fixture, so the next load has rows to remove as well as rows to add.
  // DL0(15) also gives OFFSET a row that must go.
  const std::string other =
      country_file(dir, "other.dat",
                   "Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n"
                   "    DA,DC,DL,DL0(15);\n");
  const ProgramResult first = run_logbook(dir.path(), {"prefixes", "load", other});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.out,
            "Stored: 1 entities in PREFIX, 4 prefixes in PFX_TRANS, 1 overrides in OFFSET\n"
            "Stored: 0 exact calls in PFX_CALL.bin\n");
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  // The whole folder is kept, log and country file included: loading the same file a second time
  // may not change a byte of any of them.
  const auto loaded = folder_bytes(dir.path());
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  EXPECT_EQ(folder_bytes(dir.path()), loaded);
  EXPECT_EQ(log_files(dir.path()), log);

  TempDir fresh;
  build_log(fresh.path());
  ASSERT_EQ(run_logbook(fresh.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  // The index files are compared byte for byte along with the data, so a trace of the rows of
  // other.dat would show even where a read by key no longer finds them.
  for (const char* name :
       {"PREFIX.dat", "PREFIX.x01", "PFX_TRAN.dat", "PFX_TRAN.x01", "PFX_TRAN.x02", "OFFSET.dat",
        "OFFSET.x01", "OFFSET.x02", "PFX_CALL.bin"}) {
    EXPECT_EQ(read_file(dir.file(name)), read_file(fresh.file(name)))
        << name << " is the same as a first load into a folder without prefix tables";
  }
  EXPECT_EQ(run_logbook(fresh.path(), {"check"}).exit_status, 0);
}

TEST(PrefixesLoad, ARelativeFileNameIsTakenFromWhereTheCommandRunsNotTheDatabaseFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("db"));
  build_log(dir.file("db"));
  // The file lies beside db and not in it, so a name looked up in the database folder would not be
  // found.
  std::filesystem::copy_file(kFixture, dir.file("cty.dat"));
  const ProgramResult r = run_logbook(dir.path(), {"-d", "db", "prefixes", "load", "cty.dat"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, kFixtureSummary);
  // The message gives the name as it was typed, not a path made from it.
  const ProgramResult missing = run_logbook(dir.path(), {"-d", "db", "prefixes", "load", "no.dat"});
  EXPECT_EQ(missing.err, "logbook: cannot read no.dat: No such file or directory\n");
}

TEST(PrefixesLoad, WhatTheFieldsCannotHoldIsLeftOutWholeAndCountedByKind) {
  TempDir dir;
  build_log(dir.path());
  // Each entity brings its own case: a name of 26 characters, a primary prefix of 6, one that is
  // kept, a second entity with primary prefix KC, and one that lists a prefix already taken.
  const std::string file =
      country_file(dir, "odd.dat",
                   "A Name Of Twenty-Six Chars:05:  08:  NA:   37.60:    91.87:     5.0:  KA:\n"
                   "    KA;\n"
                   "Long Primary:             05:  08:  NA:   37.60:    91.87:     5.0:  KB1234:\n"
                   "    KB,=KB1AA;\n"
                   "Kept:                     14:  27:  EU:   52.77:     1.47:     0.0:  KC:\n"
                   "    KC,KC12345678X,KC1234567(3),KC12345(3),KC1234(3),KC,=KC1AA;\n"
                   "Same Prefix:              14:  27:  EU:   52.77:     1.47:     0.0:  KC:\n"
                   "    KD;\n"
                   "Other:                    14:  27:  EU:   52.77:     1.47:     0.0:  KE:\n"
                   "    KE,KC;\n");
  const ProgramResult r = run_logbook(dir.path(), {"prefixes", "load", file});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // KC and KE are the 2 entities. The 5 prefixes are KC, KC1234567, KC12345, KC1234 and KE. KA, KB
  // and KD go with their entities, and KC12345678X has 11 characters. KC counts twice as stored
  // already: once listed again by its own entity, once by KE.
  EXPECT_EQ(r.out,
            "Stored: 2 entities in PREFIX, 5 prefixes in PFX_TRANS, 1 overrides in OFFSET\n"
            "Stored: 1 exact calls in PFX_CALL.bin\n"
            "Not held: 1 entities with a primary prefix over 5 characters\n"
            "Not held: 1 entities with a name over 25 characters\n"
            "Not held: 1 entities with a primary prefix stored already\n"
            "Not held: 3 prefixes of the entities not held\n"
            "Not held: 1 prefixes over 10 characters\n"
            "Not held: 2 prefixes stored already for an entity before\n"
            "Not held: 2 zone or position overrides on prefixes too long for OFFSET\n"
            "Not held: 1 exact calls of the entities not held\n");
  // KC1234 just fits, as KC123 and 4; KC12345 and KC1234567 do not, though both stay in PFX_TRANS.
  // The zone is the override's 3 instead of the entity's 14. The file counts west as positive, so
  // 52.77 and 1.47 become 052.8N and 001.5W.
  EXPECT_EQ(table(dir.path(), kOffset),
            std::vector<std::string>{"KC123|4|Kept                     |052.8N|001.5W|03|"});
  EXPECT_EQ(table(dir.path(), kPrefix).size(), 2u);
}

TEST(PrefixesLoad, ProblemsOfTheCountryFileAreListedWithTheirLines) {
  TempDir dir;
  build_log(dir.path());
  const std::string file =
      country_file(dir, "bad.dat",
                   "Anguilla:                 08:  11:  NA:   18.23:    63.00:     4.0:  VP2E:\n"
                   "    VP2E,V#P(8);\n"
                   "Broken line without fields\n");
  // A problem does not fail the load: what can be read is stored, here VP2E without V#P, and the
  // exit status stays 0.
  const ProgramResult r = run_logbook(dir.path(), {"prefixes", "load", file});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // An ASSERT, because the lines up to index 3 are read below and a shorter output would be read
  // past its end.
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0],
            "Stored: 1 entities in PREFIX, 1 prefixes in PFX_TRANS, 0 overrides in OFFSET");
  EXPECT_TRUE(lines[2].starts_with("Problem: line 2: ")) << r.out;
  EXPECT_TRUE(lines[3].starts_with("Problem: line 3: ")) << r.out;
}

TEST(PrefixesLoad, FilesThatCannotBeLoadedAreRefusedWithNothingChanged) {
  TempDir dir;
  build_contacts_log(dir.path());
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  // Written before the folder is recorded, so that the file itself does not count as a change. The
  // fixture is loaded by then too, which gives a refused load tables it could spoil.
  write_file(dir.file("empty.dat"), {});
  const auto before = folder_bytes(dir.path());
  const struct {
    std::string file;
    std::string err;
  } cases[] = {
      {dir.file("missing.dat"),
       "logbook: cannot read " + dir.file("missing.dat") + ": No such file or directory\n"},
      {dir.path(), "logbook: cannot read " + dir.path() + ": Is a directory\n"},
      {dir.file("empty.dat"), "logbook: " + dir.file("empty.dat") +
                                  " holds no entity of a country file; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_logbook(dir.path(), {"prefixes", "load", c.file});
    EXPECT_EQ(r.exit_status, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folder_bytes(dir.path()), before) << c.file;
  }
  // A line without its subcommand ends with 2, which keeps it apart from the 1 of a load that was
  // refused.
  EXPECT_EQ(run_logbook(dir.path(), {"prefixes"}).exit_status, 2);
}

// A prefix table held by another program: an add (which holds LOGBOOK first) lets the
// log go as it found it, and a load changes nothing; each says the tables are held.
TEST(PrefixesLoad, TablesOpenInAnotherProgramAreLeftAloneAndTheLogAsItWas) {
  struct Case {
    FileNo held;
    std::vector<std::string> args;
    const char* err;
  };
  // The wait of 0 makes each command give up at once instead of waiting for the tables. The two
  // cases hold different tables, so neither command is tested on one table alone being free.
  const Case cases[] = {
      {kPfxTrans,
       {"--wait", "0", "add", "DL1ABC"},
       "logbook: the prefix tables are open in another program\n"},
      {kOffset,
       {"--wait", "0", "prefixes", "load", kFixture},
       "logbook: the prefix tables are open in another program; nothing was changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    TempDir dir;
    build_log(dir.path());
    ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
    const auto before = folder_bytes(dir.path());
    // The holder keeps its table open while the command runs, and passes the command's output and
    // exit status on as its own for the checks after it.
    const ForkedEnd end = run_forked([&] {
      const ChangeDir in(dir.path());
      const FileNo files[] = {c.held, -1};
      // The status 3 tells a holder that could not open its table from a command that was refused,
      // which ends with 1.
      if (open_database("", files) != 0) return 3;
      const ProgramResult r = run_logbook(dir.path(), c.args);
      std::fputs((r.out + r.err).c_str(), stdout);
      close_database();
      return r.exit_status;
    });
    EXPECT_EQ(end.exit_status, 1);
    // The holder printed standard output and error joined, so this also shows that the command
    // wrote nothing to standard output.
    EXPECT_EQ(end.out, c.err);
    EXPECT_EQ(folder_bytes(dir.path()), before);
  }
}

TEST(PrefixesLoad, TheExactCallsFileIsReplacedWholeAndADamagedOneIsReported) {
  TempDir dir;
  build_log(dir.path());
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  const std::vector<std::uint8_t> loaded = read_file(dir.file("PFX_CALL.bin"));
  const std::string other =
      country_file(dir, "other.dat",
                   "United States of America: 05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
                   "    K,W,=K1ABC(4);\n");
  // Only the names are kept, after other.dat was written: the failed load may change the tables,
  // but it may not leave a file more or less.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder_bytes(dir.path())) names.push_back(name);
  const ProgramResult failed =
      run_logbook(dir.path(), {"prefixes", "load", other}, {{"LOGBOOK_FAULTS", "rename:1"}});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(read_file(dir.file("PFX_CALL.bin")), loaded) << "the old file stays whole";
  std::vector<std::string> after;
  for (const auto& [name, bytes] : folder_bytes(dir.path())) after.push_back(name);
  EXPECT_EQ(after, names) << "no half-made file is left beside it";
  // The failed load leaves the tables of other.dat, with the one entity K, beside the exact calls
  // of the fixture. The lookup has to manage with that mix, and finds K by the prefix W.
  const ProgramResult stale = run_logbook(dir.path(), {"lookup", "W1AW/KG4"});
  EXPECT_NE(stale.out.find("Entity: United States of America\n"), std::string::npos)
      << "an exact call of an entity the new tables lack is passed over: " << stale.err;

  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  std::vector<std::uint8_t> damaged = loaded;
  // One bit of the middle byte is turned over and the length stays the same, so only the contents
  // can give the damage away.
  damaged[damaged.size() / 2] ^= 0x20;
  write_file(dir.file("PFX_CALL.bin"), damaged);
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(check.out.find("PFX_CALL.bin is damaged: its checksum does not match its "
                           "records; run `logbook prefixes load` to make it again.\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(
      check.out.ends_with("LOGBOOK is sound; PFX_CALL.bin is not, and `logbook "
                          "prefixes load` makes it again.\n"))
      << check.out;
  // Damage to the exact calls does not stop a lookup: it warns on standard error, goes by the
  // prefix tables and still ends with 0.
  const ProgramResult lookup = run_logbook(dir.path(), {"lookup", "G4XYZ"});
  EXPECT_EQ(lookup.exit_status, 0);
  EXPECT_NE(lookup.out.find("Override: none\n"), std::string::npos) << "by its prefix alone";
  EXPECT_EQ(lookup.err,
            "logbook: PFX_CALL.bin is damaged (its checksum does not match its records), so "
            "exact calls are not used; run `logbook prefixes load`\n");
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  EXPECT_EQ(read_file(dir.file("PFX_CALL.bin")), loaded) << "the same file gives the same bytes";
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

TEST(PrefixesLoad, TheInstalledCountryFileLoads) {
  if (!std::filesystem::exists(kInstalled)) {
    GTEST_SKIP() << kInstalled << " is absent (apt-get install hamradio-files)";
  }
  TempDir dir;
  build_log(dir.path());
  const ProgramResult r = run_logbook(dir.path(), {"prefixes", "load"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Printed so that the run shows the full summary, with the kinds left out that the checks below
  // do not name.
  std::cout << r.out;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  // These counts belong to one edition of the country file; with another edition installed they
  // have to be taken anew.
  EXPECT_EQ(lines[0],
            "Stored: 340 entities in PREFIX, 7719 prefixes in PFX_TRANS, 3065 overrides in OFFSET");
  EXPECT_EQ(lines[1], "Stored: 19649 exact calls in PFX_CALL.bin");
  EXPECT_EQ(r.out.find("Problem:"), std::string::npos);
  EXPECT_EQ(table(dir.path(), kPrefix).size(), 340u);
  EXPECT_EQ(run_logbook(dir.path(), {"check"}).exit_status, 0);
}

}  // namespace
}  // namespace logbook::testing
