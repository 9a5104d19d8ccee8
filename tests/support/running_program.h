// A program left running beside the test, e.g. `logbook serve`: started in the
// background with its standard output and standard error read as it writes them, so
// that the test waits for a line, does its work meanwhile, and then stops it with a
// signal (or kills it outright) and collects how it ended.
#ifndef LOGBOOK_TESTS_SUPPORT_RUNNING_PROGRAM_H_
#define LOGBOOK_TESTS_SUPPORT_RUNNING_PROGRAM_H_

#include <sys/types.h>

#include <string>

#include "support/run_program.h"

namespace logbook::testing {

class RunningProgram {
 public:
  // Starts run's program (its path, folder, arguments and environment; standard input is
  // /dev/null); throws std::runtime_error when it cannot.
  explicit RunningProgram(const ProgramRun& run);
  // Kills the program if it still runs, and waits for it.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads what the program writes until its standard output holds text count times;
  // false after timeout_ms without it, or when the program ended first.
  bool wait_for_out(const std::string& text, int count = 1, int timeout_ms = 10000);
  // Reads what the program writes until its standard output holds a whole line that
  // starts with start, and returns the first such line without its line feed; "" after
  // timeout_ms without one.
  std::string line_starting(const std::string& start, int timeout_ms = 10000);
  // Reads what the program writes until it has ended and returns its exit status, or -1
  // when a signal ended it or it did not end within timeout_ms (it is then killed).
  int wait_exit(int timeout_ms = 10000);
  // Sends the program a signal.
  void signal(int number) const;
  // Reads what is there without waiting.
  void poll_output() { pump(0); }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads what comes within timeout_ms; false once both outputs have ended.
  bool pump(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_RUNNING_PROGRAM_H_
