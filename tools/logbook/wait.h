// How a `logbook` command comes to hold the files of its folder when another command
// may hold them: it tries again, with short and growing pauses, until the wait given
// by --wait has passed, and opens the log's files in one order (LOGBOOK, then PREFIX,
// PFX_TRANS, OFFSET), so that two commands never wait on each other. The prefix tables
// are opened together, so the engine never opens PREFIX on demand behind PFX_TRANS.
//
// The engine is asked to answer a file held by a running program with EBUSY (see
// set_open_answers_busy); a file left open by a program that ended is still its fatal
// report, which says to run `logbook repair`.
// Commands that only read open the log for reading (open_database_readonly): any
// number of them together, each waiting while a writer holds it, as a writer waits
// while they hold it.
// Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_WAIT_H_
#define LOGBOOK_TOOLS_LOGBOOK_WAIT_H_

#include <functional>

#include <logbook/logbook.h>

namespace logbook {

constexpr double kDefaultWaitSeconds = 10;

// How long later calls of keep_trying go on trying, in seconds (0: one try).
void set_wait_limit(double seconds);

// Calls attempt until it returns true or the wait has passed, pausing between two
// tries, or until a stop signal has come (stop_signals.h); true when an attempt
// succeeded. attempt is called at least once.
bool keep_trying(const std::function<bool()>& attempt);

// How a command holds the log: to write, or only to read.
enum class LogAccess { write, read };

// open_database("", files) (open_database_readonly for read), tried again while a
// running program holds one of them; 0, or -1 with errno EBUSY when one is still held
// after the wait (nothing of files open then). Other refusals are the open's.
int open_waiting(const FileNo* files, LogAccess access = LogAccess::write);

// Opens LOGBOOK as open_waiting does and, to write, writes this process's holder
// record; true when it is open. False after a message on standard error: LOGBOOK still
// held after the wait ("logbook: LOGBOOK is open in another program (pid 4711, logbook
// screen)", or for a writer that readers kept out "logbook: LOGBOOK is being read by
// another program"), or open already in this process.
bool open_log_waiting(LogAccess access = LogAccess::write);
// Removes this process's holder record, then closes every open file of the database.
void close_log();

// In an owner's forked child (owner/child.h), where the log the owner holds is open
// already: from now on open_log_waiting takes it as open, for either access, and
// close_log writes back what the command changed (flush_database; a failure is the
// engine's fatal report) and leaves every file open and the holder record alone.
void serve_held_log();
// True after serve_held_log.
[[nodiscard]] bool serving_held_log();

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_WAIT_H_
