// Helpers of the tool's tests: the real logbook run in a folder, logs to run it on
// (built by mklogbook, filled through the engine or by the example program, damaged
// byte by byte), and forked children of the test that hold the log open or show
// engine reports.
#ifndef LOGBOOK_TESTS_TOOL_TOOL_H_
#define LOGBOOK_TESTS_TOOL_TOOL_H_

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include "support/records_db.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook::testing {

using Env = std::vector<std::pair<std::string, std::string>>;

inline ProgramResult run_logbook(const std::string& dir, std::vector<std::string> args,
                                 Env env = {}, bool stderr_terminal = false) {
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.args = std::move(args);
  run.env = std::move(env);
  run.stderr_terminal = stderr_terminal;
  return run_program(run);
}

// Runs every command line at the same moment, one thread each, and returns how each
// ended.
inline std::vector<ProgramResult> run_at_once(
    const std::string& dir, const std::vector<std::vector<std::string>>& commands) {
  std::vector<ProgramResult> results(commands.size());
  std::latch start(static_cast<std::ptrdiff_t>(commands.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = run_logbook(dir, commands[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  return results;
}

inline void run_in(const std::string& dir, const char* program) {
  ProgramRun run;
  run.path = program;
  run.dir = dir;
  const ProgramResult r = run_program(run);
  ASSERT_EQ(r.exit_status, 0) << program << ": " << r.out << r.err;
}

// Runs `logbook import FILE` in dir with standard error a terminal, so that the progress
// bar shows, and sends it signal as soon as the bar does: an import stopped half way.
inline ProgramResult import_stopped_by(const std::string& dir, const std::string& file,
                                       int signal) {
  ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.dir = dir;
  run.args = {"import", file};
  run.env = {{"LOGBOOK_PROGRESS_DELAY_MS", "0"}};
  run.stderr_terminal = true;
  run.signal = signal;
  run.signal_when_err_shows = "importing [";
  return run_program(run);
}

// An empty LOGBOOK database, as mklogbook builds it.
inline void build_log(const std::string& dir) {
  run_in(dir, LOGBOOK_MKLOGBOOK_PATH);
}

// A database filled by the example program: 4 contacts logged, 1 deleted, so 3
// records and 1 freed, every tree one leaf.
inline void build_contacts_log(const std::string& dir) {
  build_log(dir);
  run_in(dir, LOGBOOK_CONTACTS_PATH);
}

// A database of count contacts added through the engine by this process.
inline void build_large_log(const std::string& dir, int count) {
  build_log(dir);
  const ChangeDir in(dir);
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  for (int i = 0; i < count; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
    const std::vector<char> r =
        contact("261222", time, "K" + std::to_string(i), "", std::to_string(i % 40));
    ASSERT_EQ(record_add(kLogbook, r.data()), 0) << i;
  }
  close_database();
}

// Leaves LOGBOOK.x01 marked in use, as a program that ended without closing it does,
// and cuts LOGBOOK.x02 short of its header.
inline void damage_log(const std::string& dir) {
  std::vector<std::uint8_t> x01 = read_file(dir + "/LOGBOOK.x01");
  ASSERT_GE(x01.size(), 512u);
  x01[16] = 1;
  write_file(dir + "/LOGBOOK.x01", x01);
  std::filesystem::resize_file(dir + "/LOGBOOK.x02", 100);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The bytes of every file in a folder, by name.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> folder_bytes(
    const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.emplace_back(entry.path().filename().string(), read_file(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The records of a LOGBOOK data file (98 bytes each after its 10-byte header), sorted,
// to compare two logs record by record whatever order they were stored in.
inline std::vector<std::string> sorted_records(const std::string& data_file) {
  const std::vector<std::uint8_t> data = read_file(data_file);
  std::vector<std::string> all;
  for (std::size_t at = 10; at + 98 <= data.size(); at += 98) {
    all.emplace_back(data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(at + 98));
  }
  std::sort(all.begin(), all.end());
  return all;
}

struct ForkedEnd {
  int exit_status = -1;  // -1 when a signal ended it
  std::string out;
  std::string err;
};

// Runs body() in a forked child with its standard output and standard error captured
// apart; the child ends with body's result as its status.
inline ForkedEnd run_forked(const std::function<int()>& body) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    alarm(30);
    const int status = body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
  close(out[1]);
  close(err[1]);
  // The child writes little: one pipe's buffer holds it until the other is read.
  ForkedEnd end;
  for (auto [fd, text] : {std::pair{out[0], &end.out}, std::pair{err[0], &end.err}}) {
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      text->append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  return end;
}

// A forked child of the test that holds the LOGBOOK of a folder open through the
// engine from construction until destruction: to write (open_database), or only to
// read (open_database_readonly) when read_only.
class LogHolder {
 public:
  explicit LogHolder(const std::string& dir, bool read_only = false) {
    int ready[2];
    int release[2];
    // Close-on-exec: a program the test runs meanwhile must not keep the release pipe open.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      alarm(60);
      const FileNo files[] = {kLogbook, -1};
      if (chdir(dir.c_str()) != 0 ||
          (read_only ? open_database_readonly("", files) : open_database("", files)) != 0) {
        _exit(3);
      }
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(4);
      static_cast<void>(read(release[0], &c, 1));
      close_database();
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char c = 0;
    opened_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~LogHolder() {
    close(release_fd_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  LogHolder(const LogHolder&) = delete;
  LogHolder& operator=(const LogHolder&) = delete;

  // True once the child has the log open.
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool opened_ = false;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_TOOL_TOOL_H_
