// The frames between a client and the owner: every type through a real socket, the
// client's descriptors received and usable by the owner, frames that come a byte at a
// time, and input that breaks the layout refused with its reason, its descriptors closed.
#include "station/owner_request.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace logbook {
namespace {

using logbook::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Checks the framing in both directions: encode_frame and send_frame turn an OwnerFrame into
// bytes, and a FrameReader turns bytes and descriptors back into one, through wait, read_from, or
// feed followed by next. On the wire a frame is a four-byte little-endian length, a type byte and
// a payload, the length counting type and payload. Requests alone carry descriptors, sent beside
// the bytes. The helpers build frames, connected sockets and pipes; a pipe reports its end only
// once every copy of its write end is closed, which the tests use to see who still holds a
// descriptor.
struct SocketPair {
  OwnedFd client;
  OwnedFd owner;
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    client = OwnedFd(fds[0]);
    owner = OwnedFd(fds[1]);
  }
};

// Both ends belong to the struct, so a test that waits for the end of input has to reset or move
// away write first.
struct Pipe {
  OwnedFd read;
  OwnedFd write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = OwnedFd(fds[0]);
    write = OwnedFd(fds[1]);
  }
};

// Leaves fds empty: the descriptors to pass are given to send_frame separately.
OwnerFrame request(std::vector<std::string> args) {
  OwnerFrame f;
  f.type = FrameType::kRequest;
  f.args = std::move(args);
  return f;
}

// For the types whose payload is one number: the signal for kSignal, the exit status for kExit.
OwnerFrame numbered(FrameType type, std::int32_t value) {
  OwnerFrame f;
  f.type = type;
  f.value = value;
  return f;
}

Bytes encoded(const OwnerFrame& frame) {
  Bytes bytes;
  EXPECT_TRUE(encode_frame(frame, bytes));
  return bytes;
}

// Four descriptors of /dev/null, to stand for what a request carries.
std::vector<OwnedFd> null_fds(std::size_t n = kRequestFds) {
  std::vector<OwnedFd> fds;
  for (std::size_t i = 0; i < n; ++i) fds.emplace_back(::open("/dev/null", O_RDWR | O_CLOEXEC));
  return fds;
}

// The numbers are only borrowed. The OwnedFd vector must stay alive until the send is done; after
// that the socket holds its own references.
std::vector<int> raw(const std::vector<OwnedFd>& fds) {
  std::vector<int> out;
  for (const OwnedFd& fd : fds) out.push_back(fd.get());
  return out;
}

// Sends size bytes at data with fds beside them in one sendmsg, as a peer that frames
// by hand would; what sendmsg returns.
ssize_t send_raw(int socket, const std::uint8_t* data, std::size_t size,
                 const std::vector<int>& fds) {
  iovec part{const_cast<std::uint8_t*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // CMSG_SPACE includes the padding after the data and sizes the buffer, while cmsg_len below
  // takes CMSG_LEN, which leaves it out. Without descriptors the buffer is not attached to the
  // message at all.
  std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
  if (!fds.empty()) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  return ::sendmsg(socket, &message, 0);
}

// What fd gives until its end; gives up after two seconds without a byte or the end.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  pollfd waiting{fd, POLLIN, 0};
  // The two seconds start again after each read. A closed write end also wakes poll, although only
  // POLLIN is asked for, and read then returns 0.
  while (::poll(&waiting, 1, 2000) == 1) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ADD_FAILURE() << "no end of input after two seconds";
  return text;
}

// The 22 is 1 for the type, 4 for the argument count, 4 + 4 for "find" and 4 + 5 for "K1ABC". A
// frame with a number has length 5, the type and four bytes, and a default OwnerFrame is an
// accepted frame with no payload, so length 1.
TEST(OwnerRequestTest, FrameLayoutIsLengthTypeAndPayload) {
  // Length 22, type 1, two arguments: 4 bytes "find", 5 bytes "K1ABC".
  EXPECT_EQ(encoded(request({"find", "K1ABC"})),
            (Bytes{22,  0,   0,   0,   1, 2, 0, 0, 0,   4,   0,   0,   0,
                   'f', 'i', 'n', 'd', 5, 0, 0, 0, 'K', '1', 'A', 'B', 'C'}));
  EXPECT_EQ(encoded(numbered(FrameType::kExit, 255)), (Bytes{5, 0, 0, 0, 4, 255, 0, 0, 0}));
  EXPECT_EQ(encoded(numbered(FrameType::kSignal, 2)), (Bytes{5, 0, 0, 0, 2, 2, 0, 0, 0}));
  EXPECT_EQ(encoded(OwnerFrame{}), (Bytes{1, 0, 0, 0, 3}));
}

