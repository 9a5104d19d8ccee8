/*
 * Writes new content and sends it to the disk, either through a Replacement, which swaps a whole
 * file in by rename, or by plain copies and appended lines. A Replacement is used in the order
 * begin, writes through handle(), commit; one destroyed before its rename succeeded removes the
 * file it made beside the old one.
 */
#include "recovery/replace.h"

#include <cerrno>
#include <ctime>

namespace logbook {
namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
constexpr int kMaxBackupSuffix = 1000;

}  // namespace

Replacement::~Replacement() {
  if (file_.valid() && !committed_) static_cast<void>(host_remove((path_ + kBesideSuffix).c_str()));
}

int Replacement::begin(const std::string& folder, const std::string& path) {
  folder_ = folder;
  path_ = path;
  file_ = FileHandle(host_create((path + kBesideSuffix).c_str()));
  if (!file_.valid()) return -1;
  // When the lock fails the new file already exists; the destructor removes it.
  return host_lock(file_.get());
}

int Replacement::commit() {
  if (host_sync(file_.get()) != 0) return -1;
  if (host_rename((path_ + kBesideSuffix).c_str(), path_.c_str()) != 0) return -1;
  // Set before the folder is synced: if that sync fails the caller gets -1, yet the new file
  // already stands at path and the destructor has nothing to remove.
  committed_ = true;
  return host_sync_dir(folder_.c_str());
}

int copy_contents(Handle from, Handle to) {
  std::vector<std::uint8_t> buffer(kCopyChunk);
  for (std::int64_t offset = 0;;) {
    const long got = host_read(from, offset, buffer.data(), buffer.size());
    if (got < 0) return -1;
    // A short read is not the end; only a read of 0 bytes is.
    if (got == 0) return 0;
    if (write_all(to, offset, buffer.data(), static_cast<std::size_t>(got)) != 0) return -1;
    offset += got;
  }
}

int copy_file(const std::string& from, const std::string& to) {
  const FileHandle in(host_open_readonly(from.c_str()));
  if (!in.valid()) return -1;
  FileHandle out(host_create(to.c_str()));
  if (!out.valid()) return -1;
  if (copy_contents(in.get(), out.get()) != 0 || host_sync(out.get()) != 0) return -1;
  // Closes here, not in the destructor, so that a failed close reaches the caller.
  return out.reset();
}

int make_backup_folder(const std::string& folder, std::string& name) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "backup-%Y%m%d-%H%M%S", std::gmtime(&now)) == 0) {
    errno = EINVAL;
    return -1;
  }
  for (int n = 1; n <= kMaxBackupSuffix; ++n) {
    name = n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n);
    // Making the folder is itself the test for a free name, so two repairs in the same second
    // cannot share one. When every suffix is taken, errno is still EEXIST.
    if (host_make_dir(path_in(folder, name).c_str()) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int append_lines(const std::string& folder, const std::string& path,
                 const std::vector<std::string>& lines) {
  FileHandle file(host_open(path.c_str()));
  const bool made = !file.valid() && errno == ENOENT;
  if (made) file = FileHandle(host_create(path.c_str()));
  if (!file.valid()) return -1;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::int64_t end = host_file_size(file.get());
  if (end < 0 || write_all(file.get(), end, text.data(), text.size()) != 0 ||
      host_sync(file.get()) != 0 || file.reset() != 0) {
    return -1;
  }
  // Only a new file adds a folder entry that has to reach the disk.
  return made ? host_sync_dir(folder.c_str()) : 0;
}

}  // namespace logbook
