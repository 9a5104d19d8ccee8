/*
 * Writes a file under no name or a temporary one and gives it the final path only once its bytes
 * are on the disk. open prefers an unnamed file and falls back to a named one; write gathers bytes
 * that flush sends on; finish_first_free flushes, syncs and has place link or rename the result.
 * Success and failure both end in abandon, which releases the descriptor, the temporary name and
 * the hold on SIGXFSZ. That signal's state is shared by all open WholeFiles through a counter.
 */
#include "log/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace logbook {
namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr int kTemporaryTries = 100;

// WholeFiles open now, and the SIGXFSZ action the first of them found.
int files_open = 0;
void (*xfsz_before)(int) = SIG_DFL;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.PID-N.part" beside path.
std::string temporary_name(const std::string& path, int n) {
  // The root folder is made empty here, as the slash is added next: /x gives /.x.PID-1.part, not a
  // path with two slashes.
  const std::string folder = folder_of(path);
  return (folder == "/" ? "" : folder) + "/." + name_of(path) + "." +
         std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(n) + ".part";
}

// A new file of a free temporary name beside path, opened for writing; -1 with errno.
int create_temporary(const std::string& path, std::string& name) {
  for (int n = 1; n <= kTemporaryTries; ++n) {
    name = temporary_name(path, n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name is worth another number; any other error, such as a missing folder, would
    // come back for each of them.
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) name.clear();
      return fd;
    }
  }
  name.clear();
  return -1;
}

// Sends the folder's entries to the disk; a failure here leaves a whole file in place,
// so it is not reported.
void sync_folder(const std::string& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(fsync(fd));
  static_cast<void>(::close(fd));
}

}  // namespace

WholeFile::~WholeFile() {
  abandon();
}

bool WholeFile::open(const std::string& path, Mode mode) {
  // Lets an object be used again: an unfinished earlier file is dropped and its SIGXFSZ hold given
  // back before a new one is counted.
  abandon();
  path_ = path;
  mode_ = mode;
  error_ = 0;
  buffer_.clear();
  // Only the first open file saves the action; a later one would find SIG_IGN and save that as the
  // action to restore.
  if (files_open++ == 0) {
    const auto before = std::signal(SIGXFSZ, SIG_IGN);
    xfsz_before = before == SIG_ERR ? SIG_DFL : before;
  }
  holds_xfsz_ = true;
  // An unnamed file needs /proc to be given its name at the end.
  if (access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // These errors can mean that the kernel or file system has no O_TMPFILE, so a named temporary
    // file is tried. Others, such as EACCES, end the attempt.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      abandon();
      return false;
    }
  }
  fd_ = create_temporary(path, temporary_);
  if (fd_ >= 0) return true;
  const int saved = errno;
  abandon();
  errno = saved;
  return false;
}

bool WholeFile::write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) {
    errno = error_ != 0 ? error_ : EBADF;
    return false;
  }
  buffer_.append(bytes);
  return buffer_.size() < kBufferBytes || flush();
}

bool WholeFile::flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;
    }
  }
  buffer_.clear();
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

bool WholeFile::place(const std::string& path) {
  if (temporary_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (mode_ == Mode::kNew) {
      // linkat refuses an existing path with EEXIST, so the check and the naming are one step.
      return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // A name of its own first, then over path in one step.
    for (int n = 1; n <= kTemporaryTries; ++n) {
      const std::string name = temporary_name(path, n);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (std::rename(name.c_str(), path.c_str()) == 0) return true;
        const int saved = errno;
        static_cast<void>(unlink(name.c_str()));
        errno = saved;
        return false;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  if (mode_ == Mode::kReplace) return std::rename(temporary_.c_str(), path.c_str()) == 0;
  // Unlike rename, link fails on an existing path. The temporary name remains as a second link
  // until abandon removes it.
  return link(temporary_.c_str(), path.c_str()) == 0;
}

bool WholeFile::finish() {
  std::string chosen;
  return finish_first_free([this](int) { return path_; }, 1, chosen);
}

bool WholeFile::finish_first_free(const std::function<std::string(int)>& name_of, int tries,
                                  std::string& chosen) {
  chosen.clear();
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = flush();
  // Must come before place: a name given earlier could, after a crash, stand for a file whose
  // bytes never reached the disk.
  if (ok && fsync(fd_) != 0) ok = false;
  for (int n = 1; ok && n <= tries; ++n) {
    const std::string path = name_of(n);
    if (place(path)) {
      chosen = path;
      break;
    }
    // Goes on only when the name was taken and tries remain. With taken names 1 and 2, n = 3 is
    // placed; any other error stops at once.
    ok = errno == EEXIST && mode_ == Mode::kNew && n < tries;
  }
  // Kept across sync_folder and abandon, whose system calls could hide the cause from the caller.
  const int saved = errno;
  if (!chosen.empty()) sync_folder(chosen);
  abandon();
  errno = saved;
  return !chosen.empty();
}

void WholeFile::abandon() {
  if (fd_ >= 0) {
    static_cast<void>(::close(fd_));
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    // After a rename this name is already gone and unlink fails harmlessly; after a link it
    // removes the spare name.
    static_cast<void>(unlink(temporary_.c_str()));
    temporary_.clear();
  }
  buffer_.clear();
  // The flag makes a second abandon, such as the destructor's after finish, leave the counter
  // alone.
  if (holds_xfsz_) {
    if (--files_open == 0) std::signal(SIGXFSZ, xfsz_before);
    holds_xfsz_ = false;
  }
}

bool write_whole_file(const std::string& path, std::string_view bytes, WholeFile::Mode mode) {
  WholeFile file;
  return file.open(path, mode) && file.write(bytes) && file.finish();
}

}  // namespace logbook
