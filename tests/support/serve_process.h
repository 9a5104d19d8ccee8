// `logbook serve` started by a test in the background on a folder, so that the commands
// the test runs meanwhile find the log held by a live owner: started, waited for until
// it says where it listens, and ended by a signal the test chooses (SIGKILL included).
// Its standard output and standard error go to files of a folder of its own, so that
// however much it says, it never waits for the test to read.
#ifndef LOGBOOK_TESTS_SUPPORT_SERVE_PROCESS_H_
#define LOGBOOK_TESTS_SUPPORT_SERVE_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace logbook::testing {

struct ServeRun {
  std::string path;       // the logbook executable
  std::string dir = ".";  // the log's folder, its working folder
  std::vector<std::string> args = {"serve", "--udp", "off"};  // after the program name
  std::vector<std::pair<std::string, std::string>> env;       // set on top of the test's own
  int listen_timeout_ms = 10000;                              // how long to wait for it to listen
};

class ServeProcess {
 public:
  // Starts the program, every signal at its default action and none blocked, and waits
  // until its standard output has a whole line (where it listens) or it has ended.
  explicit ServeProcess(const ServeRun& run);
  // Kills the program if it still runs, and reaps it.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // True when it said where it listens and was still running then.
  [[nodiscard]] bool listening() const { return listening_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Sends signal and waits up to timeout_ms for the end: the exit status, or -1 when a
  // signal ended it (or it did not end in time: it is then killed).
  int stop(int signal, int timeout_ms = 10000);

  // What it has written so far.
  [[nodiscard]] std::string out() const;
  [[nodiscard]] std::string err() const;

 private:
  // Reaps the program if it has ended; true when it has.
  bool reaped(int timeout_ms);

  TempDir outputs_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
  bool listening_ = false;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_SERVE_PROCESS_H_