TEST(OwnerRequestTest, EveryFrameTypeCrossesASocket) {
  // Includes an empty argument and one with bytes beyond ASCII, which must arrive unchanged. The
  // long argument makes a frame length of kFrameLimit - 7, being 1 for the type, 4 for the count,
  // 4 for the argument's length and the text, so it is just within the limit.
  const OwnerFrame frames[] = {
      request({"export", "--since", "2026-12-01", "", "Gr\xc3\xbc\xc3\x9f e/P"}),
      request({std::string(kFrameLimit - 16, 'x')}),
      numbered(FrameType::kSignal, 2),
      OwnerFrame{},
      numbered(FrameType::kExit, 0),
      numbered(FrameType::kExit, 255),
  };
  SocketPair pair;
  const std::vector<OwnedFd> passed = null_fds();
  for (const OwnerFrame& sent : frames) {
    const bool carries = sent.type == FrameType::kRequest;
    // Sending and reading happen in one thread, so the whole frame has to fit into the socket's
    // buffer before wait is called.
    ASSERT_TRUE(
        send_frame(pair.client.get(), sent, carries ? raw(passed) : std::vector<int>{}, 1000));
    FrameReader reader;
    OwnerFrame got;
    ASSERT_EQ(reader.wait(pair.owner.get(), got, 1000), ReadStatus::kFrame) << reader.error();
    EXPECT_EQ(got.type, sent.type);
    EXPECT_EQ(got.args, sent.args);
    EXPECT_EQ(got.value, sent.value);
    EXPECT_EQ(got.fds.size(), carries ? kRequestFds : 0);
    // Received descriptors must be close-on-exec, or programs the owner starts would inherit a
    // client's files.
    for (const OwnedFd& fd : got.fds) EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  // Closing between frames is a plain end of input; an end inside a frame is an error, as the
  // cases further down show.
  pair.client.reset();
  FrameReader reader;
  OwnerFrame got;
  EXPECT_EQ(reader.wait(pair.owner.get(), got, 1000), ReadStatus::kEnd);
}

// A client in a process of its own sends its folder and standard streams; the owner
// reads the input, writes into the output and error, and makes a file in the folder.
TEST(OwnerRequestTest, OwnerUsesTheClientsDescriptors) {
  TempDir dir;
  SocketPair pair;
  Pipe input, output, error;
  ASSERT_EQ(::write(input.write.get(), "K1ABC\n", 6), 6);
  // Closed before the fork, so that neither process keeps a write end and the reader of the input
  // finds its end after the six bytes.
  input.write.reset();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The order is the contract: folder, input, output, error, read back below as got.fds[0] to
    // got.fds[3].
    const int fds[] = {folder, input.read.get(), output.write.get(), error.write.get()};
    ::_exit(send_frame(pair.client.get(), request({"import", "-"}), fds, 1000) ? 0 : 1);
  }
  int status = 0;
  // The client has exited before the owner reads anything. The frame and its descriptors wait in
  // the socket, so they do not depend on the sender still running.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Only the copies that travelled are left open.
  input.read.reset();
  // Write ends left open here would keep read_all from seeing the end of the output and error.
  output.write.reset();
  error.write.reset();

  FrameReader reader;
  OwnerFrame got;
  ASSERT_EQ(reader.wait(pair.owner.get(), got, 1000), ReadStatus::kFrame) << reader.error();
  ASSERT_EQ(got.fds.size(), kRequestFds);
  EXPECT_EQ(read_all(got.fds[1].get()), "K1ABC\n");
  ASSERT_EQ(::write(got.fds[2].get(), "1 stored\n", 9), 9);
  // A NUL and a byte that is not text show that the stream passes raw bytes.
  ASSERT_EQ(::write(got.fds[3].get(), "\0\xff", 2), 2);
  // The name is relative to the folder descriptor received, not to this process's current folder.
  const int made = ::openat(got.fds[0].get(), "import.rejected.adi",
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(made, 0);
  ::close(made);
  // Closes the owner's copies, the last write ends of output and error, so that both reads below
  // can end.
  got.fds.clear();

  EXPECT_EQ(read_all(output.read.get()), "1 stored\n");
  EXPECT_EQ(read_all(error.read.get()), std::string("\0\xff", 2));
  EXPECT_TRUE(std::filesystem::exists(dir.file("import.rejected.adi")));
}

// The descriptors come with the request's first byte, so the reader has to hold them until the
// last byte completes the frame. One reader takes all three frames, which also shows that nothing
// of one frame leaks into the next.
TEST(OwnerRequestTest, FramesThatComeAByteAtATimeAreHandedOverWhole) {
  SocketPair pair;
  const std::vector<OwnedFd> passed = null_fds();
  const OwnerFrame frames[] = {request({"list", "--last", "5"}), numbered(FrameType::kSignal, 2),
                               numbered(FrameType::kExit, 1)};
  FrameReader reader;
  for (const OwnerFrame& sent : frames) {
    const Bytes bytes = encoded(sent);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool carries = i == 0 && sent.type == FrameType::kRequest;
      ASSERT_EQ(
          send_raw(pair.client.get(), &bytes[i], 1, carries ? raw(passed) : std::vector<int>{}), 1);
      OwnerFrame got;
      const ReadStatus status = reader.read_from(pair.owner.get(), got);
      if (i + 1 < bytes.size()) {
        ASSERT_EQ(status, ReadStatus::kMore) << "after byte " << i;
        continue;
      }
      ASSERT_EQ(status, ReadStatus::kFrame) << reader.error();
      EXPECT_EQ(got.args, sent.args);
      EXPECT_EQ(got.value, sent.value);
    }
  }
}

