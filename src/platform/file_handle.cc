/*
 * Moves and closes owned handles, and turns a short write into an error so that callers of
 * write_all test one result.
 */
#include "platform/file_handle.h"

#include <cerrno>

namespace logbook {

int write_all(Handle h, std::int64_t offset, const void* bytes, std::size_t n) {
  const long written = host_write(h, offset, bytes, n);
  if (written < 0) return -1;
  if (static_cast<std::size_t>(written) != n) {
    errno = EIO;
    return -1;
  }
  return 0;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    reset();
    h_ = other.h_;
    other.h_ = kNoHandle;
  }
  return *this;
}

int FileHandle::reset() {
  if (!valid()) return 0;
  const int rc = host_close(h_);
  // Cleared even when the close failed, so the destructor does not close it again.
  h_ = kNoHandle;
  return rc;
}

}  // namespace logbook
