// Fuzz target: the input bytes read as what a peer sends on the owner's socket.
//
// The first byte says how the rest arrives: bits 0-3 the size of the pieces (1 to 16
// bytes), bit 6 a reader limit of 64 bytes instead of the usual, bit 7 descriptors
// beside every frame that is not a request instead of beside every request. The rest is
// fed to a FrameReader piece by piece, as a non-blocking socket would hand it over.
//
// Whatever the bytes are, the reader takes no more than the frame begun, holds no frame over
// its limit, hands over only frames that encode back to exactly the bytes they came
// from with the descriptors their type carries, stays broken with a reason once broken,
// and at the end of input tells a clean end from a frame cut short. The payload decoder,
// given the rest whole, accepts only payloads that encode back to themselves.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "fuzz/harness.h"
#include "station/owner_request.h"

namespace logbook::fuzz {
namespace {

constexpr std::uint32_t kSmallLimit = 64;

std::vector<OwnedFd> descriptors(std::size_t n) {
  std::vector<OwnedFd> fds;
  for (std::size_t i = 0; i < n; ++i) fds.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return fds;
}

void check_frame(const OwnerFrame& frame, std::span<const std::uint8_t> came) {
  const std::size_t fds = frame.type == FrameType::kRequest ? kRequestFds : 0;
  if (frame.fds.size() != fds) fuzz_fail("a frame handed over with the wrong descriptors");
  std::vector<std::uint8_t> again;
  if (!encode_frame(frame, again)) fuzz_fail("a frame handed over does not encode");
  if (!std::equal(again.begin(), again.end(), came.begin(), came.end())) {
    fuzz_fail("a frame handed over encodes to other bytes than it came from");
  }
}

void check_broken(FrameReader& reader) {
  if (reader.error().empty()) fuzz_fail("broken without a reason");
  if (reader.wanted() != 0) fuzz_fail("a broken reader wants more");
  const std::uint8_t byte = 0;
  if (reader.feed(&byte, 1) != 0) fuzz_fail("a broken reader takes more");
  OwnerFrame frame;
  if (reader.next(frame) != ReadStatus::kBroken) fuzz_fail("a broken reader recovers");
}

void check_decoder(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  OwnerFrame frame;
  std::string why;
  if (!decode_payload(input[0], input.subspan(1), frame, why)) {
    if (why.empty()) fuzz_fail("a payload refused without a reason");
    return;
  }
  std::vector<std::uint8_t> again;
  if (!encode_frame(frame, again)) fuzz_fail("a decoded payload does not encode");
  if (!std::equal(again.begin() + 4, again.end(), input.begin(), input.end())) {
    fuzz_fail("a decoded payload encodes to other bytes");
  }
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const std::size_t piece = 1 + (how & 0x0f);
  const std::uint32_t limit = (how & 0x40) != 0 ? kSmallLimit : kFrameLimit;
  const bool fds_astray = (how & 0x80) != 0;

  FrameReader reader(limit);
  std::size_t at = 0;     // the next byte to feed
  std::size_t begun = 0;  // where the frame being read began
  while (at < stream.size()) {
    std::vector<OwnedFd> fds;
    if (at == begun) {
      const bool request = stream.size() > at + 4 && stream[at + 4] == 1;
      fds = descriptors(request != fds_astray ? kRequestFds : 0);
    }
    const std::size_t offered = std::min(piece, stream.size() - at);
    const std::size_t taken = reader.feed(stream.data() + at, offered, std::move(fds));
    if (taken > offered) fuzz_fail("the reader took more than it was given");
    at += taken;
    if (at - begun > limit + 4) fuzz_fail("the reader holds a frame over its limit");
    OwnerFrame frame;
    const ReadStatus status = reader.next(frame);
    if (status == ReadStatus::kBroken) {
      check_broken(reader);
      break;
    }
    if (status == ReadStatus::kFrame) {
      check_frame(frame, stream.subspan(begun, at - begun));
      begun = at;
    } else if (taken == 0) {
      fuzz_fail("the reader neither took bytes nor handed over a frame");
    }
  }
  if (reader.error().empty()) {
    reader.finish();
    OwnerFrame frame;
    const ReadStatus status = reader.next(frame);
    if (at == begun && status != ReadStatus::kEnd) fuzz_fail("a clean end not told as such");
    if (at != begun && status != ReadStatus::kBroken) fuzz_fail("a frame cut short passed");
  }
  check_decoder(stream);
  return 0;
}
