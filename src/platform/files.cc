// POSIX files for the host layer: positioned transfers, open-file-description locks,
// syncing and renaming, no text mode.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/faults.h"
#include "platform/host.h"

namespace logbook {
namespace {

// Fails the call as the armed fault says; true when the caller must return -1.
bool injected_failure(HostCall kind) {
  if (fault_check(kind) == FaultVerdict::Proceed) return false;
  errno = EIO;
  return true;
}

// Handles are never 0: a descriptor 0 (standard input was closed) is moved up.
Handle keep_positive(int fd) {
  if (fd != 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

// Closes fd, keeping errno as it stands; -1.
int close_failed(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

// Opens path with flags and O_NONBLOCK, so that a FIFO or a device cannot hold the
// call, and keeps the handle only for a regular file; O_NONBLOCK is then cleared. -1
// with errno EISDIR for a folder, kNotRegularFile for anything else that is not a
// regular file, or the host's reason.
Handle open_regular(const char* path, int flags) {
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return kNoHandle;
  struct stat st {};
  if (fstat(fd, &st) != 0) return close_failed(fd);
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    return close_failed(fd);
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return close_failed(fd);
  return keep_positive(fd);
}

}  // namespace

int host_remove(const char* path) {
  if (injected_failure(HostCall::Remove)) return -1;
  return unlink(path) == 0 ? 0 : -1;
}

Handle host_create(const char* path) {
  if (injected_failure(HostCall::Create)) return kNoHandle;
  return open_regular(path, O_RDWR | O_CREAT | O_TRUNC);
}

Handle host_open(const char* path) {
  if (injected_failure(HostCall::Open)) return kNoHandle;
  return open_regular(path, O_RDWR);
}

Handle host_open_readonly(const char* path) {
  if (injected_failure(HostCall::Open)) return kNoHandle;
  return open_regular(path, O_RDONLY);
}

const char* host_file_kind(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a file";
}

int host_folder_readable(const char* path) {
  if (injected_failure(HostCall::Open)) return -1;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

int host_list_folder(const char* path, std::vector<std::string>& names) {
  if (injected_failure(HostCall::Open)) return -1;
  DIR* dir = opendir(path);
  if (dir == nullptr) return -1;
  names.clear();
  errno = 0;
  for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int saved = errno;
  closedir(dir);
  errno = saved;
  return saved == 0 ? 0 : -1;
}

int host_close(Handle h) {
  if (injected_failure(HostCall::Close)) {
    close(h);  // the handle is gone either way
    errno = EIO;
    return -1;
  }
  return close(h) == 0 ? 0 : -1;
}

namespace {

std::vector<Transfer>* transfer_log = nullptr;

// One positioned transfer of n bytes through call (pread or pwrite). The positioning
// comes first, with the fault armed for Seek and the refusal of a negative offset;
// then the fault armed for kind: a failure, or a transfer of half the bytes.
template <typename Call>
long transfer(HostCall kind, Handle h, std::int64_t offset, std::size_t n, Call call) {
  if (injected_failure(HostCall::Seek)) return -1;
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (transfer_log != nullptr) transfer_log->push_back({kind, h, offset, n});
  const FaultVerdict verdict = fault_check(kind);
  if (verdict == FaultVerdict::Fail) {
    errno = EIO;
    return -1;
  }
  if (verdict == FaultVerdict::Short) n /= 2;
  ssize_t moved;
  do {
    moved = call(n, static_cast<off_t>(offset));
  } while (moved < 0 && errno == EINTR);
  return static_cast<long>(moved);
}

}  // namespace

long host_read(Handle h, std::int64_t offset, void* buffer, std::size_t n) {
  return transfer(HostCall::Read, h, offset, n,
                  [&](std::size_t count, off_t at) { return pread(h, buffer, count, at); });
}

namespace {

// True when bytes [offset, offset + n) lie in more than one page of the file.
bool spans_pages(std::int64_t offset, std::size_t n) {
  static const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || n == 0) return true;
  return offset / page != (offset + static_cast<std::int64_t>(n) - 1) / page;
}

}  // namespace

long host_write(Handle h, std::int64_t offset, const void* buffer, std::size_t n) {
  const auto write = [&](std::size_t count, off_t at) { return pwrite(h, buffer, count, at); };
  // A signal whose action ends the process, arriving while the kernel copies a write
  // that spans two pages, can cut the write at the page boundary and leave half a
  // record (a write inside one page is done whole or not at all). Such signals wait
  // until a write that spans pages is done; only SIGKILL cannot be held.
  if (!spans_pages(offset, n)) return transfer(HostCall::Write, h, offset, n, write);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  const bool held = sigprocmask(SIG_BLOCK, &all, &before) == 0;
  const long written = transfer(HostCall::Write, h, offset, n, write);
  const int saved = errno;
  if (held) sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return written;
}

void host_record_transfers(std::vector<Transfer>* log) {
  transfer_log = log;
}

namespace {

// A lock description covering the whole file.
struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// Takes a lock of type on the whole file without waiting, as host_lock promises.
int lock_whole_file(Handle h, short type) {
  if (injected_failure(HostCall::Lock)) return -1;
  struct flock lock = whole_file(type);
  int rc;
  do {
    rc = fcntl(h, F_OFD_SETLK, &lock);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno == EACCES) errno = EAGAIN;
  return -1;
}

}  // namespace

int host_lock(Handle h) {
  return lock_whole_file(h, F_WRLCK);
}

int host_lock_shared(Handle h) {
  return lock_whole_file(h, F_RDLCK);
}

int host_lock_probe(Handle h, LockHeld& held) {
  if (injected_failure(HostCall::Lock)) return -1;
  // A would-be exclusive lock conflicts with a lock of either kind, and the answer
  // names the kind of the one it met.
  struct flock lock = whole_file(F_WRLCK);
  if (fcntl(h, F_OFD_GETLK, &lock) != 0) return -1;
  held = lock.l_type == F_UNLCK   ? LockHeld::Free
         : lock.l_type == F_RDLCK ? LockHeld::Shared
                                  : LockHeld::Exclusive;
  return 0;
}

int host_lock_held(Handle h) {
  LockHeld held = LockHeld::Free;
  if (host_lock_probe(h, held) != 0) return -1;
  return held == LockHeld::Free ? 0 : 1;
}

int host_sync(Handle h) {
  if (injected_failure(HostCall::Sync)) return -1;
  return fsync(h) == 0 ? 0 : -1;
}

int host_rename(const char* from, const char* to) {
  if (injected_failure(HostCall::Rename)) return -1;
  return rename(from, to) == 0 ? 0 : -1;
}

int host_make_dir(const char* path) {
  if (injected_failure(HostCall::Create)) return -1;
  return mkdir(path, 0777) == 0 ? 0 : -1;
}

int host_sync_dir(const char* path) {
  if (injected_failure(HostCall::Sync)) return -1;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = fsync(fd);
  const int saved = errno;
  close(fd);
  errno = saved;
  return rc == 0 ? 0 : -1;
}

int host_truncate(Handle h, std::int64_t size) {
  if (injected_failure(HostCall::Sync)) return -1;
  return ftruncate(h, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

std::int64_t host_file_size(Handle h) {
  struct stat st {};
  if (fstat(h, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool host_same_file(Handle a, Handle b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace logbook
