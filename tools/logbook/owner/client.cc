#include "tools/logbook/owner/client.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "station/owner_request.h"
#include "station/owner_socket.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks for a stop signal.
constexpr int kSliceMs = 50;
constexpr int kSendWaitMs = 2000;

// fd moved to a number above the standard streams', so that a stream the command was
// started without stays closed here and is not taken for this descriptor.
OwnedFd above_streams(OwnedFd fd) {
  if (!fd.valid() || fd.get() > STDERR_FILENO) return fd;
  return OwnedFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

}  // namespace

std::optional<int> run_through_owner(const std::string& dir, double wait_seconds, int argc,
                                     char** argv) {
  OwnerConnection connection = owner_connect(dir);
  if (connection.status != ConnectStatus::kConnected) return std::nullopt;
  const OwnedFd socket_fd = above_streams(std::move(connection.socket));
  const OwnedFd folder = above_streams(OwnedFd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (!socket_fd.valid() || !folder.valid()) return std::nullopt;
  OwnerFrame request;
  request.type = FrameType::kRequest;
  for (int i = 1; i < argc; ++i) request.args.emplace_back(argv[i]);
  if (request.args.empty()) return std::nullopt;
  std::array<int, kRequestFds> fds = {folder.get(), STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  // A stream this process was started without goes as the folder's descriptor, which
  // is opened for no reading or writing: the command finds it as closed (EBADF).
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fcntl(fds[i], F_GETFD) < 0) fds[i] = folder.get();
  }
  const int socket = socket_fd.get();
  if (!send_frame(socket, request, fds, kSendWaitMs)) return std::nullopt;

  FrameReader reader;
  OwnerFrame frame;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(wait_seconds));
  bool started = false;
  bool passed_on = false;
  for (;;) {
    const ReadStatus status = reader.wait(socket, frame, kSliceMs);
    if (status == ReadStatus::kFrame) {
      if (frame.type == FrameType::kAccepted) {
        started = true;
      } else if (frame.type == FrameType::kExit) {
        return frame.value;
      }
      continue;
    }
    if (status == ReadStatus::kEnd || status == ReadStatus::kBroken) {
      if (!started) return std::nullopt;
      std::fputs(
          "logbook: the program that holds the log ended before the command did; run `logbook "
          "check` to see the log as it stands\n",
          stderr);
      return kExitFailed;
    }
    if (stop_requested()) {
      if (!started) {
        std::fputs("logbook: stopped by a signal while waiting for the log\n", stderr);
        return kExitFailed;
      }
      if (!passed_on) {
        OwnerFrame stop;
        stop.type = FrameType::kSignal;
        stop.value = SIGINT;
        passed_on = send_frame(socket, stop, {}, kSendWaitMs);
      }
    }
    if (!started && Clock::now() >= deadline) {
      std::fprintf(stderr,
                   "logbook: the program that holds the log did not take the command within "
                   "%g s; nothing was done\n",
                   wait_seconds);
      return kExitFailed;
    }
  }
}

}  // namespace logbook
