// The files of a database folder as <logbook/folder.h> gives them to the programs above
// the engine: whether they are there, who holds them, locks for a scope, and the
// programs' own files beside them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <logbook/folder.h>

#include "platform/file_handle.h"
#include "platform/host.h"

namespace logbook {

// Opens each data and index file of the list, which ends at -1, and stops at the first that does
// not open. A file that exists but cannot be opened for reading counts as absent too; an empty
// list gives true.
bool schema_files_present(const std::string& folder, const FileNo* files) {
  for (const FileNo* file = files; *file != -1; ++file) {
    const SchemaNames names = schema_names(*file);
    std::vector<std::string> all = names.indexes;
    all.push_back(names.data);
    for (const std::string& name : all) {
      const FileHandle h(host_open_readonly(path_in(folder, name).c_str()));
      if (!h.valid()) return false;
    }
  }
  return true;
}

// True as soon as the probe finds one index of file in the state kind. An index that cannot be
// opened is passed over, so a file without indexes gives false.
bool indexes_held(const std::string& folder, FileNo file, LockHeld kind) {
  for (const std::string& name : schema_names(file).indexes) {
    const FileHandle h(host_open_readonly(path_in(folder, name).c_str()));
    if (!h.valid()) continue;
    LockHeld held = LockHeld::Free;
    if (host_lock_probe(h.get(), held) == 0 && held == kind) return true;
  }
  return false;
}

void IndexLocks::reset() {
  for (const Handle h : handles_) static_cast<void>(host_close(h));
  handles_.clear();
}

// When a held index makes this return false, the handles taken before it stay in locks, to be
// given up with reset(). An index that does not open is skipped.
bool lock_indexes(const std::string& folder, const FileNo* files, IndexLocks& locks) {
  for (const FileNo* file = files; *file != -1; ++file) {
    for (const std::string& name : schema_names(*file).indexes) {
      FileHandle h(host_open(path_in(folder, name).c_str()));
      if (!h.valid()) continue;
      if (host_lock(h.get()) != 0 && errno == EAGAIN) return false;
      locks.handles_.push_back(h.release());
    }
  }
  return true;
}

std::string holder_record_line(const HolderRecord& record) {
  return std::to_string(record.pid) + " " + record.command + "\n";
}

// Takes a line such as "4121 logbook serve" apart into pid 4121 and command "logbook serve". The
// record is written only after the last test, so on false it keeps what it held.
bool holder_record_read(const std::string& folder, HolderRecord& record) {
  // The record is one short line: its first bytes are all there is to read.
  char bytes[256];
  long got = -1;
  {
    const FileHandle h(host_open_readonly(path_in(folder, kHolderFile).c_str()));
    if (h.valid()) got = host_read(h.get(), 0, bytes, sizeof bytes);
  }
  if (got <= 0) return false;
  std::string line(bytes, static_cast<std::size_t>(got));
  // Without a newline find() gives npos, and min() then keeps the whole line.
  line.resize(std::min(line.find('\n'), line.size()));
  const std::size_t space = line.find(' ');
  if (space == 0 || space == std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(line.c_str(), &end, 10);
  // The number must end right at the first space: in "41x serve" strtol stops at the x, and the
  // line is turned down. An overflow shows only in errno, which is why it was cleared before the
  // call.
  if (end != line.c_str() + space || errno != 0 || pid <= 0 || pid > INT32_MAX) return false;
  const std::size_t command = line.find_first_not_of(' ', space);
  if (command == std::string::npos) return false;
  // The caller's own record, or one left by a process that has ended, does not count as a holder.
  if (pid == host_process_id() || !host_process_running(static_cast<int>(pid))) return false;
  record.pid = static_cast<int>(pid);
  record.command = line.substr(command);
  return true;
}

bool holder_is_owner(const HolderRecord& record) {
  return record.command == "logbook screen" || record.command == "logbook serve";
}

std::string owner_refusal_text(const HolderRecord& owner) {
  return "LOGBOOK is held by " + owner.command + ", pid " + std::to_string(owner.pid) +
         "; close the log there first (nothing was changed)";
}

// Writes the bytes to a file named for name and this process's pid, syncs and closes it, and only
// then renames it over name. A failure before the rename leaves the old file as it was.
int folder_file_replace(const std::string& folder, const std::string& name,
                        std::string_view bytes) {
  const std::string path = path_in(folder, name);
  const std::string beside = path + "." + std::to_string(host_process_id());
  int written = -1;
  {
    FileHandle h(host_create(beside.c_str()));
    if (h.valid() && write_all(h.get(), 0, bytes.data(), bytes.size()) == 0 &&
        host_sync(h.get()) == 0)
      written = h.reset();
  }
  if (written == 0 && host_rename(beside.c_str(), path.c_str()) == 0) {
    // The new file is already in place here, so a failed sync of the folder does not turn the
    // result into an error.
    static_cast<void>(host_sync_dir(folder.c_str()));
    return 0;
  }
  // Removing the unfinished file may set errno itself; the caller is to see the first failure.
  const int reason = errno;
  static_cast<void>(host_remove(beside.c_str()));
  errno = reason;
  return -1;
}

int folder_file_read(const std::string& folder, const std::string& name, std::string& bytes) {
  bytes.clear();
  const FileHandle h(host_open_readonly(path_in(folder, name).c_str()));
  if (!h.valid()) return -1;
  const std::int64_t size = host_file_size(h.get());
  if (size < 0) {
    errno = EIO;
    return -1;
  }
  bytes.resize(static_cast<std::size_t>(size));
  errno = 0;
  // A read that comes up short may set no errno, so the 0 stored above is how EIO gets chosen for
  // it.
  if (host_read(h.get(), 0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace logbook
