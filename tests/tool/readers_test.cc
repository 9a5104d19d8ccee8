// Commands that only read share the log: many of them at once, beside a program that
// reads it, on files the user may only read; a writer waits for them and then stores,
// and a log left open by a program that ended is sent to repair by readers too.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool.h"

namespace logbook::testing {
namespace {

// Two steps up from this source lead from tests/tool to tests, then down into fixtures. The path
// is fixed when the file is compiled, so moving this file to another depth breaks it, and the
// fixtures must still stand there when the tests run.
const std::string kFixture =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();

constexpr int kContacts = 1500;
// Besides the number of finds, this is the index of the export in the second batch below: results
// 0 to 15 are the finds, 16 is the export and 17 the add.
constexpr int kFinds = 16;

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty what would match at every position, the end included.
long count_of(const std::string& text, const std::string& what) {
  long n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// No --wait stands here, so that each test decides how long the writer may wait: the first puts
// "--wait 0" in front to be refused at once, then runs it as it is to let it wait.
const std::vector<std::string> kAdd = {"add",   "DL1NEW", "--date", "2026-03-01", "--time",
                                       "12:00", "--band", "20m",    "--mode",     "CW"};

TEST(Readers, SixteenFindsAndAnExportRunTogetherAndAWriterWaitsForThemThenStores) {
  const TempDir dir;
  build_large_log(dir.path(), kContacts);
  // Taken while nothing else has the log open, this is the answer each of the sixteen finds must
  // repeat. It must not be empty, or finds that printed nothing would pass the comparison.
  const std::string find_out = run_logbook(dir.path(), {"find", "K7", "--format", "csv"}).out;
  ASSERT_NE(find_out, "");

  // A reader that holds the log keeps no other reader out: each runs without waiting.
  {
    // This reader keeps the log open until the end of the block. The second half of the test
    // relies on its being gone, because the add there has to get the log for itself.
    const LogHolder reader(dir.path(), true);
    ASSERT_TRUE(reader.opened());
    // With "--wait 0" a command that met a lock against it would fail instead of waiting, so
    // sixteen statuses of 0 prove that no reader held up another.
    std::vector<std::vector<std::string>> commands(
        kFinds, {"--wait", "0", "find", "K7", "--format", "csv"});
    commands.push_back({"--wait", "0", "export", "all.adi"});
    const std::vector<ProgramResult> results = run_at_once(dir.path(), commands);
    for (int i = 0; i < kFinds; ++i) {
      EXPECT_EQ(results[static_cast<std::size_t>(i)].exit_status, 0)
          << results[static_cast<std::size_t>(i)].err;
      EXPECT_EQ(results[static_cast<std::size_t>(i)].out, find_out);
    }
    EXPECT_EQ(results.back().exit_status, 0) << results.back().err;
    const std::vector<std::uint8_t> adif = read_file(dir.file("all.adi"));
    // One <EOR> ends each ADIF record, so the count shows that the export is whole although it ran
    // beside the finds.
    EXPECT_EQ(count_of(std::string(adif.begin(), adif.end()), "<EOR>"), kContacts);

    // The readers' locks tell a writer apart: check finds the log sound and says who
    // reads it; a writer that may not wait says it is being read.
    const ProgramResult check = run_logbook(dir.path(), {"check", "--wait", "0"});
    EXPECT_EQ(check.exit_status, 0) << check.out;
    EXPECT_NE(check.out.find("LOGBOOK is read by another program, which changes nothing.\n"
                             "LOGBOOK is sound.\n"),
              std::string::npos)
        << check.out;
    std::vector<std::string> refused = {"--wait", "0"};
    refused.insert(refused.end(), kAdd.begin(), kAdd.end());
    const ProgramResult add = run_logbook(dir.path(), refused);
    EXPECT_EQ(add.exit_status, 1);
    EXPECT_EQ(add.err, "logbook: LOGBOOK is being read by another program\n");
  }

  // Started together, the writer waits while the readers hold the log, and stores.
  std::vector<std::vector<std::string>> commands(kFinds, {"find", "K7", "--format", "csv"});
  // The order of these two lines fixes the indexes used below: the export is results[kFinds] and
  // the add is results.back(). Whether the export sees the new contact depends on who gets the log
  // first, so only its status is tested.
  commands.push_back({"export", "again.adi"});
  commands.push_back(kAdd);
  const std::vector<ProgramResult> results = run_at_once(dir.path(), commands);
  for (int i = 0; i < kFinds; ++i) {
    EXPECT_EQ(results[static_cast<std::size_t>(i)].exit_status, 0)
        << results[static_cast<std::size_t>(i)].err;
  }
  EXPECT_EQ(results[kFinds].exit_status, 0) << results[kFinds].err;
  EXPECT_EQ(results.back().exit_status, 0) << results.back().err;
  EXPECT_EQ(results.back().out, "Added 2026-03-01 12:00:00 DL1NEW\n");
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  // 1500 contacts from the build and the one just added make 1501. The earlier refused add must
  // therefore have stored nothing.
  EXPECT_NE(check.out.find("LOGBOOK.dat: " + std::to_string(kContacts + 1) + " records"),
            std::string::npos)
      << check.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOGBOOK.holder")));
}

TEST(Readers, AReaderWaitsForAWriterAndGoesOnOnceItLeaves) {
  const TempDir dir;
  build_contacts_log(dir.path());
  // Held by pointer so that the thread below can close the log with reset() while this thread is
  // still inside run_logbook.
  auto writer = std::make_unique<LogHolder>(dir.path());
  ASSERT_TRUE(writer->opened());
  const ProgramResult refused = run_logbook(dir.path(), {"--wait", "0", "stats"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "logbook: LOGBOOK is open in another program\n");
  // The log is released after one second and the list may wait five, which leaves about four
  // seconds of margin on a slow machine. The lambda uses writer by reference, so the thread has to
  // be joined before writer goes out of scope.
  std::thread leave([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    writer.reset();
  });
  const ProgramResult list = run_logbook(dir.path(), {"--wait", "5", "list"});
  leave.join();
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_NE(list.out, "");
}

TEST(Readers, ALogTheUserMayOnlyReadServesEveryReadCommand) {
  const TempDir dir;
  build_contacts_log(dir.path());
  // Loading the prefixes writes to the folder, so it has to come before the write permissions are
  // taken away.
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  const TempDir out;
  // The export is written by the unprivileged program, which needs write permission in a folder
  // that the user of the test created.
  ASSERT_EQ(chmod(out.path().c_str(), 0777), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"find", "DL1ABC", "--format", "csv"},
      {"stats"},
      {"awards", "--needed", "20m"},
      {"lookup", "DL1ABC"},
      {"export", out.file("out.adi")},
  };
  // The answers given while the folder is still writable are the standard for the unprivileged
  // runs: same errors, same output.
  std::vector<ProgramResult> expected;
  for (const auto& line : commands) {
    expected.push_back(run_logbook(dir.path(), line));
    ASSERT_EQ(expected.back().exit_status, 0) << line[0] << ": " << expected.back().err;
    // Without this the export made here would still be there for the check at the end, which could
    // then pass on the wrong file. For commands that export nothing, remove finds no file and that
    // is no error.
    std::filesystem::remove(out.file("out.adi"));
  }

  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ASSERT_EQ(chmod(entry.path().c_str(), 0444), 0);
  }
  // 0555 keeps the search permission, so the files can still be opened by name, but none can be
  // created or removed. A reader that needed a lock file or a temporary file beside the log would
  // fail here.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const auto before = folder_bytes(dir.path());
  const TempDir bin;
  ProgramRun run;
  run.path = unprivileged_copy(bin.path(), LOGBOOK_TOOL_PATH);
  run.dir = dir.path();
  // Permission bits do not hold back root, so the modes set above would prove nothing if the tests
  // ran as root and the program did too.
  run.unprivileged = true;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    run.args = commands[i];
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.exit_status, 0) << commands[i][0] << ": " << r.err;
    EXPECT_EQ(r.err, expected[i].err) << commands[i][0];
    if (commands[i][0] != "export") {
      EXPECT_EQ(r.out, expected[i].out) << commands[i][0];
    }
  }
  const std::vector<std::uint8_t> adif = read_file(out.file("out.adi"));
  EXPECT_EQ(count_of(std::string(adif.begin(), adif.end()), "<EOR>"), 3);
  EXPECT_EQ(folder_bytes(dir.path()), before) << "no reader wrote anything";

