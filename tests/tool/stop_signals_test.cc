// Ordinary endings of a command on a 20,000-contact log: a reader that closes the
// pipe early, SIGHUP, SIGTERM or SIGXFSZ while the log is open, an output that is full
// or over the file-size limit. Each leaves the log closed (`check` calls it sound) and
// ends with the status a script expects.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool.h"

namespace logbook::testing {
namespace {

constexpr int kContacts = 20000;

// A running logbook whose standard output (unless it went to a file) and standard
// error are pipes to the test.
struct Started {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

struct Ended {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string err;
};

// Starts logbook args in dir as a shell starts it: every signal at its default action
// and none blocked. Standard output goes to out_path when one is given; file_size
// limits every file it writes to that many bytes (0: no limit).
Started start_logbook(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& out_path = "", rlim_t file_size = 0) {
  std::vector<std::string> strings = {LOGBOOK_TOOL_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (out_path.empty()) {
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  } else {
    out[1] = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out[1] < 0) throw std::runtime_error("cannot open " + out_path);
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGTERM})
      sigaction(s, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (file_size != 0) {
      const rlimit limit = {file_size, file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    alarm(60);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Reads fd to its end; what it read.
std::string drain(int& fd) {
  std::string text;
  char chunk[65536];
  for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (fd >= 0) close(fd);
  fd = -1;
  return text;
}

// Reads what is left of the run's output, then waits for its end.
Ended finish(Started& run) {
  static_cast<void>(drain(run.out));
  Ended end;
  end.err = drain(run.err);
  int status = 0;
  while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// True while process pid has a file of the log open.
bool holds_log_open(pid_t pid) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.find("/LOGBOOK.") != std::string::npos) return true;
  }
  return false;
}

// True when process pid has not ended (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

void expect_sound(const std::string& dir) {
  const ProgramResult check = run_logbook(dir, {"check"});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("left open"), std::string::npos) << check.out;
}

class StoppedCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    build_large_log(dir_->path(), kContacts);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};

TempDir* StoppedCommands::dir_ = nullptr;

TEST_F(StoppedCommands, APipeClosedEarlyEndsTheOutputWith141AndClosesTheLog) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export"}, std::vector<std::string>{"list"},
        std::vector<std::string>{"list", "--by", "call", "--format", "json"}}) {
    SCOPED_TRACE(args.back());
    Started run = start_logbook(dir_->path(), args);
    char first[100];
    std::size_t got = 0;
    while (got < sizeof first) {
      const ssize_t n = read(run.out, first + got, sizeof first - got);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
    close(run.out);  // as `| head -c100` does
    run.out = -1;
    const Ended end = finish(run);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_status, 141) << end.err;
    EXPECT_EQ(end.err, "");
    expect_sound(dir_->path());
  }
}

// A walk that a signal meets stops and closes the log (exit 1, said so); a repair
// finishes what it does. The run is held still (SIGSTOP) with a file of the log open,
// so that the signal comes while the log is open whatever the machine's speed.
TEST_F(StoppedCommands, ASignalWhileTheLogIsOpenEndsTheCommandWithTheLogClosed) {
  struct Case {
    std::vector<std::string> args;
    int signal;
    int exit_status;
    const char* err;  // the start of standard error
  };
  const Case cases[] = {
      {{"export"}, SIGHUP, 1, "logbook: stopped by a signal after "},
      {{"export", "out.adi"}, SIGTERM, 1, "logbook: stopped by a signal after "},
      {{"list"}, SIGHUP, 1, "logbook: stopped by a signal after "},
      {{"list", "--by", "zone", "--format", "csv"},
       SIGTERM,
       1,
       "logbook: stopped by a signal after "},
      {{"stats"}, SIGXFSZ, 1, "logbook: stopped by a signal after "},
      {{"awards"}, SIGINT, 1, "logbook: stopped by a signal after "},
      {{"repair"}, SIGHUP, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + strsignal(c.signal));
    bool signalled = false;
    for (int attempt = 0; attempt < 50 && !signalled; ++attempt) {
      Started run = start_logbook(dir_->path(), c.args, "/dev/null");
      while (running(run.pid) && !holds_log_open(run.pid)) {
      }
      kill(run.pid, SIGSTOP);
      int status = 0;
      const bool stopped = waitpid(run.pid, &status, WUNTRACED) == run.pid && WIFSTOPPED(status);
      signalled = stopped && holds_log_open(run.pid);
      if (signalled) kill(run.pid, c.signal);
      if (stopped) kill(run.pid, SIGCONT);
      if (!stopped) {
        // It ended before it could be held; nothing is left to wait for.
        close(run.err);
        continue;
      }
      const Ended end = finish(run);
      if (!signalled) continue;  // it had closed the log already: once more
      EXPECT_EQ(end.signal, 0);
      EXPECT_EQ(end.exit_status, c.exit_status) << end.err;
      EXPECT_TRUE(end.err.starts_with(c.err)) << end.err;
      if (c.exit_status != 0) {
        EXPECT_NE(end.err.find("contacts"), std::string::npos) << end.err;
      }
    }
    EXPECT_TRUE(signalled) << "the run never stood still with the log open";
    EXPECT_FALSE(file_exists(dir_->file("out.adi")));
    expect_sound(dir_->path());
  }
}

// Standard output that cannot take the output: the reason is named, and the log is
// closed as after any other failure.
TEST_F(StoppedCommands, AFullOrLimitedOutputNamesTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* out;  // standard output; relative to the log's folder
    rlim_t file_size;
    const char* err;
  };
  const Case cases[] = {
      {{"export"},
       "/dev/full",
       0,
       "logbook: the export could not be written in full: No space left on device\n"},
      {{"export"},
       "cut.adi",
       65536,
       "logbook: the export could not be written in full: File too large\n"},
      {{"list"},
       "/dev/full",
       0,
       "logbook: standard output could not be written in full: No space left on device\n"},
      {{"stats"},
       "/dev/full",
       0,
       "logbook: standard output could not be written in full: No space left on device\n"},
      {{"list", "--format", "adif"},
       "cut.txt",
       65536,
       "logbook: standard output could not be written in full: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " > " + c.out);
    const std::string out = c.out[0] == '/' ? c.out : dir_->file(c.out);
    Started run = start_logbook(dir_->path(), c.args, out, c.file_size);
    const Ended end = finish(run);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_status, 1) << end.err;
    EXPECT_EQ(end.err, c.err);
    if (c.file_size != 0) {
      EXPECT_EQ(std::filesystem::file_size(out), c.file_size);
      std::filesystem::remove(out);
    }
    expect_sound(dir_->path());
  }
}

}  // namespace
}  // namespace logbook::testing
