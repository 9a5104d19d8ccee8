// The schema's files in a database folder as check and repair see them: their names,
// their paths under a folder of any length, handles that close themselves, and the
// pace at which long work reports its progress.
//
// Names are the schema's own ("LOGBOOK.dat", "LOGBOOK.x01"), formed with an empty
// prefix, so they always fit the engine's 64-byte name buffers; only paths, which may
// be longer, are std::string. A slot of the index table opened on such a path keeps a
// shortened copy of it for display only.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_FOLDER_H_
#define LOGBOOK_RECOVERY_FOLDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <logbook/logbook.h>

#include "platform/host.h"

namespace logbook {

// The file names of one schema file.
struct SchemaNames {
  std::string table;                 // the schema's name, "LOGBOOK"
  std::string data;                  // "LOGBOOK.dat"
  std::vector<std::string> indexes;  // "LOGBOOK.x01" ... in KeyNo order
};

// The names of file (a schema FileNo).
SchemaNames schema_names(FileNo file);

// folder + "/" + name.
std::string path_in(const std::string& folder, const std::string& name);

// What to say of a LOGBOOK.dat that does not exist in folder, as a phrase to follow its
// name: that repair cannot make it from the other files, naming the backup folders
// (backup-*/ of folder) that hold a LOGBOOK.dat, when any other file of the database
// or such a backup is there; else that mklogbook makes an empty log, with nothing_there
// set (no file of the database and no such backup is there).
std::string missing_log_text(const std::string& folder, bool& nothing_there);
// "NAME is a FIFO, not a regular file" (host_file_kind) for the first of the
// database's files in folder that is not a regular file: every schema file's data
// file and indexes, each also with the suffix of a file written beside it, then extra;
// "" when none is.
std::string find_not_regular(const std::string& folder, const std::vector<std::string>& extra);

// A host handle owned for a scope: closed when it goes, kNoHandle meaning none.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(Handle h) : h_(h) {}
  ~FileHandle() { reset(); }
  FileHandle(FileHandle&& other) noexcept : h_(other.h_) { other.h_ = kNoHandle; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  Handle get() const { return h_; }
  bool valid() const { return h_ != kNoHandle; }
  // Closes the handle now; 0, or -1 when the host reports the close failed.
  int reset();

 private:
  Handle h_ = kNoHandle;
};

// Writes the n bytes at bytes to h at offset in one transfer; 0, or -1 with errno (EIO
// when the write falls short).
int write_all(Handle h, std::int64_t offset, const void* bytes, std::size_t n);

// Tells a ProgressFn how far a phase is, at most once every kProgressStep units and
// always at its end.
class Progress {
 public:
  static constexpr long kProgressStep = 8192;

  Progress(const ProgressFn& fn, std::string phase, long total)
      : fn_(fn), phase_(std::move(phase)), total_(total) {
    if (fn_) fn_(phase_.c_str(), 0, total_);
  }
  void at(long done) {
    if (!fn_ || (done - last_ < kProgressStep && done != total_)) return;
    last_ = done;
    fn_(phase_.c_str(), done, total_);
  }

 private:
  const ProgressFn& fn_;
  std::string phase_;
  long total_;
  long last_ = 0;
};

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_FOLDER_H_
