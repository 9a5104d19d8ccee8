// A log held by an owner (`logbook serve`, the logging screen) serves every other
// command: many at once, each with the output, the files and the exit status it would
// have had with the log to itself, a closed standard stream included; a writer waits
// for the readers running, and no command waits for the streams of another; a client's
// signal and a closed output end its command as they would alone; the owner closes the
// log soundly on its signals, stopping the command it runs, and one that was killed
// leaves a socket the next command sees through at once; a client that sends nothing,
// or half a frame, or nonsense, keeps no other command waiting.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/serve_process.h"
#include "support/terminal_screen.h"
#include "tool.h"

namespace logbook::testing {
namespace {

using Line = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string kCountries =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "cty_small.dat")
        .string();

ServeRun serve_run(const std::string& dir, Env env = {}) {
  ServeRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.env = std::move(env);
  return run;
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The folders of a comparison: the log an owner holds and its copy that commands get to
// themselves, and the working folder of the commands run on each (where the files they
// read and write are).
struct Folders {
  TempDir root;
  std::string held = root.file("held");
  std::string alone = root.file("alone");
  std::string work = root.file("work");
  std::string work_alone = root.file("solo");

  Folders() {
    for (const std::string& dir : {held, work, work_alone}) std::filesystem::create_directory(dir);
  }
  // Takes the held log as it stands as the copy.
  void copy_log() const {
    std::filesystem::remove_all(alone);
    std::filesystem::copy(held, alone);
  }
  // Writes a file of the same name and text into both working folders.
  void write_input(const std::string& name, const std::string& text) const {
    write_text(work + "/" + name, text);
    write_text(work_alone + "/" + name, text);
  }
  // Text of a command run on either side, its folders named alike and an export's
  // header time taken out.
  std::string same(const std::string& text) const {
    std::string out = text;
    for (const auto& [from, to] : {std::pair{held, "LOG"}, std::pair{alone, "LOG"},
                                   std::pair{work, "WORK"}, std::pair{work_alone, "WORK"}}) {
      out = replaced(out, from, to);
    }
    return std::regex_replace(out, std::regex("<CREATED_TIMESTAMP:15>[0-9 ]{15}"),
                              "<CREATED_TIMESTAMP:15>");
  }
  // The texts of the files of a working folder, by name.
  std::vector<std::pair<std::string, std::string>> files_of(const std::string& dir) const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, bytes] : folder_bytes(dir)) {
      files.emplace_back(name, same(std::string(bytes.begin(), bytes.end())));
    }
    return files;
  }
};

Line with_dir(const std::string& dir, const Line& line) {
  Line args = {"-d", dir};
  args.insert(args.end(), line.begin(), line.end());
  return args;
}

// Runs every line at once in the working folder against the held log, then each alone,
// one after the other, against the copy: each ends as it ended alone, with the same
// output, and leaves the same files in its working folder.
void expect_as_alone(const Folders& f, const std::vector<Line>& lines) {
  std::vector<Line> held;
  for (const Line& line : lines) held.push_back(with_dir(f.held, line));
  const std::vector<ProgramResult> served = run_at_once(f.work, held);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ProgramResult alone = run_logbook(f.work_alone, with_dir(f.alone, lines[i]));
    SCOPED_TRACE(::testing::PrintToString(lines[i]));
    EXPECT_EQ(served[i].exit_status, alone.exit_status) << served[i].err;
    EXPECT_EQ(f.same(served[i].out), f.same(alone.out));
    EXPECT_EQ(f.same(served[i].err), f.same(alone.err));
  }
  EXPECT_EQ(f.files_of(f.work), f.files_of(f.work_alone));
}