  // A writer cannot open such a log, and changes nothing.
  run.args = kAdd;
  // The status of 1 alone would not show that the add stopped before writing, so the bytes are
  // compared once more.
  EXPECT_EQ(run_program(run).exit_status, 1);
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

// What a child in a mount namespace of its own, with folder bound read-only at mount,
// finds running each command there: "" when every one ended with status 0, a line per
// one that did not, or "no mount" when the mount is not permitted here.
std::string read_on_read_only_mount(const std::string& folder, const std::string& mount,
                                    const std::vector<std::vector<std::string>>& commands) {
  // The child has its own copy of memory after fork, so its findings can reach the parent only
  // through this pipe.
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  // Text still in the buffer at fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::string found;
    // The order matters. The new namespace comes first, then MS_PRIVATE keeps later mounts from
    // spreading to the rest of the system. The read-only flag needs a second call, because a plain
    // bind mount ignores it. The first call that fails ends the chain, and the mounts vanish with
    // the child.
    if (unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), mount.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      found = "no mount";
    } else {
      for (const auto& line : commands) {
        const ProgramResult r = run_logbook(mount, line);
        if (r.exit_status != 0) found += line[0] + ": " + r.err;
      }
      const ProgramResult add = run_logbook(mount, kAdd);
      if (add.exit_status != 1) found += "add was not refused\n";
    }
    static_cast<void>(write(report[1], found.data(), found.size()));
    // Returning instead would carry on with the test in a second process and destroy the TempDir
    // objects there too; _exit also skips the exit handlers and buffers copied from the parent.
    _exit(0);
  }
  // While the parent kept its own write end open, read would never see the end of the pipe and the
  // loop below would hang.
  close(report[1]);
  std::string found;
  char buffer[256];
  // Reading until the end comes before waitpid: a child with more to report than the pipe holds
  // would block in write, and a parent already waiting for it would never empty the pipe.
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    found.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return found;
}

