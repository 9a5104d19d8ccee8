/*
 * Runs the commands of other processes in forked children, on the log this process holds open.
 * After owner_start, the caller polls what owner_poll_fds lists, for no longer than owner_wait_ms
 * allows, and hands the result to owner_step, which accepts clients, reads requests, reaps ended
 * children and starts what may run. A client goes from reading to waiting to running, and is
 * dropped once its socket is closed and no child of its runs. A command that writes runs alone,
 * while readers share the log up to kReadersAtOnce. The end of a child shows as a hang-up on a
 * pipe. owner_stop ends the children and the listening.
 */
#include "tools/logbook/owner/owner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include <logbook/logbook.h>

#include "tools/logbook/exit_codes.h"
#include "tools/logbook/owner/child.h"

namespace logbook {
namespace {

// How long the owner waits for room on a client's socket for one of its short frames.
constexpr int kSendWaitMs = 100;
// How long a stopping owner gives a reader to stop.
constexpr std::chrono::seconds kStopGrace{5};

// These options take the next argument as their value, which must not be read as a command word.
// The form --dir=X is one argument and does not match here.
bool takes_value(const std::string& arg) {
  return arg == "-d" || arg == "--dir" || arg == "--wait";
}

void send_value(OwnerClient& client, FrameType type, std::int32_t value) {
  OwnerFrame frame;
  frame.type = type;
  frame.value = value;
  // A failed send is ignored: a client that has gone must not stop the owner's other work.
  static_cast<void>(send_frame(client.socket.get(), frame, {}, kSendWaitMs));
}

// Says on the client's standard error why its command does not run, and ends it as a
// command that failed.
void refuse(OwnerClient& client, const std::string& why) {
  const std::string line = "logbook: " + why + "\n";
  // The request's descriptors are the folder, then standard input, output and error, so index 3 is
  // standard error.
  if (client.request.fds.size() == kRequestFds) {
    static_cast<void>(write(client.request.fds[3].get(), line.data(), line.size()));
  }
  // Accepted goes out before the exit status: a client whose connection ends before it was
  // accepted runs the command on its own.
  send_value(client, FrameType::kAccepted, 0);
  send_value(client, FrameType::kExit, kExitFailed);
  client.socket.reset();
}

void take_request(OwnerClient& client, OwnerFrame frame) {
  if (frame.type != FrameType::kRequest) {
    client.socket.reset();  // a stop before any command: nothing to stop
    return;
  }
  // The request is kept whole, because its arguments and descriptors are needed only when start
  // forks, which may be much later.
  client.request = std::move(frame);
  client.command = command_line_path(client.request.args);
  const OwnerCommand* command = owner_command(client.command);
  if (command == nullptr) {
    refuse(client, "`" + client.command + "` does not run through the program that holds the log");
    return;
  }
  client.writes = command->writes;
  client.state = OwnerClient::State::waiting;
}

// Takes at most one frame. The first must be the request; after that only a signal frame for a
// running child has an effect, and it arrives there as SIGINT whatever its value. The test of
// child > 0 matters, since kill with pid 0 would signal the owner's whole process group.
void read_client(OwnerClient& client) {
  OwnerFrame frame;
  const ReadStatus status = client.reader.read_from(client.socket.get(), frame);
  if (status == ReadStatus::kMore) return;
  if (status != ReadStatus::kFrame) {
    // Gone, or the layout broken. A running child goes on (what it changes stays) and
    // is reaped as ever; a command not started is dropped.
    client.socket.reset();
    return;
  }
  if (client.state == OwnerClient::State::reading) {
    take_request(client, std::move(frame));
  } else if (frame.type == FrameType::kSignal && client.state == OwnerClient::State::running &&
             client.child > 0) {
    kill(client.child, SIGINT);
  }
}

// Accepts until no connection is left or accepting fails; a connection that gives no usable peer
// is passed over. since starts the time the client has to send its request.
void accept_clients(Owner& owner, OwnerClock::time_point now) {
  for (;;) {
    Accepted accepted = owner_accept(owner.listener);
    if (accepted.status == AcceptStatus::kNone || accepted.status == AcceptStatus::kFailed) return;
    if (accepted.status != AcceptStatus::kPeer) continue;
    auto client = std::make_unique<OwnerClient>();
    client->socket = std::move(accepted.peer);
    client->since = now;
    owner.clients.push_back(std::move(client));
  }
}

// An exit status passes through unchanged, and death by a signal becomes 128 plus its number, as
// in a shell: SIGKILL, 9, gives 137.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

// Ends the run of client's child, which has ended (or is about to: waits for it).
void reap(Owner& owner, OwnerClient& client) {
  int wait_status = 0;
  while (waitpid(client.child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // The child changed the log's files in its own process, so what the owner holds in memory is out
  // of date until it is read again. Readers leave nothing to reread.
  if (client.writes) {
    reread_database();
    owner.changed = true;
  }
  ++owner.served;
  if (client.socket.valid()) send_value(client, FrameType::kExit, status_of(wait_status));
  // With child at 0 the client no longer counts as running, so owner_step can drop it.
  client.child = 0;
  client.socket.reset();
}

void start(Owner& owner, OwnerClient& client) {
  // The child is to find on disk what the owner holds changed, and to write nothing of
  // the owner's output buffers.
  if (flush_database() != 0) report_error();
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing is written to this pipe. The child keeps the write end open, and its exit closes it,
  // which makes the read end ready in poll.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    refuse(client, std::string("cannot start the command: ") + std::strerror(errno));
    return;
  }
  std::vector<int> closes = owner.child_closes;
  closes.push_back(owner.listener.socket.get());
  if (owner.listener.folder.valid()) closes.push_back(owner.listener.folder.get());
  // Nor the streams of another client whose command waits: whoever reads that command's
  // output would wait for this child's end as well.
  for (const auto& other : owner.clients) {
    if (other->socket.valid()) closes.push_back(other->socket.get());
    if (other->child_end.valid()) closes.push_back(other->child_end.get());
    if (other.get() == &client) continue;
    for (const OwnedFd& fd : other->request.fds) closes.push_back(fd.get());
  }
  closes.push_back(ends[0]);
  // Read before the fork, so that the child can compare it with getppid and notice an owner that
  // has already died.
  const pid_t owner_pid = getpid();
  const pid_t pid = fork();
  if (pid == 0) run_served_child(client.request, closes, owner_pid);
  // The owner's copy of the write end has to go, or the read end would never hang up. It also
  // keeps children forked later from inheriting it.
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    refuse(client, std::string("cannot start the command: ") + std::strerror(errno));
    return;
  }
  client.child = pid;
  client.child_end = OwnedFd(ends[0]);
  client.state = OwnerClient::State::running;
  client.request.fds.clear();  // the child has them
  send_value(client, FrameType::kAccepted, 0);
}

// Starts waiting commands in order of arrival and stops at the first that may not run yet. With
// two readers running and a writer ahead of a third reader in the queue, that reader waits too, so
// a stream of readers cannot keep the writer out. hold stops new starts but leaves running
// children alone.
void start_what_may(Owner& owner) {
  if (owner.hold) return;
  int readers = 0;
  bool writer = false;
  for (const auto& client : owner.clients) {
    if (client->state != OwnerClient::State::running || client->child == 0) continue;
    if (client->writes) {
      writer = true;
    } else {
      ++readers;
    }
  }
  for (const auto& client : owner.clients) {
    if (writer) return;
    if (client->state != OwnerClient::State::waiting || !client->socket.valid()) continue;
    if (client->writes) {
      if (readers > 0) return;
      start(owner, *client);
      writer = true;
    } else {
      if (readers >= kReadersAtOnce) return;
      start(owner, *client);
      ++readers;
    }
  }
}

bool running(const OwnerClient& client) {
  return client.state == OwnerClient::State::running && client.child > 0;
}

}  // namespace

const OwnerCommand* owner_command(const std::string& path) {
  for (const OwnerCommand& command : kOwnerCommands) {
    if (path == command.path) return &command;
  }
  return nullptr;
}

// Finds the command's name for the lookup in kOwnerCommands, skipping options and the values of
// the shared ones. Only prefixes takes a second word: -d X prefixes load gives "logbook prefixes
// load", while list --by call stops at "logbook list".
std::string command_line_path(const std::vector<std::string>& args) {
  std::string path = "logbook";
  int words = 0;
  for (std::size_t i = 0; i < args.size() && words < 2; ++i) {
    const std::string& arg = args[i];
    if (takes_value(arg)) {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    path += " " + arg;
    if (++words == 1 && arg != "prefixes") break;
  }
  return path;
}

bool owner_start(Owner& owner, std::string& message) {
  owner.listener = owner_listen(".");
  if (owner.listener.status == ListenStatus::kListening) return true;
  message = owner.listener.message;
  return false;
}

// Appends to fds without clearing it. Sockets of waiting and running clients are listed too, so
// that a signal frame or a client's leaving is noticed.
void owner_poll_fds(const Owner& owner, std::vector<pollfd>& fds) {
  if (owner.listener.socket.valid()) fds.push_back({owner.listener.socket.get(), POLLIN, 0});
  for (const auto& client : owner.clients) {
    if (client->socket.valid()) fds.push_back({client->socket.get(), POLLIN, 0});
    if (client->child_end.valid()) fds.push_back({client->child_end.get(), POLLIN, 0});
  }
}

int wait_until(int wait_ms, OwnerClock::time_point due, OwnerClock::time_point now) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
  // The cast drops the fraction, so 1 is added to keep poll from waking early: 20.4 ms left gives
  // 21. A time already past gives 1, and a negative wait_ms means no limit so far.
  const int ms = static_cast<int>(std::max<long long>(0, left) + 1);
  return wait_ms < 0 ? ms : std::min(wait_ms, ms);
}

// Only clients still to send a request have a time limit; without one the answer is -1, a poll
// without end.
int owner_wait_ms(const Owner& owner, OwnerClock::time_point now) {
  int wait = -1;
  for (const auto& client : owner.clients) {
    if (client->state == OwnerClient::State::reading) {
      wait = wait_until(wait, client->since + kRequestIdle, now);
    }
  }
  return wait;
}

void owner_step(Owner& owner, const std::vector<pollfd>& fds, OwnerClock::time_point now) {
  std::map<int, short> ready;
  for (const pollfd& fd : fds) {
    if (fd.revents != 0) ready[fd.fd] = fd.revents;
  }
  const auto has = [&](const OwnedFd& fd) { return fd.valid() && ready.contains(fd.get()); };
  // Accepting comes before this step closes any descriptor, so a new socket cannot get a number
  // that is marked ready for an old one.
  if (has(owner.listener.socket)) accept_clients(owner, now);
  for (const auto& client : owner.clients) {
    if (has(client->child_end)) {
      client->child_end.reset();
      reap(owner, *client);
      continue;
    }
    if (has(client->socket)) read_client(*client);
    if (client->state == OwnerClient::State::reading && client->socket.valid() &&
        now - client->since > kRequestIdle) {
      client->socket.reset();
    }
  }
  // A client that has gone stays listed while its child runs, because the child must still be
  // reaped.
  std::erase_if(owner.clients,
                [](const auto& client) { return !client->socket.valid() && !running(*client); });
  start_what_may(owner);
}

// True when no child runs at all; owner_log_readable also allows running readers, and is false
// only while a writer runs.
bool owner_log_free(const Owner& owner) {
  return std::none_of(owner.clients.begin(), owner.clients.end(),
                      [](const auto& client) { return running(*client); });
}

bool owner_log_readable(const Owner& owner) {
  return std::none_of(owner.clients.begin(), owner.clients.end(),
                      [](const auto& client) { return running(*client) && client->writes; });
}

// Reading the mark clears it, so several writers reaped since the last call are reported as one
// change.
bool owner_take_changed(Owner& owner) {
  const bool changed = owner.changed;
  owner.changed = false;
  return changed;
}

void owner_stop(Owner& owner) {
  // All children are signalled before any is waited for, so they stop side by side and share one
  // deadline: if the first reader takes 3 of the 5 seconds, the next has 2 left.
  for (const auto& client : owner.clients) {
    if (running(*client)) kill(client->child, SIGINT);
  }
  // A reader that cannot stop (its output is a pipe no one reads) is ended: it changes
  // nothing. One that changes the log is always let finish.
  const auto deadline = OwnerClock::now() + kStopGrace;
  for (const auto& client : owner.clients) {
    if (!running(*client)) continue;
    if (!client->writes) {
      pollfd end = {client->child_end.get(), POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - OwnerClock::now());
      if (poll(&end, 1, static_cast<int>(std::max<long long>(0, left.count()))) == 0) {
        kill(client->child, SIGKILL);
      }
    }
    reap(owner, *client);
  }
  // Commands still waiting are dropped unstarted; their clients see the connection end before
  // acceptance and run them on their own.
  owner.clients.clear();
  owner_unlisten(owner.listener);
}

}  // namespace logbook
