// A file descriptor that closes itself: the one owner of a socket, a folder or a
// descriptor received from a peer. Moving hands the descriptor on; copying is not allowed.
//
// Invariant: get() is -1 or a descriptor that this object, and no other, will close.
#ifndef LOGBOOK_STATION_OWNED_FD_H_
#define LOGBOOK_STATION_OWNED_FD_H_

#include <unistd.h>

namespace logbook {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  ~OwnedFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it; the object is left empty.
  [[nodiscard]] int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any.
  void reset() {
    if (fd_ >= 0) static_cast<void>(::close(fd_));
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace logbook

#endif  // LOGBOOK_STATION_OWNED_FD_H_