TEST(Readers, ALogOnAReadOnlyMountServesEveryReadCommand) {
  const TempDir dir;
  build_contacts_log(dir.path());
  ASSERT_EQ(run_logbook(dir.path(), {"prefixes", "load", kFixture}).exit_status, 0);
  // An empty folder that serves as the mount point. The export goes to out, which lies outside the
  // mount and stays writable.
  const TempDir mount;
  const TempDir out;
  const auto before = folder_bytes(dir.path());
  const std::string found = read_on_read_only_mount(dir.path(), mount.path(),
                                                    {{"list"},
                                                     {"find", "DL1ABC"},
                                                     {"stats"},
                                                     {"lookup", "DL1ABC"},
                                                     {"export", out.file("out.adi")}});
  // Mounting needs privileges that many build machines and containers withhold, so this outcome is
  // a skip and not a failure.
  if (found == "no mount") GTEST_SKIP() << "a read-only bind mount is not permitted here";
  EXPECT_EQ(found, "");
  EXPECT_TRUE(std::filesystem::exists(out.file("out.adi")));
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

TEST(Readers, ALogLeftOpenIsSentToRepairByEveryReader) {
  const TempDir dir;
  build_contacts_log(dir.path());
  damage_log(dir.path());
  // The export names a file in the log's own folder, so the comparison at the end also guards
  // against an out.adi left behind by a refused export.
  const auto before = folder_bytes(dir.path());
  // The first element spells out its type because a braced list alone gives the compiler nothing
  // to deduce the element type from; the others are then converted to it.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"list"}, {"find", "DL1ABC"}, {"stats"}, {"export", "out.adi"}}) {
    const ProgramResult r = run_logbook(dir.path(), line);
    EXPECT_EQ(r.exit_status, 1) << line[0];
    EXPECT_EQ(r.out, "") << line[0];
    EXPECT_EQ(r.err,
              "logbook: LOGBOOK.x01: Index corrupted (left open by a program that ended without "
              "closing it; run `logbook repair`)\n")
        << line[0];
  }
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

}  // namespace
}  // namespace logbook::testing
