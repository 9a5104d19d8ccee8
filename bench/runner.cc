/*
 * Takes one engine through open, the workload's phases in order, and close in a folder made anew,
 * and gathers what each step cost. The phases are measured from outside: process-wide counters and
 * clocks are read before and after each one, and the difference is its figure. Those counters
 * belong to the whole process, so other work running in it during a phase would be counted too.
 */
#include "runner.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "index/index.h"
#include "index/leaf_map.h"
#include "index/node.h"
#include "platform/host.h"
#include "storage/block_cache.h"

namespace logbook::bench {

namespace {

// Processor time of this process so far: user and kernel seconds.
std::pair<double, double> cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

// The resident memory of this process now, from /proc/self/statm.
long resident_kib() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0;
  long resident = 0;
  const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  // The count is in pages: with 4096-byte pages, 1000 resident pages give 4000 KiB.
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The wall-clock seconds work takes.
template <typename Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// In a child made by run_in_child, exiting here leaves the pipe without figures, so the parent
// fails as well.
void bench_fail(const std::string& what) {
  std::fprintf(stderr, "logbook-bench: %s\n", what.c_str());
  std::exit(2);
}

RunFigures run_engine(const Engine& engine, const Workload& w, const std::string& base,
                      const std::string& tag, bool keep) {
  const std::string dir = base + "/" + engine.name + (tag.empty() ? "" : "-" + tag);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Read before open, so that memory taken by opening counts as the engine's own while the
  // workload already held does not.
  const long before = resident_kib();
  RunFigures figures;
  figures.open_seconds = seconds_of([&] { engine.open(dir); });
  // In phase order, since ops[p] is paired with phases[p]; with 10000 contacts and 1000 deletes
  // the last entry is 9000.
  const long ops[kPhaseCount] = {static_cast<long>(w.contacts.size()),
                                 static_cast<long>(w.lookups.size()),
                                 static_cast<long>(w.calls.size()),
                                 static_cast<long>(w.contacts.size()),
                                 static_cast<long>(w.updates.size()),
                                 static_cast<long>(w.deletes.size()),
                                 static_cast<long>(w.contacts.size() - w.deletes.size())};
  for (int p = 0; p < kPhaseCount; ++p) {
    PhaseFigures& f = figures[static_cast<std::size_t>(p)];
    const long reads = host_calls(HostCall::Read);
    const long writes = host_calls(HostCall::Write);
    const long visits = node_visits();
    const auto [user0, kernel0] = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    engine.phases[static_cast<std::size_t>(p)](w, f.tally);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto [user1, kernel1] = cpu_seconds();
    const double cpu = (user1 - user0) + (kernel1 - kernel0);
    // User 0.3 s and kernel 0.1 s give 0.25; a phase too short to show any processor time gives 0
    // instead of a division by zero.
    f.kernel_share = cpu > 0 ? (kernel1 - kernel0) / cpu : 0;
    f.ops = ops[p];
    f.reads = host_calls(HostCall::Read) - reads;
    f.writes = host_calls(HostCall::Write) - writes;
    f.visits = node_visits() - visits;
    f.own_kib = resident_kib() - before;
  }
  figures.cache_kib = static_cast<long>(block_cache_bytes() / 1024);
  for (const Tree& t : index_slots)
    figures.leaf_map_kib += static_cast<long>(leaf_map_bytes(t) / 1024);
  figures.close_seconds = seconds_of(engine.close);
  // Sizes are taken after close, so they include what closing wrote; each file is rounded down to
  // whole KiB.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) figures.file_kib += static_cast<long>(entry.file_size() / 1024);
  }
  if (engine.reopen != nullptr) {
    figures.reopen_seconds = seconds_of([&] { engine.reopen(dir); });
    figures.reclose_seconds = seconds_of(engine.close);
  }
  if (!keep) std::filesystem::remove_all(dir);
  return figures;
}

}  // namespace logbook::bench
