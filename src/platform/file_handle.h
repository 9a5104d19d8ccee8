// Host handles owned for a scope, and whole transfers through them.
//
// Invariants
//  (1) A FileHandle closes the handle it owns when it goes, on every path; a moved-from
//      one owns none.
//  (2) A handle is owned by one FileHandle at a time: copying is refused.
// Single-threaded.
#ifndef LOGBOOK_PLATFORM_FILE_HANDLE_H_
#define LOGBOOK_PLATFORM_FILE_HANDLE_H_

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

namespace logbook {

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
  // Gives the handle up without closing it, for an owner of another kind; the handle.
  [[nodiscard]] Handle release() {
    const Handle h = h_;
    h_ = kNoHandle;
    return h;
  }

 private:
  Handle h_ = kNoHandle;
};

// Writes the n bytes at bytes to h at offset in one transfer; 0, or -1 with errno (EIO
// when the write falls short).
int write_all(Handle h, std::int64_t offset, const void* bytes, std::size_t n);

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_FILE_HANDLE_H_
