/*
 * Works out where a folder's socket lives, then runs both ends of it. find_place yields a path
 * that fits a socket address, and the bind, connect, lstat and unlink calls use that path, while
 * messages show the full one. owner_listen binds first and looks at an existing file only when the
 * name is taken; owner_accept then checks each peer against the uid stored at listen time, and
 * owner_unlisten undoes the bind. owner_connect is the client's side and turns connect's errno
 * into a status.
 */
#include "station/owner_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace logbook {
namespace {

// Once this queue is full, a client's non-blocking connect gets EAGAIN, which owner_connect
// retries until its deadline.
constexpr int kBacklog = 64;

// Where the socket of a folder is, as a path short enough for a socket address: the
// folder's own path when it fits, else /proc/self/fd/N/ over a descriptor of the folder.
struct Place {
  std::string path;   // what bind and connect are given
  std::string shown;  // the socket's path for a person
  // Must stay open as long as path is used, since closing it makes the /proc path lead nowhere;
  // owner_listen therefore moves it into the listener.
  OwnedFd folder;     // holds N of a path through /proc/self/fd
};

constexpr std::size_t kAddressRoom = sizeof(sockaddr_un{}.sun_path);

std::string joined(const std::string& folder) {
  std::string path = folder;
  // "/a" and "/a/" both give "/a/LOGBOOK.socket"; an empty folder gives the bare name, relative to
  // the current folder.
  if (!path.empty() && path.back() != '/') path += '/';
  path += kOwnerSocketName;
  return path;
}

// Fills place; on failure returns the errno (ENAMETOOLONG when no path fits) and the
// message for a person.
int find_place(const std::string& folder, Place& place, std::string& message) {
  place.shown = joined(folder);
  // Strictly less, to leave room for the closing NUL: with 108 bytes of sun_path, a path of 107
  // fits and one of 108 goes through /proc.
  if (place.shown.size() < kAddressRoom) {
    place.path = place.shown;
    return 0;
  }
  // This open can itself fail with ENAMETOOLONG when the path exceeds the system's own limit;
  // callers report that as kNoPlace too.
  place.folder = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.folder.valid()) {
    const int error = errno;
    message = folder + ": " + std::strerror(error);
    return error;
  }
  const std::string through = "/proc/self/fd/" + std::to_string(place.folder.get());
  struct stat st {};
  if (::stat(through.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    message = "the socket path " + place.shown + " is " + std::to_string(place.shown.size()) +
              " bytes, more than the " + std::to_string(kAddressRoom - 1) +
              " a socket address holds, and /proc is not there to shorten it; use a folder "
              "with a shorter path";
    return ENAMETOOLONG;
  }
  // With descriptor 7 this is "/proc/self/fd/7/LOGBOOK.socket", 30 bytes however long the folder's
  // own path is.
  place.path = through + "/" + std::string(kOwnerSocketName);
  return 0;
}

// Requires path to be shorter than kAddressRoom, because the copy is unchecked; both ways out of
// find_place that return 0 keep to that.
socklen_t make_address(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

OwnedFd new_socket() {
  return OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// connect() on a new non-blocking socket: 0, or the errno.
int try_connect(const std::string& path, OwnedFd& socket) {
  socket = new_socket();
  if (!socket.valid()) return errno;
  sockaddr_un address;
  const socklen_t length = make_address(path, address);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return 0;
  return errno;
}

std::string not_socket_message(const Place& place) {
  return place.shown + " is not a socket; move it out of the folder";
}

// Callers pass errno and the finished message as arguments, so both are fixed before the resets
// below can disturb errno. The message is taken by value, which lets a caller pass
// listener.message itself.
void fail(OwnerListener& listener, ListenStatus status, int error, std::string message) {
  listener.status = status;
  listener.error = error;
  listener.message = std::move(message);
  listener.socket.reset();
  listener.folder.reset();
}

// Binds socket to place with mode 0600 and listens; 0 or the errno.
int bind_and_listen(const Place& place, OwnerListener& listener) {
  listener.socket = new_socket();
  if (!listener.socket.valid()) return errno;
  sockaddr_un address;
  const socklen_t length = make_address(place.path, address);
  // bind creates the file with 0777 less the umask, so 0177 leaves 0600. The old mask is put back
  // whether or not bind worked.
  const mode_t before = ::umask(0177);
  const int bound =
      ::bind(listener.socket.get(), reinterpret_cast<const sockaddr*>(&address), length);
  const int bind_error = errno;
  ::umask(before);
  if (bound != 0) return bind_error;
  struct stat st {};
  // lstat records which file was bound, for owner_unlisten. If either call fails the new file is
  // removed again, or it would stay behind as a stale socket.
  if (::lstat(place.path.c_str(), &st) != 0 || ::listen(listener.socket.get(), kBacklog) != 0) {
    const int error = errno;
    static_cast<void>(::unlink(place.path.c_str()));
    return error;
  }
  listener.device = st.st_dev;
  listener.inode = st.st_ino;
  return 0;
}

}  // namespace

OwnerListener owner_listen(const std::string& folder) {
  OwnerListener listener;
  listener.uid = ::geteuid();
  Place place;
  if (const int error = find_place(folder, place, listener.message); error != 0) {
    fail(listener, error == ENAMETOOLONG ? ListenStatus::kNoPlace : ListenStatus::kFailed, error,
         listener.message);
    return listener;
  }
  // A second round only after a stale socket was removed.
  for (int round = 0; round < 2; ++round) {
    const int error = bind_and_listen(place, listener);
    if (error == 0) {
      listener.status = ListenStatus::kListening;
      listener.path = place.path;
      listener.folder = std::move(place.folder);
      return listener;
    }
    if (error != EADDRINUSE) {
      fail(listener, ListenStatus::kFailed, error, place.shown + ": " + std::strerror(error));
      return listener;
    }
    struct stat st {};
    if (::lstat(place.path.c_str(), &st) != 0) {
      // The file went away between bind and lstat, so the name may be free: try the next round, if
      // one is left.
      if (errno == ENOENT) continue;
      fail(listener, ListenStatus::kFailed, errno, place.shown + ": " + std::strerror(errno));
      return listener;
    }
    if (!S_ISSOCK(st.st_mode)) {
      fail(listener, ListenStatus::kNotSocket, EADDRINUSE, not_socket_message(place));
      return listener;
    }
    OwnedFd probe;
    // Only a refusal permits the unlink below. Any other result, a full backlog's EAGAIN as much
    // as a success, leaves the file in place.
    const int answer = try_connect(place.path, probe);
    if (answer != ECONNREFUSED) {
      fail(listener, ListenStatus::kHeld, EADDRINUSE,
           "another process listens on " + place.shown + "; the log has an owner");
      return listener;
    }
    // ENOENT is as good as success here, since the name is free either way.
    if (::unlink(place.path.c_str()) != 0 && errno != ENOENT) {
      fail(listener, ListenStatus::kFailed, errno,
           "cannot remove the stale socket " + place.shown + ": " + std::strerror(errno));
      return listener;
    }
  }
  fail(listener, ListenStatus::kFailed, EADDRINUSE,
       place.shown + " was taken again as soon as it was removed");
  return listener;
}

void owner_unlisten(OwnerListener& listener) {
  if (listener.socket.valid() && !listener.path.empty()) {
    struct stat st {};
    // The name may by now belong to a different file, so it is unlinked only if device and inode
    // match those recorded at bind. A listener that never reached kListening has an empty path and
    // removes nothing.
    if (::lstat(listener.path.c_str(), &st) == 0 && st.st_dev == listener.device &&
        st.st_ino == listener.inode) {
      static_cast<void>(::unlink(listener.path.c_str()));
    }
  }
  // Closed only after the unlink, because path may run through the folder's descriptor. With path
  // cleared as well, a second call does nothing.
  listener.socket.reset();
  listener.folder.reset();
  listener.path.clear();
}

Accepted owner_accept(OwnerListener& listener) {
  Accepted accepted;
  const int fd = ::accept4(listener.socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    accepted.error = errno;
    // ECONNABORTED means the peer left before it was accepted; like an interrupted call, it is no
    // fault of the listening socket.
    const bool none =
        errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
    accepted.status = none ? AcceptStatus::kNone : AcceptStatus::kFailed;
    return accepted;
  }
  // Owns the descriptor from here on, so that turning the peer away closes it on return.
  OwnedFd peer(fd);
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials || credentials.uid != listener.uid) {
    ++listener.turned_away;
    accepted.status = AcceptStatus::kTurnedAway;
    return accepted;
  }
  accepted.status = AcceptStatus::kPeer;
  accepted.peer = std::move(peer);
  return accepted;
}

OwnerConnection owner_connect(const std::string& folder, int timeout_ms) {
  OwnerConnection connection;
  Place place;
  if (const int error = find_place(folder, place, connection.message); error != 0) {
    connection.status = error == ENAMETOOLONG ? ConnectStatus::kNoPlace : ConnectStatus::kFailed;
    connection.error = error;
    return connection;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Each attempt gets a new socket, and one that failed is closed at the end of its round.
    OwnedFd socket;
    const int error = try_connect(place.path, socket);
    connection.error = error;
    if (error == 0) {
      connection.status = ConnectStatus::kConnected;
      connection.socket = std::move(socket);
      return connection;
    }
    if (error == ENOENT) {
      connection.status = ConnectStatus::kNoOwner;
      return connection;
    }
    if (error == ECONNREFUSED) {
      // connect() refuses a file that is not a socket the same way.
      struct stat st {};
      // The file vanished after the refusal, so there is no owner, though error still holds
      // ECONNREFUSED.
      if (::lstat(place.path.c_str(), &st) != 0) {
        connection.status = ConnectStatus::kNoOwner;
      } else if (S_ISSOCK(st.st_mode)) {
        connection.status = ConnectStatus::kStale;
      } else {
        connection.status = ConnectStatus::kNotSocket;
        connection.message = not_socket_message(place);
      }
      return connection;
    }
    // The deadline is checked after an attempt, so a timeout of 0 still tries once. With 25 ms, a
    // full backlog is tried at about 0, 10, 20 and 30 ms, and the last one gives up.
    if (error == EAGAIN && std::chrono::steady_clock::now() >= deadline) {
      connection.error = ETIMEDOUT;
      connection.message = "the owner listening on " + place.shown + " takes no connection";
      break;
    }
    if (error != EAGAIN && error != EINTR) {
      connection.message = place.shown + ": " + std::strerror(error);
      break;
    }
    // With no descriptors to watch, poll is just a 10 ms sleep between attempts.
    static_cast<void>(::poll(nullptr, 0, 10));
  }
  connection.status = ConnectStatus::kFailed;
  return connection;
}

}  // namespace logbook
