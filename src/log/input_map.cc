#include "log/input_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace logbook {
namespace {

constexpr std::size_t kCopyBytes = 1 << 16;

// An unnamed file in folder for reading and writing; -1 with errno.
int unnamed_file(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/.input.XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) static_cast<void>(unlink(name.c_str()));
  return named;
}

// Copies all of from into to; false with errno.
bool copy_all(int from, int to) {
  std::string buffer(kCopyBytes, '\0');
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) return false;
      if (w > 0) done += w;
    }
  }
}

std::size_t page_bytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

InputMap::~InputMap() {
  close();
}

bool InputMap::open(const std::string& path, const std::string& spool_folder) {
  close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int saved = errno;
    static_cast<void>(::close(fd));
    errno = saved;
    return false;
  }
  regular_ = S_ISREG(st.st_mode);
  // Even a regular file is read from a copy: another program may shorten the file while
  // it is read, and a mapping of it would then end the process (SIGBUS) with the log
  // open. Only where no copy can be made is a regular file mapped as it is.
  const int copy = unnamed_file(spool_folder);
  const bool copied = copy >= 0 && copy_all(fd, copy) && fstat(copy, &st) == 0;
  const int copy_error = errno;
  if (copied) {
    static_cast<void>(::close(fd));
    fd = copy;
  } else {
    if (copy >= 0) static_cast<void>(::close(copy));
    if (!regular_ || fstat(fd, &st) != 0) {
      static_cast<void>(::close(fd));
      errno = copy_error;
      return false;
    }
  }
  size_ = static_cast<std::size_t>(st.st_size);
  if (size_ > 0) {
    void* map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      const int saved = errno;
      static_cast<void>(::close(fd));
      size_ = 0;
      errno = saved;
      return false;
    }
    static_cast<void>(madvise(map, size_, MADV_SEQUENTIAL));
    data_ = static_cast<const char*>(map);
  }
  static_cast<void>(::close(fd));
  return true;
}

void InputMap::release_before(std::size_t offset) {
  const std::size_t page = page_bytes();
  const std::size_t end = offset / page * page;
  if (data_ == nullptr || end <= released_) return;
  static_cast<void>(madvise(const_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED));
  released_ = end;
}

void InputMap::release_all() {
  released_ = 0;
  release_before(size_ + page_bytes());
  released_ = 0;
}

void InputMap::close() {
  if (data_ != nullptr) static_cast<void>(munmap(const_cast<char*>(data_), size_));
  data_ = nullptr;
  size_ = 0;
  released_ = 0;
  regular_ = false;
}

}  // namespace logbook
