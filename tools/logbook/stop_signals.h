// How a command ends when a signal asks it to, or when its output goes nowhere: always
// with the log closed and nothing of it left marked in use.
//
// For the lifetime of a StopSignals, SIGINT, SIGTERM, SIGHUP and SIGXFSZ only record
// that the command is to stop (stop_requested), and SIGPIPE is ignored, so that a write
// to a pipe whose reader has gone fails with EPIPE instead of ending the process. A
// command that walks the log asks stop_requested between two contacts and, once it is
// set, ends the walk, closes the log and says so (say_stopped); a command that makes
// one change, one check or one repair finishes it, closes the log and ends with its own
// status. A write that fails with EPIPE is the end of the output: the command stops,
// closes the log and exits kExitOutputClosed (141, what a shell expects of a command
// that SIGPIPE ended), silently.
//
// Invariants
//  (1) While a StopSignals exists, none of the five signals ends the process.
//  (2) Scopes nest: only the outermost one changes the signals' actions, and its end
//      puts back the actions it found.
//  (3) A signal once recorded stays recorded for the rest of the process.
#ifndef LOGBOOK_TOOLS_LOGBOOK_STOP_SIGNALS_H_
#define LOGBOOK_TOOLS_LOGBOOK_STOP_SIGNALS_H_

#include <string_view>

namespace logbook {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// True once SIGINT, SIGTERM, SIGHUP or SIGXFSZ has come while a StopSignals existed.
[[nodiscard]] bool stop_requested();

// A descriptor that is readable once a stop has been recorded, for a loop that waits in
// poll; -1 when no pipe could be made. Made on the first call.
[[nodiscard]] int stop_wake_fd();

// In a forked child that runs a command of its own inside its parent's StopSignals:
// no stop is recorded yet, the five signals act again as a StopSignals makes them act
// (whatever actions were set since, as by a held terminal), and the wake descriptor is
// the parent's no more.
void restart_stop_signals();

// Says on standard error that a signal stopped the command after contacts contacts,
// followed by note (e.g. "; nothing was written"); kExitFailed.
[[nodiscard]] int say_stopped(long contacts, const char* note);

// Writes text to standard output (buffered); false once a write to it has failed. The
// errno of the first failure is kept (output_error); since finish_output reports it, a
// command that writes its output in one piece need not look at the result.
bool write_out(std::string_view text);

// The errno of the first write_out that failed, or 0.
[[nodiscard]] int output_error();

// True when a write to standard output that failed with error (an errno; 0 when not
// known) failed because the output's reader has gone: EPIPE, or a pipe or socket with
// no reader left.
[[nodiscard]] bool output_closed(int error);

// Ends the standard output of a command that ended with status: writes what is
// buffered and gives status when that and every write_out went through, or when
// status is a failure already (the command has said why); kExitOutputClosed when the
// reader has gone; otherwise says on standard error that the output could not be
// written in full and why (the errno of the failed write_out or flush), and gives
// kExitFailed.
[[nodiscard]] int finish_output(int status);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_STOP_SIGNALS_H_
