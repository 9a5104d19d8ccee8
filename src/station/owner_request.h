// The frames a client and the owner exchange on the owner's socket (owner_socket.h), their
// codec, and an incremental reader for a non-blocking socket.
//
// A client sends one request: its command line's arguments after the program's name,
// with four descriptors passed beside it (SCM_RIGHTS): its working folder (O_PATH), its
// standard input, output and error. The owner runs the command in that folder and writes
// the command's output straight into the client's descriptors, as it is made, so that
// nothing of it is held whole on either side. The folder goes as a descriptor rather than
// a path because a descriptor names the very folder the client is in, however it was
// reached (a relative path, a folder since renamed, a path longer than the owner may
// take), and the owner opens the command's files relative to it.
// The owner answers with kAccepted when it starts the command (a client waits for that no
// longer than it would wait for the log, so that an owner that takes connections and
// never answers cannot hang it), and with kExit when the command is done; an owner that
// closes the connection before kAccepted has not run the command. A client forwards a SIGINT
// as kSignal; the owner stops the command between two records.
//
// Frame layout, integers little-endian:
//   0  u32  length: the bytes that follow (type and payload), 1 .. the reader's limit
//   4  u8   type (FrameType)
//   5       payload, length - 1 bytes:
//     kRequest   u32 count, then count times: u32 n, n bytes of an argument (no NUL);
//                count >= 1; carries the four descriptors, on the frame's first byte
//     kSignal    i32 signal number, 1 .. 64
//     kAccepted  nothing
//     kExit      i32 exit status, 0 .. 255
// A payload must be exactly as long as its fields; only kRequest carries descriptors,
// and exactly four.
//
// Invariants of FrameReader
//  (1) It holds at most one frame's bytes: the length is checked against the limit as
//      soon as its four bytes are in, before any room is made for the rest.
//  (2) A frame is handed over only when it is whole and sound; any fault (a length over
//      the limit or zero, an unknown type, a payload that does not decode, descriptors
//      where none belong, the end of input inside a frame) makes it broken for good, with
//      a message that says what came.
//  (3) Descriptors that arrive are owned by the reader until handed over with their
//      frame; on any fault they are closed.
#ifndef LOGBOOK_STATION_OWNER_REQUEST_H_
#define LOGBOOK_STATION_OWNER_REQUEST_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "station/owned_fd.h"

namespace logbook {

inline constexpr std::uint32_t kFrameLimit = 64 * 1024;
inline constexpr std::size_t kFrameHeader = 5;  // length and type
inline constexpr std::size_t kRequestFds = 4;   // folder, stdin, stdout, stderr

enum class FrameType : std::uint8_t {
  kRequest = 1,
  kSignal = 2,
  kAccepted = 3,
  kExit = 4,
};

struct OwnerFrame {
  FrameType type = FrameType::kAccepted;
  std::vector<std::string> args;  // kRequest: the command and its arguments
  std::int32_t value = 0;         // kSignal: the signal; kExit: the exit status
  std::vector<OwnedFd> fds;       // kRequest, as received: folder, stdin, stdout, stderr
};

// The bytes of frame (its descriptors aside). False, with out empty, when the frame
// breaks a rule of the layout: no argument, an argument holding a NUL, a value out of
// range, or more than kFrameLimit bytes after the length.
[[nodiscard]] bool encode_frame(const OwnerFrame& frame, std::vector<std::uint8_t>& out);

// Reads the payload of a frame of type (a byte as it came) into frame, without
// descriptors. False, with why, for an unknown type or a payload that does not decode.
[[nodiscard]] bool decode_payload(std::uint8_t type, std::span<const std::uint8_t> payload,
                                  OwnerFrame& frame, std::string& why);

// Sends frame on socket with fds beside its first byte, waiting at most timeout_ms for
// room while the socket is full. False, with errno (ETIMEDOUT for the wait, EINVAL for
// a frame encode_frame refuses), when it was not sent whole.
[[nodiscard]] bool send_frame(int socket, const OwnerFrame& frame, std::span<const int> fds,
                              int timeout_ms);

enum class ReadStatus {
  kFrame,     // a whole frame was handed over
  kMore,      // nothing whole yet: wait for the socket to be readable
  kEnd,       // the peer closed the connection between two frames
  kTimedOut,  // wait only: nothing whole within the time
  kBroken,    // the peer broke the layout, or a read failed: see error()
};

class FrameReader {
 public:
  explicit FrameReader(std::uint32_t limit = kFrameLimit) : limit_(limit) {}

  // How many more bytes the frame begun needs before it can be judged (a header, or the
  // rest of a frame); 0 while a whole frame waits for next(), or when broken.
  [[nodiscard]] std::size_t wanted() const;

  // Takes of the size bytes at data what the frame begun needs (its length, then as many
  // bytes as that says; never a byte of the frame after it), and fds as arriving with the
  // first of them; returns how many bytes it took.
  std::size_t feed(const std::uint8_t* data, std::size_t size, std::vector<OwnedFd> fds = {});

  // The end of input: a frame begun is a fault.
  void finish();

  // Hands over the frame that is whole, if any.
  [[nodiscard]] ReadStatus next(OwnerFrame& frame);

  // Reads what socket has for the frame begun, with any descriptors, without blocking,
  // and hands over a frame when one is whole. kMore when the socket has nothing more now.
  [[nodiscard]] ReadStatus read_from(int socket, OwnerFrame& frame);

  // As read_from, waiting until a frame is whole, the peer ends, a fault, or timeout_ms
  // passes (kTimedOut; the frame begun is kept, to be read on).
  [[nodiscard]] ReadStatus wait(int socket, OwnerFrame& frame, int timeout_ms);

  [[nodiscard]] const std::string& error() const { return error_; }
  // When the last byte arrived, or the reader was made; an owner closes a client idle
  // for longer than it allows.
  [[nodiscard]] std::chrono::steady_clock::time_point last_input() const { return last_input_; }

 private:
  void broken(std::string why);

  std::uint32_t limit_;
  std::vector<std::uint8_t> bytes_;  // of the frame begun
  std::vector<OwnedFd> fds_;         // arrived with it
  std::size_t length_ = 0;           // bytes after the length field, once its four are in
  bool whole_ = false;
  bool ended_ = false;
  std::string error_;
  std::chrono::steady_clock::time_point last_input_ = std::chrono::steady_clock::now();
};

}  // namespace logbook

#endif  // LOGBOOK_STATION_OWNER_REQUEST_H_
