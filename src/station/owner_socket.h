// The owner's socket: a Unix-domain stream socket named LOGBOOK.socket in the log's
// folder, on which the process that holds the log (its owner) takes the work of the other
// commands, and through which a command finds out whether the log has an owner at all.
//
// Invariants
//  (1) The socket file is made with mode 0600 (the umask is narrowed around bind, and
//      nothing connects before listen), so that only the owner's user can reach it.
//  (2) A socket file is removed only by owner_listen, and only when a connect to it is
//      refused (ECONNREFUSED: no process listens on it any more); a live socket, or a
//      file under the name that is not a socket, is never removed.
//  (3) Every peer accepted has the owner's uid (SO_PEERCRED); any other is closed at
//      once and counted.
//  (4) Every descriptor made here is close-on-exec and non-blocking.
// A folder whose path does not fit a socket address (107 bytes with the name) is
// reached through /proc/self/fd and a descriptor of the folder; where that is not there
// either the socket is refused with a message that says so.
// Single-threaded: owner_listen changes the process's umask for the length of a bind.
#ifndef LOGBOOK_STATION_OWNER_SOCKET_H_
#define LOGBOOK_STATION_OWNER_SOCKET_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "station/owned_fd.h"

namespace logbook {

// The socket's name in the log's folder.
inline constexpr std::string_view kOwnerSocketName = "LOGBOOK.socket";

enum class ListenStatus {
  kListening,  // the socket is bound and listening
  kHeld,       // a live process answers on the socket: a second owner
  kNotSocket,  // a file under the name is not a socket; it was left alone
  kNoPlace,    // the folder's path is too long for a socket address
  kFailed,     // a call failed (error says which)
};

struct OwnerListener {
  ListenStatus status = ListenStatus::kFailed;
  int error = 0;        // errno of the failure
  std::string message;  // for a person, when status is not kListening
  OwnedFd socket;       // the listening socket
  OwnedFd folder;       // the folder, when the path reaches it through /proc/self/fd
  std::string path;     // the path bind used
  dev_t device = 0;     // the socket file bound, to know it again at owner_unlisten
  ino_t inode = 0;
  uid_t uid = 0;        // the owner's uid, the only one accepted
  int turned_away = 0;  // peers of another uid closed by owner_accept
};

// Binds and listens on the socket of folder. A socket file left by an owner that ended
// without closing (a connect to it is refused) is removed and bound anew.
// Requires: the caller holds the log's locks (every index file, exclusively), so that no
// other process may be binding the same name; this is what makes it safe to remove a
// stale socket. Clients never call this. The connect that probes a live socket reaches
// its owner as a connection that ends without a request.
[[nodiscard]] OwnerListener owner_listen(const std::string& folder);

// Closes the listening socket and removes its file, if the file under the name is still
// the one bound.
void owner_unlisten(OwnerListener& listener);

enum class AcceptStatus {
  kPeer,        // a peer of the owner's uid, in peer (non-blocking, close-on-exec)
  kNone,        // no connection waiting
  kTurnedAway,  // a peer of another uid (or whose uid cannot be read) was closed
  kFailed,      // accept failed (error says why)
};

struct Accepted {
  AcceptStatus status = AcceptStatus::kFailed;
  int error = 0;
  OwnedFd peer;
};

// Takes one connection waiting on the listening socket; never blocks.
[[nodiscard]] Accepted owner_accept(OwnerListener& listener);

enum class ConnectStatus {
  kConnected,  // an owner's socket took the connection
  kNoOwner,    // no socket under the name (ENOENT)
  kStale,      // a socket no one listens on (ECONNREFUSED): its owner ended
  kNotSocket,  // a file under the name that is not a socket
  kNoPlace,    // the folder's path is too long for a socket address
  kFailed,     // anything else, a full backlog past the timeout included (error says)
};

struct OwnerConnection {
  ConnectStatus status = ConnectStatus::kFailed;
  int error = 0;
  std::string message;  // for a person, when status is kNotSocket, kNoPlace or kFailed
  OwnedFd socket;       // non-blocking, close-on-exec, when connected
};

// Connects to the owner of folder, trying for at most timeout_ms while the owner's
// backlog is full; a missing or stale socket is told at once. A connection taken is no
// sign that the owner answers: wait for its first reply with a timeout.
[[nodiscard]] OwnerConnection owner_connect(const std::string& folder, int timeout_ms = 1000);

}  // namespace logbook

#endif  // LOGBOOK_STATION_OWNER_SOCKET_H_
