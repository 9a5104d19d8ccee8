// Runs a program as a child process and collects what it did: its standard output and
// standard error (a pipe, or a terminal) as bytes, and how it ended. The child works in
// a given folder, gets a given standard input (then end of input) and the test's
// environment with some variables set or replaced, e.g. LOGBOOK_FAULTS to make its host
// calls fail.
#ifndef LOGBOOK_TESTS_SUPPORT_RUN_PROGRAM_H_
#define LOGBOOK_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <string>
#include <utility>
#include <vector>

namespace logbook::testing {

struct ProgramRun {
  std::string path;                                      // the executable
  std::string dir = ".";                                 // the child's working folder
  std::vector<std::string> args;                         // arguments after the program name
  std::string input;                                     // all of standard input
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
  int timeout_seconds = 60;                              // the child is killed after this long
  // When the test runs as the superuser, the child runs as the unprivileged user 65534
  // so that file permissions bind it (e.g. to test a read-only folder).
  bool unprivileged = false;
  // Standard error is a pseudo-terminal in raw mode (its bytes come back unchanged), so
  // that the child draws what it draws only on a terminal; standard output stays a pipe.
  bool stderr_terminal = false;
  // When set, the child gets this signal once, as soon as its standard error shows
  // signal_when_err_shows (e.g. a progress bar, to stop a long run half way).
  int signal = 0;
  std::string signal_when_err_shows;
};

// Copies the executable at program into folder, both open to every user, so that an
// unprivileged child (which may not reach the build folder) can run it; the copy's path.
// Throws std::runtime_error when it cannot be made.
std::string unprivileged_copy(const std::string& folder, const std::string& program);

struct ProgramResult {
  std::string out;         // standard output, byte for byte
  std::string err;         // standard error, byte for byte
  int exit_status = -1;    // the status passed to exit, or -1 when it did not exit
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // killed after timeout_seconds
};

// Runs the program to its end. A child that cannot be started exits with status 127.
ProgramResult run_program(const ProgramRun& run);

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_RUN_PROGRAM_H_
