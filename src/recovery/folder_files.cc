// The files of a database folder as <logbook/folder.h> gives them to the programs above
// the engine: whether they are there, who holds them, locks for a scope, and the
// programs' own files beside them.
#include <cerrno>
#include <cstdint>
#include <string>

#include <logbook/folder.h>

#include "platform/file_handle.h"
#include "platform/host.h"

namespace logbook {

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
    static_cast<void>(host_sync_dir(folder.c_str()));
    return 0;
  }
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
  if (host_read(h.get(), 0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace logbook
