// logbook-floor-bench: what the machine itself costs for the steps an engine operation is
// made of, so that each phase of logbook-bench can be set against its physical floor.
//
//   logbook-floor-bench               the figures below
//   logbook-floor-bench --dir /tmp    folder for the scratch file
//
// A positioned write and a positioned read of one 98-byte record at random places of a
// 98 MB file held in the operating system's page cache (the call an add, update or
// delete makes once), a copy of one 512-byte block held in the processor's cache, and a
// load that misses: a chain of dependent loads through working sets from the first-level
// cache to main memory, one cache line per step in random order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecordSize = 98;
constexpr long kRecords = 1000000;
constexpr int kCalls = 200000;
constexpr std::size_t kLine = 64;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-floor-bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

double nanoseconds_since(Clock::time_point start, long steps) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
         static_cast<double>(steps);
}

// Nanoseconds per call of a positioned write (or read) of one record at random places.
double record_calls(int fd, bool write) {
  std::mt19937 rng(7);
  std::vector<off_t> at(kCalls);
  for (off_t& a : at) a = static_cast<off_t>(rng() % kRecords) * kRecordSize;
  char record[kRecordSize];
  std::memset(record, 'A', sizeof record);
  const auto start = Clock::now();
  for (const off_t a : at) {
    const ssize_t n =
        write ? pwrite(fd, record, sizeof record, a) : pread(fd, record, sizeof record, a);
    if (n != kRecordSize) fail(write ? "pwrite" : "pread");
  }
  return nanoseconds_since(start, kCalls);
}

// Nanoseconds per 512-byte copy between two blocks that stay in the first-level cache.
double block_copy() {
  static std::uint8_t from[512];
  static std::uint8_t to[512];
  constexpr long kCopies = 20000000;
  const auto start = Clock::now();
  for (long i = 0; i < kCopies; ++i) {
    from[i & 511] = static_cast<std::uint8_t>(i);
    std::memcpy(to, from, sizeof to);
    asm volatile("" : : "r"(to) : "memory");
  }
  return nanoseconds_since(start, kCopies);
}

// Nanoseconds per dependent load through a working set of bytes, one cache line per step
// in a random cycle over all its lines.
double load_chain(std::size_t bytes) {
  const std::size_t lines = bytes / kLine;
  std::vector<std::size_t> order(lines);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin() + 1, order.end(), std::mt19937(11));
  std::vector<std::uint8_t> memory(bytes);
  for (std::size_t i = 0; i < lines; ++i) {
    void* next = memory.data() + order[(i + 1) % lines] * kLine;
    std::memcpy(memory.data() + order[i] * kLine, &next, sizeof next);
  }
  const long steps = std::max<long>(2000000, static_cast<long>(lines) * 4);
  void* p = memory.data();
  for (std::size_t i = 0; i < lines; ++i) std::memcpy(&p, p, sizeof p);  // warm the set
  const auto start = Clock::now();
  for (long i = 0; i < steps; ++i) std::memcpy(&p, p, sizeof p);
  const double ns = nanoseconds_since(start, steps);
  if (p == nullptr) std::puts("");
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "logbook-floor-bench: usage: logbook-floor-bench [--dir D]\n");
      return 2;
    }
  }
  const std::string path = dir + "/logbook-floor-bench." + std::to_string(getpid());
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) fail("cannot create " + path);
  unlink(path.c_str());
  std::vector<char> chunk(kRecordSize * 10000L, 'x');
  for (long r = 0; r < kRecords; r += 10000) {
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) fail("write");
  }

  std::printf("Physical floor on this machine (nanoseconds per step):\n");
  record_calls(fd, true);  // every page of the file dirty and held before timing
  std::printf("  pwrite of a 98-byte record, file in the page cache  %8.0f\n",
              record_calls(fd, true));
  std::printf("  pread of a 98-byte record, file in the page cache   %8.0f\n",
              record_calls(fd, false));
  std::printf("  copy of a 512-byte block in the first-level cache   %8.1f\n", block_copy());
  for (const std::size_t kib : {16UL, 256UL, 1024UL, 8192UL, 32768UL, 524288UL}) {
    std::printf("  dependent load, %7zu KiB working set              %8.1f\n", kib,
                load_chain(kib << 10));
  }
  close(fd);
  return 0;
}
