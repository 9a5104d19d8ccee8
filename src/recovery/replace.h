// How repair changes files so that it can be ended at any moment: every file it will
// change is first copied into a backup folder, and then replaced by a new file written
// beside it (NAME.repair), synced, and renamed over it in one step. Until the rename
// the old file stands whole; after it the new one does; a NAME.repair left behind by a
// repair that was ended is only a part-written copy and is removed by the next one.
//
// Invariants
//  (1) A Replacement's file is locked from its creation until the Replacement goes, so
//      that the lock a repair holds on a database file passes to the file that takes
//      its place, and no program opens it before the repair is done.
//  (2) Nothing is renamed over a database file before its new content is on the disk;
//      the folder's entries are sent to the disk after each rename.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_REPLACE_H_
#define LOGBOOK_RECOVERY_REPLACE_H_

#include <string>
#include <vector>

#include "recovery/folder.h"

namespace logbook {

// The suffix of a file written beside the one it will replace.
inline constexpr const char* kBesideSuffix = ".repair";

class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(Replacement&&) = default;
  Replacement& operator=(Replacement&&) = delete;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Creates the empty file path + ".repair" and locks it. 0, or -1 with errno.
  int begin(const std::string& folder, const std::string& path);
  Handle handle() const { return file_.get(); }
  // Sends the new file to the disk and renames it over path; the folder's entries
  // follow. The file stays open and locked. 0, or -1 with errno.
  int commit();

 private:
  std::string folder_;
  std::string path_;
  FileHandle file_;
  bool committed_ = false;
};

// Copies the file at from to a new file at to and sends it to the disk. 0, or -1 with
// errno.
int copy_file(const std::string& from, const std::string& to);
// Copies every byte of from to to from offset 0. 0, or -1 with errno.
int copy_contents(Handle from, Handle to);

// Makes the backup folder backup-YYYYMMDD-HHMMSS in folder, named for the time now in
// UTC, with -2, -3 ... after it when that name is taken; its name goes to name. 0, or
// -1 with errno.
int make_backup_folder(const std::string& folder, std::string& name);

// Appends lines (each ended by a newline) to the file at path, creating it when
// missing, and sends them to the disk. 0, or -1 with errno.
int append_lines(const std::string& folder, const std::string& path,
                 const std::vector<std::string>& lines);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_REPLACE_H_
