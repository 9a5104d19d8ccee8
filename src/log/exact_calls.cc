// PFX_CALL.bin: encoding, defensive decoding, and writing it whole.
#include "log/exact_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <logbook/folder.h>

#include "log/prefix_tables.h"

namespace logbook {
namespace {

// Its length serves both to write and to compare the mark, so it must stay 8 bytes: the count at
// kCountAt begins where it ends.
constexpr std::string_view kMagic = "LBEXACT1";
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kChecksumAt = 12;
constexpr std::size_t kCoordinateWidth = 6;
constexpr std::size_t kLongestEntity = 5;
constexpr unsigned kHasZone = 1;
constexpr unsigned kHasPosition = 2;
// The smallest record: a one-byte call, a one-byte prefix and the flags.
constexpr std::size_t kSmallestRecord = 5;

// Overwrites four bytes in place, lowest first: 258 becomes 02 01 00 00. out must already hold at
// + 4 bytes, as nothing is appended.
void put_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

std::uint32_t get_u32(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  // Takes the highest byte first, so that each shift makes room for the next lower one. The cast
  // to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits already
  // gathered.
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// Relies on unsigned arithmetic wrapping modulo 2^32, and on the xor coming before the
// multiplication. No bytes at all give the starting value, so an empty list has a checksum too.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

void put_text(std::string& out, std::string_view text) {
  // One byte holds the length, so text must be at most 255 bytes, or a reader would lose its place
  // in the records.
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
}

bool is_call_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/';
}

// Reads the records after the header, one at a time, never past the end.
class Reader {
 public:
  explicit Reader(std::string_view body) : rest_(body) {}
  bool done() const { return rest_.empty(); }
  bool byte(unsigned& out) {
    if (rest_.empty()) return false;
    out = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return true;
  }
  bool bytes(std::size_t n, std::string& out) {
    if (rest_.size() < n) return false;
    out.assign(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return true;
  }
  // Checks the length before taking the bytes. On failure the length byte may already be consumed,
  // so reading cannot go on from there; read_record gives up at once.
  bool text(std::size_t longest, std::string& out) {
    unsigned n = 0;
    return byte(n) && n >= 1 && n <= longest && bytes(n, out);
  }

 private:
  std::string_view rest_;
};

// Reads one record into e; "" or what is wrong with it.
std::string read_record(Reader& in, ExactCall& e) {
  if (!in.text(255, e.call)) return "the call of a record is empty or cut short";
  if (!std::all_of(e.call.begin(), e.call.end(), is_call_char))
    return "the call of a record holds a character other than A-Z, 0-9 and '/'";
  if (!in.text(kLongestEntity, e.entity))
    return "the entity prefix of " + e.call + " is empty, over 5 bytes or cut short";
  if (e.entity.find(' ') != std::string::npos)
    return "the entity prefix of " + e.call + " holds a blank";
  unsigned flags = 0;
  // A bit other than the two known ones refuses the record, since nothing tells how many bytes it
  // would add.
  if (!in.byte(flags) || (flags & ~(kHasZone | kHasPosition)) != 0)
    return "the flags of " + e.call + " are unknown";
  if ((flags & kHasZone) != 0) {
    unsigned zone = 0;
    if (!in.byte(zone) || zone < 1 || zone > 40)
      return "the CQ zone of " + e.call + " is not 1..40";
    // Two digits even below ten, as ExactCall requires: 7 becomes "07", 14 becomes "14".
    e.zone = {static_cast<char>('0' + zone / 10), static_cast<char>('0' + zone % 10)};
  }
  if ((flags & kHasPosition) != 0) {
    if (!in.bytes(kCoordinateWidth, e.latitude) || !in.bytes(kCoordinateWidth, e.longitude) ||
        !coordinate_value(e.latitude) || !coordinate_value(e.longitude))
      return "the position of " + e.call + " is not a latitude and longitude";
  }
  return {};
}

}  // namespace

std::string exact_calls_encode(std::vector<ExactCall> calls) {
  // calls is the function's own copy, so sorting leaves the caller's list alone.
  // exact_calls_decode insists on this order and exact_call_find searches by it.
  std::sort(calls.begin(), calls.end(),
            [](const ExactCall& a, const ExactCall& b) { return a.call < b.call; });
  std::string out(kHeaderSize, '\0');
  out.replace(0, kMagic.size(), kMagic);
  put_u32(out, kCountAt, static_cast<std::uint32_t>(calls.size()));
  for (const ExactCall& e : calls) {
    put_text(out, e.call);
    put_text(out, e.entity);
    const bool position = !e.latitude.empty();
    out.push_back(
        static_cast<char>((e.zone.empty() ? 0 : kHasZone) | (position ? kHasPosition : 0)));
    if (!e.zone.empty())
      out.push_back(static_cast<char>((e.zone[0] - '0') * 10 + (e.zone[1] - '0')));
    if (position) out.append(e.latitude).append(e.longitude);
  }
  // Comes last because it covers the finished records. The header, and so the count, lies outside
  // the checksum.
  put_u32(out, kChecksumAt, fnv1a(std::string_view(out).substr(kHeaderSize)));
  return out;
}

std::string exact_calls_decode(std::string_view bytes, std::vector<ExactCall>& calls) {
  calls.clear();
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic)
    return "it does not begin as a file of exact calls";
  const std::string_view body = bytes.substr(kHeaderSize);
  if (get_u32(bytes, kChecksumAt) != fnv1a(body)) return "its checksum does not match its records";
  const std::uint32_t count = get_u32(bytes, kCountAt);
  // As the checksum does not cover the count, it is held against the bytes present before reserve
  // uses it: 50 bytes of records allow at most 10, so a wrong count cannot ask for a huge
  // allocation.
  if (count > body.size() / kSmallestRecord) return "it holds fewer records than its header says";
  std::vector<ExactCall> read;
  read.reserve(count);
  Reader in(body);
  for (std::uint32_t i = 0; i < count; ++i) {
    ExactCall e;
    std::string problem = read_record(in, e);
    // The comparison is strict, so a call given twice is refused as well as one out of order.
    if (problem.empty() && !read.empty() && !(read.back().call < e.call))
      problem = "its calls are not in ascending order at " + e.call;
    if (!problem.empty()) return problem;
    read.push_back(std::move(e));
  }
  if (!in.done()) return "bytes follow its last record";
  // Only a list read to its end reaches the caller; on every earlier return calls is still empty.
  calls = std::move(read);
  return {};
}

// The binary search stops at the first call not less than the one sought, which may be the end or
// another call, hence both tests. The pointer leads into calls and holds only until that vector
// changes.
const ExactCall* exact_call_find(const std::vector<ExactCall>& calls, std::string_view call) {
  const auto at =
      std::lower_bound(calls.begin(), calls.end(), call,
                       [](const ExactCall& e, std::string_view c) { return e.call < c; });
  return at != calls.end() && at->call == call ? &*at : nullptr;
}

int exact_calls_write(const std::string& folder, const std::vector<ExactCall>& calls) {
  return folder_file_replace(folder, kExactCallsFile, exact_calls_encode(calls));
}

ExactCallsState exact_calls_read(const std::string& folder, std::vector<ExactCall>& calls,
                                 std::string& problem) {
  calls.clear();
  problem.clear();
  std::string bytes;
  // errno is looked at straight after the failed read, before another call can change it. A
  // missing file is a state of its own and leaves problem empty.
  if (folder_file_read(folder, kExactCallsFile, bytes) != 0) {
    if (errno == ENOENT) return ExactCallsState::missing;
    problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
    return ExactCallsState::damaged;
  }
  problem = exact_calls_decode(bytes, calls);
  return problem.empty() ? ExactCallsState::sound : ExactCallsState::damaged;
}

}  // namespace logbook
