// The owner's socket between real processes: made private, one owner at a time, a
// stale socket told at once and replaced only by a caller that holds the log, a file
// that is not a socket left alone, peers of another user turned away, long folders.
#include "station/owner_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "station/owner_request.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using logbook::testing::TempDir;
using Clock = std::chrono::steady_clock;

std::string socket_path(const std::string& folder) {
  return folder + "/" + std::string(kOwnerSocketName);
}

bool is_socket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits for a connection on the listener and takes it.
Accepted accept_one(OwnerListener& listener) {
  pollfd waiting{listener.socket.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 5000), 1);
  return owner_accept(listener);
}

// Ends as status; a forked child must not run the test's own exit handlers.
[[noreturn]] void child_exit(bool ok) {
  ::_exit(ok ? 0 : 1);
}

TEST(OwnerSocketTest, ListensPrivatelyAndRefusesASecondOwner) {
  TempDir dir;
  const mode_t umask_before = ::umask(022);
  OwnerListener owner = owner_listen(dir.path());
  EXPECT_EQ(::umask(umask_before), 022) << "the umask came back as it was";
  ASSERT_EQ(owner.status, ListenStatus::kListening) << owner.message;

  struct stat st {};
  ASSERT_EQ(::lstat(socket_path(dir.path()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(::fcntl(owner.socket.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(owner.socket.get(), F_GETFD) & FD_CLOEXEC, 0);

  const OwnerListener second = owner_listen(dir.path());
  EXPECT_EQ(second.status, ListenStatus::kHeld);
  EXPECT_NE(second.message.find("owner"), std::string::npos) << second.message;
  EXPECT_FALSE(second.socket.valid());

  // The first owner still has its socket and takes a client.
  const OwnerConnection client = owner_connect(dir.path());
  ASSERT_EQ(client.status, ConnectStatus::kConnected) << client.message;
  EXPECT_NE(::fcntl(client.socket.get(), F_GETFD) & FD_CLOEXEC, 0);
  // The second owner's probe came first, and ends without a word.
  EXPECT_EQ(accept_one(owner).status, AcceptStatus::kPeer);
  const Accepted peer = accept_one(owner);
  EXPECT_EQ(peer.status, AcceptStatus::kPeer);
  EXPECT_NE(::fcntl(peer.peer.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(owner_accept(owner).status, AcceptStatus::kNone);

  owner_unlisten(owner);
  EXPECT_FALSE(std::filesystem::exists(socket_path(dir.path())));
  EXPECT_EQ(owner_connect(dir.path()).status, ConnectStatus::kNoOwner);
}

TEST(OwnerSocketTest, StaleSocketIsToldAtOnceAndReplacedOnlyByTheLogsHolder) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const OwnerListener owner = owner_listen(dir.path());
    if (owner.status != ListenStatus::kListening) child_exit(false);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(is_socket(socket_path(dir.path())));

  const auto start = Clock::now();
  const OwnerConnection client = owner_connect(dir.path(), 5000);
  EXPECT_EQ(client.status, ConnectStatus::kStale);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(is_socket(socket_path(dir.path()))) << "a client never removes the socket";

  // This process plays the one that went on to take the log's locks.
  OwnerListener owner = owner_listen(dir.path());
  ASSERT_EQ(owner.status, ListenStatus::kListening) << owner.message;
  EXPECT_EQ(owner_connect(dir.path()).status, ConnectStatus::kConnected);
  EXPECT_EQ(accept_one(owner).status, AcceptStatus::kPeer);
}

// An owner that takes the connection into its backlog and never answers: the client's
// wait for the first reply ends.
TEST(OwnerSocketTest, ClientOfAnOwnerThatNeverAnswersGivesUp) {
  TempDir dir;
  const OwnerListener owner = owner_listen(dir.path());
  ASSERT_EQ(owner.status, ListenStatus::kListening) << owner.message;
  const OwnerConnection client = owner_connect(dir.path());
  ASSERT_EQ(client.status, ConnectStatus::kConnected) << client.message;
  OwnerFrame command;
  command.type = FrameType::kSignal;
  command.value = SIGINT;
  ASSERT_TRUE(send_frame(client.socket.get(), command, {}, 1000));

  FrameReader reader;
  OwnerFrame reply;
  const auto start = Clock::now();
  EXPECT_EQ(reader.wait(client.socket.get(), reply, 200), ReadStatus::kTimedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(OwnerSocketTest, FileThatIsNotASocketIsRefusedAndKept) {
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a regular file",
       [](const std::string& path) {
         logbook::testing::write_file(path, {'l', 'o', 'g'});
       }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a folder",
       [](const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = socket_path(dir.path());
    c.make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    const OwnerListener owner = owner_listen(dir.path());
    EXPECT_EQ(owner.status, ListenStatus::kNotSocket);
    EXPECT_NE(owner.message.find("not a socket"), std::string::npos) << owner.message;
    const OwnerConnection client = owner_connect(dir.path());
    EXPECT_EQ(client.status, ConnectStatus::kNotSocket);

    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

TEST(OwnerSocketTest, PeerOfAnotherUserIsTurnedAway) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run a peer as another user (uid 65534)";
  }
  TempDir dir;
  OwnerListener owner = owner_listen(dir.path());
  ASSERT_EQ(owner.status, ListenStatus::kListening) << owner.message;
  // Opened to everyone, so that the peer's uid is all that stands in its way.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket_path(dir.path()).c_str(), 0666), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) child_exit(false);
    const OwnerConnection client = owner_connect(dir.path());
    if (client.status != ConnectStatus::kConnected) child_exit(false);
    // The owner closes the connection without a word.
    pollfd waiting{client.socket.get(), POLLIN, 0};
    char byte;
    child_exit(::poll(&waiting, 1, 5000) == 1 && ::read(client.socket.get(), &byte, 1) == 0);
  }
  EXPECT_EQ(accept_one(owner).status, AcceptStatus::kTurnedAway);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(owner.turned_away, 1);

  const OwnerConnection own = owner_connect(dir.path());
  ASSERT_EQ(own.status, ConnectStatus::kConnected);
  EXPECT_EQ(accept_one(owner).status, AcceptStatus::kPeer);
  EXPECT_EQ(owner.turned_away, 1);
}

TEST(OwnerSocketTest, FolderWithAPathTooLongForAnAddressWorks) {
  TempDir dir;
  std::string folder = dir.path();
  while (folder.size() <= 120) folder += "/a-folder-of-the-station";
  ASSERT_TRUE(std::filesystem::create_directories(folder));

  OwnerListener owner = owner_listen(folder);
  ASSERT_EQ(owner.status, ListenStatus::kListening) << owner.message;
  EXPECT_TRUE(is_socket(socket_path(folder)));
  const OwnerConnection client = owner_connect(folder);
  ASSERT_EQ(client.status, ConnectStatus::kConnected) << client.message;
  EXPECT_EQ(accept_one(owner).status, AcceptStatus::kPeer);
  owner_unlisten(owner);
  EXPECT_FALSE(std::filesystem::exists(socket_path(folder)));
}

}  // namespace
}  // namespace logbook