TEST(OwnerRequestTest, InputThatBreaksTheLayoutIsRefusedWithItsReason) {
  // Numbers are little-endian: the length 1, 0, 1, 0 is 1 + 65536 = 65537, and the exit value 0,
  // 1, 0, 0 is 256. In the payload cut short, 6 bytes came out of 9, the 4 of the length and the 5
  // it announces.
  const struct {
    const char* what;
    Bytes bytes;
    std::size_t fds;
    const char* reason;
  } cases[] = {
      {"a length over the limit", {0x01, 0x00, 0x01, 0x00, 1, 0, 0}, 0, "a frame of 65537 bytes"},
      {"a huge length", {0xff, 0xff, 0xff, 0xff}, 0, "a frame of 4294967295 bytes"},
      {"a length of zero", {0, 0, 0, 0}, 0, "a frame of 0 bytes"},
      {"an unknown type", {1, 0, 0, 0, 9}, 0, "unknown frame type 9"},
      {"the end inside the length", {5, 0}, 0, "2 of its length came"},
      {"the end inside a payload", {5, 0, 0, 0, 4, 0}, 0, "6 of 9 bytes came"},
      {"descriptors and no byte", {}, 4, "0 of its length came"},
      {"a request without a command", {5, 0, 0, 0, 1, 0, 0, 0, 0}, 4, "without a command"},
      {"more arguments than bytes", {9, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0}, 4, "cannot hold 9"},
      {"an argument past the end",
       {10, 0, 0, 0, 1, 1, 0, 0, 0, 9, 0, 0, 0, 'x'},
       4,
       "argument 1 of 9 bytes runs past"},
      {"an argument with a NUL", {10, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0}, 4, "holds a NUL"},
      {"bytes after the arguments",
       {11, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 'x', 'y'},
       4,
       "1 bytes after the last argument"},
      {"a request without descriptors",
       {10, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 'x'},
       0,
       "with 0 descriptors, not 4"},
      {"a signal with descriptors", {5, 0, 0, 0, 2, 2, 0, 0, 0}, 4, "with 4 descriptors, not 0"},
      {"a signal of zero", {5, 0, 0, 0, 2, 0, 0, 0, 0}, 0, "value 0, out of range"},
      {"an exit status of 256", {5, 0, 0, 0, 4, 0, 1, 0, 0}, 0, "value 256, out of range"},
      {"a short exit frame", {4, 0, 0, 0, 4, 0, 0, 0}, 0, "of 3 bytes, not 4"},
      {"an accepted frame with a payload", {2, 0, 0, 0, 3, 0}, 0, "of 1 bytes, not 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameReader reader;
    const std::size_t taken = reader.feed(c.bytes.data(), c.bytes.size(), null_fds(c.fds));
    // Tells the reader that no more will come. Without it, a frame cut short would only be waiting
    // for its remaining bytes.
    reader.finish();
    OwnerFrame got;
    EXPECT_EQ(reader.next(got), ReadStatus::kBroken);
    EXPECT_NE(reader.error().find(c.reason), std::string::npos) << reader.error();
    EXPECT_LE(taken, c.bytes.size());
    // A broken reader asks for no further bytes, since after a bad frame the start of the next one
    // cannot be found.
    EXPECT_EQ(reader.wanted(), 0u);
    EXPECT_EQ(reader.next(got), ReadStatus::kBroken) << "a broken reader stays broken";
  }
}

// With a limit of 16, a length of 17 is refused as soon as its four bytes are read. feed reports 4
// bytes taken and leaves the type and payload where they are.
TEST(OwnerRequestTest, OverlongLengthIsRefusedBeforeThePayloadIsTaken) {
  FrameReader reader(16);
  const Bytes bytes = {17, 0, 0, 0, 3, 'p', 'a', 'y', 'l', 'o', 'a', 'd'};
  EXPECT_EQ(reader.feed(bytes.data(), bytes.size()), 4u);
  OwnerFrame got;
  EXPECT_EQ(reader.next(got), ReadStatus::kBroken);
  EXPECT_NE(reader.error().find("1 to 16"), std::string::npos) << reader.error();
}

TEST(OwnerRequestTest, DescriptorsOfARefusedFrameAreClosed) {
  SocketPair pair;
  Pipe watched;
  std::vector<OwnedFd> fds = null_fds(kRequestFds);
  // Moved, not copied, so that clearing fds below closes the test's only write end and leaves just
  // the copy in the socket.
  fds.push_back(std::move(watched.write));  // one more than a request carries
  const Bytes bytes = encoded(numbered(FrameType::kSignal, 2));
  ASSERT_EQ(send_raw(pair.client.get(), bytes.data(), bytes.size(), raw(fds)),
            static_cast<ssize_t>(bytes.size()));
  fds.clear();

  FrameReader reader;
  OwnerFrame got;
  // Both reader and got are still alive when the pipe is read below, so the descriptors must be
  // closed by the refusal itself, not by a destructor at the end of the test.
  EXPECT_EQ(reader.wait(pair.owner.get(), got, 1000), ReadStatus::kBroken);
  EXPECT_NE(reader.error().find("descriptors"), std::string::npos) << reader.error();
  // Every copy of the pipe's write end is closed: the read end sees its end.
  EXPECT_EQ(read_all(watched.read.get()), "");
}

TEST(OwnerRequestTest, WaitGivesUpOnASilentPeerAndKeepsWhatCame) {
  SocketPair pair;
  const Bytes bytes = encoded(OwnerFrame{});
  // Three of the five bytes, so not even the length is complete.
  ASSERT_EQ(::write(pair.client.get(), bytes.data(), 3), 3);
  FrameReader reader;
  OwnerFrame got;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.wait(pair.owner.get(), got, 100), ReadStatus::kTimedOut);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::seconds(2));
  // The three bytes were taken during the wait that timed out, so they count as input although no
  // frame came of them.
  EXPECT_GE(reader.last_input(), start);

  ASSERT_EQ(::write(pair.client.get(), bytes.data() + 3, bytes.size() - 3), 2);
  // The same reader goes on from the three bytes it kept; with a new one, the last two would look
  // like the start of a length.
  EXPECT_EQ(reader.wait(pair.owner.get(), got, 1000), ReadStatus::kFrame);
  EXPECT_EQ(got.type, FrameType::kAccepted);
}

TEST(OwnerRequestTest, FramesTheReaderWouldRefuseAreNotEncoded) {
  // In order: no command, a NUL inside an argument, a frame over the limit because type, count and
  // argument length come on top of the text, then signals outside 1 to 64 and exit statuses
  // outside 0 to 255.
  const OwnerFrame refused[] = {
      request({}),
      request({"find", std::string("K1\0ABC", 6)}),
      request({std::string(kFrameLimit, 'x')}),
      numbered(FrameType::kSignal, 0),
      numbered(FrameType::kSignal, 65),
      numbered(FrameType::kExit, -1),
      numbered(FrameType::kExit, 256),
  };
  for (const OwnerFrame& f : refused) {
    // Starts with one byte in it, to show that a refusal empties the vector and leaves nothing old
    // that could be sent by mistake.
    Bytes bytes{1};
    EXPECT_FALSE(encode_frame(f, bytes));
    EXPECT_TRUE(bytes.empty());
  }
  SocketPair pair;
  EXPECT_FALSE(send_frame(pair.client.get(), request({}), {}, 100));
  // Read straight after the call, before anything else can change errno.
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace logbook