// Commands that only read, the failing ones among them, each a few times.
std::vector<Line> readers(int times) {
  std::vector<Line> lines;
  for (int i = 0; i < times; ++i) {
    const std::string n = std::to_string(i);
    for (const Line& line : std::vector<Line>{{"list"},
                                              {"list", "--format", "csv"},
                                              {"find", "K7"},
                                              {"find", "K12", "--format", "csv"},
                                              {"find", "NO" + n + "CALL"},
                                              {"find", "K/!"},
                                              {"stats"},
                                              {"awards", "--format", "csv"},
                                              {"awards", "--needed", "20m"},
                                              {"export"},
                                              {"export", "out-" + n + ".adi"},
                                              {"lookup", "DL1ABC"},
                                              {"lookup", "Q" + n + "X"}}) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string call_of(int i) {
  return "DL" + std::to_string(i) + "NEW";
}

Line add_of(int i) {
  return {"add",   call_of(i), "--date", "2026-03-01", "--time",
          "12:00", "--band",   "20m",    "--mode",     "CW"};
}

// Two new contacts, a contact the log holds (K6 of build_large_log) and one that
// cannot be stored.
std::string import_text(int i) {
  const std::string a = "DL" + std::to_string(i) + "IMA";
  const std::string b = "DL" + std::to_string(i) + "IMB";
  return "<CALL:" + std::to_string(a.size()) + ">" + a +
         "<QSO_DATE:8>20260302<TIME_ON:4>1300<BAND:3>40m<MODE:3>SSB<EOR>\n"
         "<CALL:2>K6<QSO_DATE:8>20261222<TIME_ON:6>000006<EOR>\n"
         "<CALL:3>K!X<QSO_DATE:8>20260302<TIME_ON:4>1300<EOR>\n"
         "<CALL:" +
         std::to_string(b.size()) + ">" + b + "<QSO_DATE:8>20260302<TIME_ON:4>1301<EOR>\n";
}

// Adds of distinct calls, a duplicate add, an edit and a delete of contacts of their
// own, a delete of none, imports of distinct files, and readers whose output none of
// them changes: then the log as a whole.
void expect_writers_as_alone(const Folders& f, int adds, int imports) {
  std::vector<Line> lines;
  for (int i = 0; i < adds; ++i) lines.push_back(add_of(i));
  lines.push_back({"add", "K5", "--date", "2026-12-22", "--time", "00:00:05"});
  lines.push_back({"edit", "K10", "--date", "2026-12-22", "--time", "00:00:10", "--comment", "ok"});
  lines.push_back({"delete", "K11", "--date", "2026-12-22", "--time", "00:00:11"});
  lines.push_back({"delete", "K11", "--date", "2026-01-01", "--time", "00:00"});
  for (int i = 0; i < imports; ++i) {
    const std::string name = "in-" + std::to_string(i) + ".adi";
    f.write_input(name, import_text(i));
    lines.push_back({"import", name});
  }
  for (const Line& line :
       std::vector<Line>{{"find", "K7"}, {"find", "NOCALL"}, {"find", "K/!"}, {"find", "K9"}}) {
    lines.push_back(line);
  }
  expect_as_alone(f, lines);
  expect_as_alone(f, {{"list", "--format", "csv"}, {"export"}, {"stats"}});
}

// `logbook check` on a log no one holds finds it sound; the owner left nothing behind.
void expect_closed_soundly(const std::string& dir) {
  const ProgramResult check = run_logbook(dir, {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("LOGBOOK is sound.\n"), std::string::npos) << check.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/LOGBOOK.socket"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/LOGBOOK.holder"));
}

TEST(Owner, ServeRunsManyCommandsAtOnceEachAsItWouldRunAlone) {
  const Folders f;
  build_large_log(f.held, 300);
  ASSERT_EQ(run_logbook(f.held, {"prefixes", "load", kCountries}).exit_status, 0);
  f.copy_log();
  ServeProcess serve(serve_run(f.held));
  ASSERT_TRUE(serve.listening()) << serve.err();
  EXPECT_EQ(serve.out(),
            "logbook serve: commands reach the log through " + f.held + "/LOGBOOK.socket\n");
  struct stat socket_file {};
  ASSERT_EQ(stat((f.held + "/LOGBOOK.socket").c_str(), &socket_file), 0);
  EXPECT_EQ(socket_file.st_mode & 0777, 0600u);

  expect_as_alone(f, readers(4));  // more than run at once: the rest wait their turn
  expect_writers_as_alone(f, 10, 3);

  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  expect_closed_soundly(f.held);
}

TEST(Owner, TheScreenRunsCommandsAtOnceEachAsItWouldRunAloneAndClosesTheLogOnLeaving) {
  const Folders f;
  build_large_log(f.held, 100);
  ASSERT_EQ(run_logbook(f.held, {"prefixes", "load", kCountries}).exit_status, 0);
  f.copy_log();
  TerminalRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = f.held;
  TerminalScreen screen(run);
  ASSERT_TRUE(screen.wait_for("CALLSIGN ___________")) << screen.text();
  ASSERT_TRUE(std::filesystem::exists(f.held + "/LOGBOOK.socket"));

  expect_as_alone(f, readers(1));
  expect_writers_as_alone(f, 4, 1);

  // What the screen stores is on disk for the next command it runs.
  screen.type("\033[Z\033[Z\033[H261223\t\033[H12:00:00\tdl1scr\r");
  ASSERT_TRUE(screen.wait_for("Added 2026-12-23 12:00:00 DL1SCR", 24)) << screen.text();
  const ProgramResult find = run_logbook(f.held, {"find", "DL1SCR", "--format", "csv"});
  EXPECT_EQ(find.exit_status, 0) << find.err;
  EXPECT_NE(find.out.find("\n2026-12-23,12:00:00,DL1SCR,"), std::string::npos) << find.out;

  screen.type("\033");
  EXPECT_EQ(screen.wait_exit(), 0) << screen.text();
  expect_closed_soundly(f.held);
}

// A big file of contacts with calls of their own.
std::string big_adif(int records) {
  std::string adif;
  for (int i = 0; i < records; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    const std::string call = "K" + std::to_string(i);
    adif += "<CALL:" + std::to_string(call.size()) + ">" + call +
            "<QSO_DATE:8>20240101<TIME_ON:6>" + time + "<EOR>\n";
  }
  return adif;
}

// How many records an import a signal stopped had read, from its summary; -1 when it
// says none.
int stopped_after(const std::string& out) {
  int read = -1;
  const std::vector<std::string> summary = lines_of(out);
  if (summary.empty() ||
      std::sscanf(summary.back().c_str(), "Stopped by a signal after %d records.", &read) != 1) {
    return -1;
  }
  return read;
}

TEST(Owner, AClientsSignalStopsItsImportBetweenTwoRecordsAsItWouldAlone) {
  constexpr int kRecords = 5000;
  const Folders f;
  build_log(f.held);
  f.copy_log();
  write_text(f.held + "/big.adi", big_adif(kRecords));
  write_text(f.alone + "/big.adi", big_adif(kRecords));
  const ProgramResult alone = import_stopped_by(f.alone, "big.adi", SIGINT);
  const int alone_read = stopped_after(alone.out);
  ASSERT_GT(alone_read, 0) << alone.out << alone.err;

  // The command runs in the owner's environment: its progress shows at once there too.
  ServeProcess serve(serve_run(f.held, {{"LOGBOOK_PROGRESS_DELAY_MS", "0"}}));
  ASSERT_TRUE(serve.listening()) << serve.err();
  const ProgramResult stopped = import_stopped_by(f.held, "big.adi", SIGINT);
  EXPECT_EQ(stopped.exit_status, alone.exit_status) << stopped.err;
  const int read = stopped_after(stopped.out);
  ASSERT_GT(read, 0) << stopped.out << stopped.err;
  EXPECT_LT(read, kRecords);
  const auto counted = [](const std::string& out, int n) {
    return std::regex_replace(out, std::regex("\\b" + std::to_string(n) + "\\b"), "N");
  };
  EXPECT_EQ(counted(stopped.out, read), counted(alone.out, alone_read));
  const ProgramResult list = run_logbook(f.held, {"list", "--format", "csv"});
  EXPECT_EQ(lines_of(list.out).size(), static_cast<std::size_t>(read) + 1);

  EXPECT_EQ(serve.stop(SIGINT), 0) << serve.err();
  expect_closed_soundly(f.held);
}

TEST(Owner, AnExportWhoseReaderLeavesEndsWith141AsItWouldAlone) {
  const Folders f;
  build_large_log(f.held, 3000);
  f.copy_log();
  const auto first_line = [](const std::string& dir) {
    ProgramRun run;
    run.path = "/bin/bash";
    run.args = {"-c", "set -o pipefail; \"$0\" -d \"$1\" export | head -1", LOGBOOK_TOOL_PATH, dir};
    return run_program(run);
  };
  const ProgramResult alone = first_line(f.alone);
  ASSERT_EQ(alone.exit_status, 141) << alone.err;
  ServeProcess serve(serve_run(f.held));
  ASSERT_TRUE(serve.listening()) << serve.err();
  const ProgramResult served = first_line(f.held);
  EXPECT_EQ(served.exit_status, alone.exit_status) << served.err;
  EXPECT_EQ(served.out, alone.out);
  EXPECT_EQ(served.err, alone.err);
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  expect_closed_soundly(f.held);
}

// Waits, up to 10 s, until the process pid has a child: an owner runs a command.
void await_child(pid_t pid) {
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (read_file(children).empty() && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// `logbook -d dir export` with its standard output a pipe the test holds and does not
// read: once the pipe is full, the export waits until the test lets it go.
class StalledExport {
 public:
  explicit StalledExport(const std::string& dir) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {LOGBOOK_TOOL_PATH, "-d", dir, "export"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(null, 2) < 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  // Closes the pipe (the export ends with 141) and waits for the end.
  ~StalledExport() {
    close(out_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  StalledExport(const StalledExport&) = delete;
  StalledExport& operator=(const StalledExport&) = delete;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Two readers that wait behind a writer start together once it ends; neither keeps the
// other's streams, so a quick find ends while the export before it is stalled.
TEST(Owner, ACommandEndsWhileOneStartedBeforeItIsStalled) {
  const TempDir dir;
  build_large_log(dir.path(), 3000);
  write_text(dir.file("big.adi"), big_adif(10000));
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();
  std::thread import([&] {
    const ProgramResult r = run_logbook(dir.path(), {"import", "big.adi"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
  });
  await_child(serve.pid());
  {
    const StalledExport stalled(dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ProgramRun run;
    run.path = LOGBOOK_TOOL_PATH;
    run.dir = dir.path();
    run.args = {"--wait", "60", "find", "K7"};
    run.timeout_seconds = 90;
    const ProgramResult find = run_program(run);
    EXPECT_FALSE(find.timed_out);
    EXPECT_EQ(find.exit_status, 0) << find.err;
  }
  import.join();
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  expect_closed_soundly(dir.path());
}

// A command that may change the log waits while one that reads it runs (readers go
// side by side), as long as its wait allows, and then is not run at all.
TEST(Owner, AWriterWaitsWhileAReaderRunsAndGivesUpAfterItsWait) {
  const TempDir dir;
  build_large_log(dir.path(), 3000);
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();
  {
    const StalledExport stalled(dir.path());
    await_child(serve.pid());
    Line add = add_of(1);
    add.insert(add.begin(), {"--wait", "1"});
    const ProgramResult refused = run_logbook(dir.path(), add);
    EXPECT_EQ(refused.exit_status, 1) << refused.out;
    EXPECT_EQ(refused.err,
              "logbook: the program that holds the log did not take the command within 1 s; "
              "nothing was done\n");
    const ProgramResult find = run_logbook(dir.path(), {"find", "K7"});
    EXPECT_EQ(find.exit_status, 0) << find.err;
  }
  EXPECT_EQ(run_logbook(dir.path(), {"find", call_of(1)}).exit_status, 1) << "nothing was done";
  EXPECT_EQ(run_logbook(dir.path(), add_of(1)).exit_status, 0);
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  expect_closed_soundly(dir.path());
}

// `logbook -d dir find DL1ABC` run by the shell with redirection applied, e.g. `>&-`.
ProgramResult find_redirected(const std::string& dir, const std::string& redirection) {
  ProgramRun run;
  run.path = "/bin/bash";
  run.args = {"-c", "\"$0\" -d \"$1\" find DL1ABC " + redirection, LOGBOOK_TOOL_PATH, dir};
  return run_program(run);
}

TEST(Owner, ACommandWithAStandardStreamClosedEndsAsItWouldAlone) {
  const TempDir dir;
  build_contacts_log(dir.path());
  const std::vector<std::string> redirections = {"<&-", ">&-", "2>&-", ">&- 2>&-"};
  std::vector<ProgramResult> alone;
  for (const std::string& redirection : redirections) {
    alone.push_back(find_redirected(dir.path(), redirection));
  }
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();
  for (std::size_t i = 0; i < redirections.size(); ++i) {
    SCOPED_TRACE(redirections[i]);
    const ProgramResult served = find_redirected(dir.path(), redirections[i]);
    EXPECT_EQ(served.exit_status, alone[i].exit_status) << served.err;
    EXPECT_EQ(served.out, alone[i].out);
    EXPECT_EQ(served.err, alone[i].err);
  }
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  EXPECT_NE(serve.out().find("\nlogbook serve: the log is closed; commands run: 4,"),
            std::string::npos)
      << serve.out();
}

TEST(Owner, ServeClosesTheLogSoundlyOnEachOfItsSignals) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const TempDir dir;
    build_contacts_log(dir.path());
    ServeProcess serve(serve_run(dir.path()));
    ASSERT_TRUE(serve.listening()) << serve.err();
    const ProgramResult add = run_logbook(dir.path(), add_of(1));
    EXPECT_EQ(add.exit_status, 0) << add.err;
    EXPECT_EQ(serve.stop(signal), 0) << serve.err();
    EXPECT_NE(serve.out().find("\nlogbook serve: the log is closed; commands run: 1,"),
              std::string::npos)
        << serve.out();
    expect_closed_soundly(dir.path());
    EXPECT_EQ(run_logbook(dir.path(), {"find", call_of(1)}).exit_status, 0);
  }
}

// A command running when serve is stopped is stopped as its own signal would stop it;
// one still waiting runs on its own once serve has closed the log.
TEST(Owner, ServeStoppedStopsTheCommandItRunsAndLetsAWaitingOneGoOnAlone) {
  constexpr int kRecords = 10000;
  const TempDir dir;
  build_contacts_log(dir.path());
  write_text(dir.file("big.adi"), big_adif(kRecords));
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();
  ProgramResult import;
  std::thread importing([&] { import = run_logbook(dir.path(), {"import", "big.adi"}); });
  await_child(serve.pid());
  ProgramResult add;
  std::thread adding([&] { add = run_logbook(dir.path(), add_of(1)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  importing.join();
  adding.join();

  EXPECT_EQ(import.exit_status, 1) << import.out << import.err;
  const int read = stopped_after(import.out);
  EXPECT_GT(read, 0) << import.out;
  EXPECT_LT(read, kRecords);
  EXPECT_EQ(add.exit_status, 0) << add.err;
  EXPECT_EQ(add.out, "Added 2026-03-01 12:00:00 " + call_of(1) + "\n");
  expect_closed_soundly(dir.path());
  const ProgramResult list = run_logbook(dir.path(), {"list", "--format", "csv"});
  EXPECT_EQ(lines_of(list.out).size(), static_cast<std::size_t>(read) + 3 + 1 + 1);
}

TEST(Owner, ASecondServeOnAHeldLogIsRefusedWithTheHolderNamed) {
  const TempDir dir;
  build_contacts_log(dir.path());
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();
  const ProgramResult second = run_logbook(dir.path(), {"--wait", "0", "serve", "--udp", "off"});
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "logbook: LOGBOOK is open in another program (pid " +
                            std::to_string(serve.pid()) + ", logbook serve)\n");
  // The first goes on serving.
  const ProgramResult find = run_logbook(dir.path(), {"find", "DL1ABC"});
  EXPECT_EQ(find.exit_status, 0) << find.err;
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
}

TEST(Owner, AKilledOwnerIsSeenThroughAtOnceAndRepairKeepsEveryAcknowledgedContact) {
  constexpr int kAdders = 4;
  const TempDir dir;
  build_contacts_log(dir.path());
  auto serve = std::make_unique<ServeProcess>(serve_run(dir.path()));
  ASSERT_TRUE(serve->listening()) << serve->err();

  // Each adder adds contacts of its own until an add fails: the owner is gone.
  std::mutex lock;
  std::set<std::string> acknowledged;
  std::atomic<int> added = 0;
  std::vector<std::thread> adders;
  for (int a = 0; a < kAdders; ++a) {
    adders.emplace_back([&, a] {
      const auto give_up = Clock::now() + std::chrono::seconds(20);
      for (int n = 0; Clock::now() < give_up; ++n) {
        const std::string call = "K" + std::to_string(a) + "A" + std::to_string(n);
        const ProgramResult r = run_logbook(dir.path(), {"add", call, "--date", "2026-03-01"});
        if (r.exit_status != 0) return;
        const std::scoped_lock held(lock);
        acknowledged.insert(call);
        ++added;
      }
    });
  }
  while (added < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(serve->stop(SIGKILL), -1);
  for (std::thread& adder : adders) adder.join();

  const auto start = Clock::now();
  const ProgramResult next = run_logbook(dir.path(), {"find", "DL1ABC"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(next.exit_status, 1);
  EXPECT_NE(next.err.find("run `logbook repair`"), std::string::npos) << next.err;

  const ProgramResult repair = run_logbook(dir.path(), {"repair"});
  ASSERT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  const std::string list = run_logbook(dir.path(), {"list", "--format", "csv"}).out;
  for (const std::string& call : acknowledged) {
    EXPECT_NE(list.find("," + call + ","), std::string::npos) << call;
  }

  // Only a process that holds the log binds anew on the socket left behind.
  ASSERT_TRUE(std::filesystem::exists(dir.file("LOGBOOK.socket")));
  serve = std::make_unique<ServeProcess>(serve_run(dir.path()));
  ASSERT_TRUE(serve->listening()) << serve->err();
  EXPECT_EQ(run_logbook(dir.path(), {"find", "DL1ABC"}).exit_status, 0);
  EXPECT_EQ(serve->stop(SIGTERM), 0) << serve->err();
  expect_closed_soundly(dir.path());
}

// A raw connection to the owner's socket of folder dir; -1 when it cannot be made.
int connect_raw(const std::string& dir) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir + "/LOGBOOK.socket";
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string little_endian(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
  return bytes;
}

// True when the owner closes fd within timeout_ms: the connection reads to its end, or
// is reset when the owner left bytes of it unread.
bool closed_by_owner(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return false;
  char byte = 0;
  const ssize_t got = read(fd, &byte, 1);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

TEST(Owner, AClientThatSendsNothingOrHalfAFrameOrNonsenseKeepsNoOtherWaiting) {
  const TempDir dir;
  build_contacts_log(dir.path());
  const ProgramResult alone = run_logbook(dir.path(), {"find", "DL1ABC"});
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  ServeProcess serve(serve_run(dir.path()));
  ASSERT_TRUE(serve.listening()) << serve.err();

  // A request is u32 length, u8 type 1, u32 count, and u32 n + n bytes per argument.
  const std::string request =
      little_endian(13) + "\x01" + little_endian(1) + little_endian(4) + "find";
  struct Case {
    const char* what;
    std::string bytes;
    bool closed_at_once;
  };
  const Case cases[] = {
      {"nothing", "", false},
      {"half a frame", request.substr(0, 9), false},
      {"a length over the limit", little_endian(1u << 20) + "\x01", true},
      {"a request without its streams", request, true},
  };
  std::vector<int> raw;
  for (const Case& c : cases) {
    const int fd = connect_raw(dir.path());
    ASSERT_GE(fd, 0) << c.what;
    raw.push_back(fd);
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
  }
  const auto start = Clock::now();
  const ProgramResult find = run_logbook(dir.path(), {"find", "DL1ABC"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(find.exit_status, 0) << find.err;
  EXPECT_EQ(find.out, alone.out);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (cases[i].closed_at_once) {
      EXPECT_TRUE(closed_by_owner(raw[i], 2000)) << cases[i].what;
    }
  }
  // The owner goes on, the connections it keeps still open, until their time to send a
  // request has passed.
  const ProgramResult add = run_logbook(dir.path(), add_of(1));
  EXPECT_EQ(add.exit_status, 0) << add.err;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!cases[i].closed_at_once) {
      EXPECT_TRUE(closed_by_owner(raw[i], 15000)) << cases[i].what;
    }
  }
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
  for (const int fd : raw) close(fd);
  expect_closed_soundly(dir.path());
}

}  // namespace
}  // namespace logbook::testing
