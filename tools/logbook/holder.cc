// LOGBOOK.holder: who holds the log.
#include "tools/logbook/holder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <logbook/folder.h>
#include <logbook/logbook.h>

#include "log/contact_fields.h"

namespace logbook {
namespace {

std::string holder_command = "logbook";
bool claimed = false;
// Set once atexit() has accepted release_holder(); until then each successful claim tries again,
// and afterwards none registers it twice.
bool release_at_exit = false;

}  // namespace

void set_holder_command(const std::string& command) {
  holder_command = command;
}

void claim_holder() {
  // The pid keeps two processes from writing the same temporary file.
  const std::string temporary = std::string(kHolderFile) + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << holder_record_line({getpid(), holder_command});
    // Closed before the test, so that a failed flush shows in the stream's state and nothing
    // incomplete is renamed.
    out.close();
    if (!out || std::rename(temporary.c_str(), kHolderFile) != 0) {
      std::remove(temporary.c_str());
      return;
    }
  }
  claimed = true;
  if (!release_at_exit) release_at_exit = std::atexit(release_holder) == 0;
}

void release_holder() {
  if (!claimed) return;
  // Cleared first, so that the call at exit after an earlier release removes nothing: by then the
  // file may be another process's record.
  claimed = false;
  std::remove(kHolderFile);
}

bool log_locked() {
  return indexes_held(".", kLogbook, LockHeld::Exclusive);
}

bool log_read_elsewhere() {
  return indexes_held(".", kLogbook, LockHeld::Shared);
}

std::optional<HolderRecord> current_holder() {
  HolderRecord record;
  // A readable record is not enough, since a file can outlive its writer's hold; an exclusive lock
  // must be held as well.
  if (!holder_record_read(".", record) || !log_locked()) return std::nullopt;
  return record;
}

std::string holder_note() {
  const std::optional<HolderRecord> holder = current_holder();
  if (!holder) return "";
  return " (pid " + std::to_string(holder->pid) + ", " + holder->command + ")";
}

std::optional<HolderRecord> current_owner() {
  std::optional<HolderRecord> holder = current_holder();
  // A holder that is no owner gives none here, though holder_note() still names it.
  if (!holder || !holder_is_owner(*holder)) return std::nullopt;
  return holder;
}

bool refuse_for_owner() {
  const std::optional<HolderRecord> owner = current_owner();
  // False does not mean that the log is free: a command that is no owner may hold it.
  if (!owner) return false;
  std::fprintf(stderr, "logbook: %s\n", owner_refusal_text(*owner).c_str());
  return true;
}

}  // namespace logbook
