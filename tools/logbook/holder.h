// The record of which program holds the log of the current folder: the file
// LOGBOOK.holder, one line "PID COMMAND" ("4711 logbook screen"), written by a
// `logbook` command once it holds LOGBOOK open and removed before it lets the log go.
// The locks that guard the log name no process, so this file is how a command that
// finds the log held can say who holds it.
//
// Invariants
//  (1) The file is written whole or not at all: a temporary file renamed over it.
//  (2) Only a command that holds LOGBOOK's locks writes or removes it, so a command
//      never takes away the record of another.
//  (3) A record whose process has ended, or one found while nothing holds LOGBOOK's
//      locks, is stale and never shown.
// Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_
#define LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_

#include <optional>
#include <string>

namespace logbook {

constexpr const char* kHolderFile = "LOGBOOK.holder";

// The holder of the log as its record names it.
struct HolderRecord {
  int pid = 0;
  std::string command;  // "logbook add"
};

// The command this process writes into its record ("logbook add").
void set_holder_command(const std::string& command);

// Writes this process's record; called once the log is open. A record that cannot be
// written is left out (the log is used all the same). Its removal at the normal end of
// the process is arranged on the first call.
void claim_holder();
// Removes the record this process wrote, if any; called before the log is closed.
void release_holder();

// True when a running program holds a lock on one of LOGBOOK's indexes.
bool log_locked();
// The record of the program that holds the log now; none when there is no record, it
// cannot be read, it is stale, or it is this process's own.
std::optional<HolderRecord> current_holder();
// " (pid 4711, logbook screen)" for the holder of the log now, "" when none is known.
std::string holder_note();

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_HOLDER_H_
