// The record of which program holds the log of the current folder: the file
// LOGBOOK.holder, one line "PID COMMAND" ("4711 logbook screen") as <logbook/folder.h>
// reads and words it, written by a `logbook` command that writes once it holds LOGBOOK
// open and removed before it lets the log go. Commands that only read write no record:
// they may run on a read-only file system, and many of them may hold the log at once.
// The locks that guard the log name no process, so this file is how a command that
// finds the log held can say who holds it.
//
// Invariants
//  (1) The file is written whole or not at all: a temporary file renamed over it.
//  (2) Only a command that holds LOGBOOK's exclusive locks writes or removes it, so a
//      command never takes away the record of another.
//  (3) A record whose process has ended, or one found while no program holds an
//      exclusive lock of LOGBOOK, is stale and never shown.
// Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_
#define LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_

#include <optional>
#include <string>

#include <logbook/folder.h>

namespace logbook {

// The command this process writes into its record ("logbook add").
void set_holder_command(const std::string& command);

// Writes this process's record; called once the log is open. A record that cannot be
// written is left out (the log is used all the same). Its removal at the normal end of
// the process is arranged on the first call.
void claim_holder();
// Removes the record this process wrote, if any; called before the log is closed.
void release_holder();

// True when a running program that writes holds one of LOGBOOK's indexes (its
// exclusive lock).
bool log_locked();
// True when running programs that only read hold one of LOGBOOK's indexes (shared
// locks).
bool log_read_elsewhere();
// The record of the program that holds the log now; none when there is no record, it
// cannot be read, it is stale, or it is this process's own.
std::optional<HolderRecord> current_holder();
// " (pid 4711, logbook screen)" for the holder of the log now, "" when none is known.
std::string holder_note();
// The owner (holder_is_owner) that holds the log now, if one does.
std::optional<HolderRecord> current_owner();
// When an owner holds the log: says on standard error "logbook: LOGBOOK is held by
// logbook screen, pid 4711; close the log there first (nothing was changed)" and
// returns true. For the commands that replace or rebuild the log's files, which are
// refused while an owner works on them, at once and however long they would wait.
bool refuse_for_owner();

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_
