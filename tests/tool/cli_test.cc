// The command line of the real logbook: help, version, usage errors and their exit
// statuses, and the folder it works in.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

struct UsageCase {
  std::vector<std::string> args;
  int exit_status;
  std::string out;  // a pattern for all of standard output
  std::string err;  // a pattern for all of standard error
};

const std::string kAny = "[\\s\\S]*";
// A usage error's pattern: CLI11's message, then the help of the command it was met in.
std::string usage_error(const std::string& command) {
  return "logbook: [^\n]+; run `" + command + " --help`\n";
}
const std::string kUsageError = usage_error("logbook");
const std::string kCheckUsageError = usage_error("logbook check");

const std::vector<UsageCase> kUsageCases = {
    {{"--help"},
     0,
     "Keeps a log" + kAny + "Usage: logbook \\[OPTIONS\\] \\[COMMAND\\]" + kAny + "check" + kAny +
         "repair" + kAny,
     ""},
    {{"-h"}, 0, "Keeps a log" + kAny, ""},
    {{"--version"}, 0, "logbook " LOGBOOK_VERSION "\n", ""},
    {{"check", "--help"}, 0, "Check the database" + kAny + "Usage: logbook check" + kAny, ""},
    {{"repair", "--help"}, 0, "Mend the database" + kAny + "Usage: logbook repair" + kAny, ""},
    {{}, 2, "", "Keeps a log" + kAny + "Usage: logbook" + kAny},
    {{"bogus"}, 2, "", kUsageError},
    {{"--bogus"}, 2, "", kUsageError},
    {{"check", "--bogus"}, 2, "", kCheckUsageError},
    {{"check", "extra"}, 2, "", kCheckUsageError},
    {{"check", "repair"}, 2, "", kCheckUsageError},
    {{"-d"}, 2, "", kUsageError},
    {{"check", "-d"}, 2, "", kCheckUsageError},
    {{"prefixes", "load", "--bogus"}, 2, "", usage_error("logbook prefixes load")},
};

TEST(Usage, ExitStatusAndStreamsFollowTheCommandLine) {
  TempDir dir;  // no database: a command that ran would say so
  for (const UsageCase& c : kUsageCases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    const ProgramResult r = run_logbook(dir.path(), c.args);
    EXPECT_EQ(r.exit_status, c.exit_status) << "logbook" << shown << "\n" << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << "logbook" << shown << "\n" << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "logbook" << shown << "\n" << r.err;
  }
}

TEST(Folder, DashDNamesTheFolderBeforeOrAfterTheCommand) {
  TempDir dir;
  // Deeper than the engine's 64-byte names could reach.
  const std::string deep = dir.path() + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
  std::filesystem::create_directories(deep);
  build_log(deep);
  const ProgramResult here = run_logbook(deep, {"check"});
  ASSERT_EQ(here.exit_status, 0) << here.out << here.err;

  const std::vector<std::vector<std::string>> forms = {
      {"-d", deep, "check"}, {"--dir", deep, "check"}, {"check", "-d", deep}};
  for (const std::vector<std::string>& args : forms) {
    const ProgramResult r = run_logbook(dir.path(), args);
    EXPECT_EQ(r.exit_status, 0) << args[0] << " " << args[2] << "\n" << r.err;
    EXPECT_EQ(r.out, here.out) << args[0] << " " << args[2];
    EXPECT_EQ(r.err, "");
  }
}

TEST(Folder, DashDTakesAPathLongerThanTheSystemTakesInOneCall) {
  TempDir dir;
  const std::string step(200, 'd');
  std::string relative;
  {
    // Made one folder at a time: the whole path is too long for one call.
    const ChangeDir in(dir.path());
    for (int i = 0; i < 24; ++i) {
      ASSERT_EQ(mkdir(step.c_str(), 0777), 0);
      ASSERT_EQ(chdir(step.c_str()), 0);
      relative += (i == 0 ? "" : "/") + step;
    }
    build_log(".");
  }
  const std::string absolute = dir.path() + "/" + relative;
  ASSERT_GT(absolute.size(), 4672u);
  for (const std::string& folder : {absolute, relative}) {
    const ProgramResult r = run_logbook(dir.path(), {"-d", folder, "check"});
    EXPECT_EQ(r.exit_status, 0) << folder.size() << ": " << r.err;
    EXPECT_EQ(lines_of(r.out).back(), "LOGBOOK is sound.");
  }
  const std::string missing = absolute + "/" + step + "/x";
  const ProgramResult r = run_logbook(dir.path(), {"-d", missing, "check"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "logbook: cannot enter " + missing + ": No such file or directory\n");
  ProgramRun remove;  // rm walks a tree of any depth
  remove.path = "/bin/rm";
  remove.dir = dir.path();
  remove.args = {"-rf", step};
  EXPECT_EQ(run_program(remove).exit_status, 0);
}

TEST(Folder, AFolderThatCannotBeEnteredIsNamedWithItsReason) {
  TempDir dir;
  write_file(dir.file("plain"), {1, 2, 3});
  const struct {
    std::string folder;
    const char* reason;
  } cases[] = {{dir.file("missing"), "No such file or directory"},
               {dir.file("plain"), "Not a directory"}};
  for (const auto& c : cases) {
    for (const char* command : {"check", "repair"}) {
      const ProgramResult r = run_logbook(dir.path(), {"-d", c.folder, command});
      EXPECT_EQ(r.exit_status, 1) << command << " " << c.folder;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "logbook: cannot enter " + c.folder + ": " + c.reason + "\n");
    }
  }
}

}  // namespace
}  // namespace logbook::testing
