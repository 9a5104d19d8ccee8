// logbook-bench: the logbook workload on the engine, SQLite and LMDB, side by side in
// one run. Each engine runs in a child process of its own, pinned to one core, so its
// peak memory is its own; each figure is the median of several runs.
//
//   logbook-bench                      sizes 10,000 and 100,000
//   logbook-bench --large              adds 1,000,000
//   logbook-bench --sizes 5000,20000   chosen sizes
//   logbook-bench --runs 5             runs per engine and size (3 by default)
//   logbook-bench --engine engine      one engine alone (engine, sqlite, sqlite-wal, lmdb),
//                                      in this process, e.g. under valgrind or perf stat
//   logbook-bench --phase update       with --engine: print only that phase
//   logbook-bench --seed 7 --dir /tmp  generator seed, folder for the stores
//   logbook-bench --files 100000       the engine's files after the workload, with the
//                                      block cache and without, compared byte for byte
//   logbook-bench --no-peers           the engine alone, each run in a child process (its
//                                      peak memory, open and close times)
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "files.h"
#include "runner.h"

namespace logbook::bench {
namespace {

struct Options {
  std::vector<int> sizes = {10000, 100000};
  int runs = 3;
  int files = 0;  // with --files: the size of the file comparison
  bool peers = true;
  const Engine* only_engine = nullptr;
  int only_phase = kPhaseCount;
  unsigned seed = 20261222;
  std::string dir = "/tmp";
};

struct Outcome {
  RunFigures figures;
  long peak_kib = 0;
};

const Engine* engine_named(const std::string& name) {
  if (name == "engine") return &kLogbookEngine;
  if (name == "sqlite") return &kSqliteEngine;
  if (name == "sqlite-wal") return &kSqliteWalEngine;
  if (name == "lmdb") return &kLmdbEngine;
  bench_fail("no engine called " + name);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--large") {
      o.sizes.push_back(1000000);
    } else if (a == "--no-peers") {
      o.peers = false;
    } else if (a == "--sizes" && has_value) {
      o.sizes.clear();
      for (char* p = argv[++i]; *p != '\0';) {
        o.sizes.push_back(static_cast<int>(std::strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
    } else if (a == "--files" && has_value) {
      o.files = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
      if (o.files < 10) bench_fail("--files takes a number of at least 10");
    } else if (a == "--runs" && has_value) {
      o.runs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
      if (o.runs < 1) bench_fail("--runs takes a number of at least 1");
    } else if (a == "--engine" && has_value) {
      o.only_engine = engine_named(argv[++i]);
    } else if (a == "--phase" && has_value) {
      const std::string name = argv[++i];
      for (int p = 0; p < kPhaseCount; ++p) {
        if (name == kPhaseNames[static_cast<std::size_t>(p)]) o.only_phase = p;
      }
      if (o.only_phase == kPhaseCount) bench_fail("no phase called " + name);
    } else if (a == "--seed" && has_value) {
      o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--dir" && has_value) {
      o.dir = argv[++i];
    } else {
      bench_fail(
          "usage: logbook-bench [--large] [--no-peers] [--sizes N,...] [--runs K] "
          "[--engine NAME [--phase NAME]] [--seed S] [--dir D] [--files N]");
    }
  }
  for (int n : o.sizes) {
    if (n < 10) bench_fail("sizes start at 10");
  }
  return o;
}

// Keeps this process on the first core it may use, so that every engine meets the same
// one core and none gains from running its work on several.
void pin_to_one_core() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) bench_fail("sched_getaffinity");
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) bench_fail("sched_setaffinity");
    return;
  }
}

// Runs the engine (or, with engine nullptr, nothing but holding the workload) in a child
// process and brings back its figures and peak resident memory.
Outcome run_in_child(const Engine* engine, const Workload& w, const Options& o) {
  int fds[2];
  if (pipe(fds) != 0) bench_fail("pipe");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) bench_fail("fork");
  if (child == 0) {
    close(fds[0]);
    pin_to_one_core();
    RunFigures figures{};
    if (engine != nullptr) figures = run_engine(*engine, w, o.dir);
    const bool sent = write(fds[1], &figures, sizeof figures) == sizeof figures;
    _exit(sent ? 0 : 3);
  }
  close(fds[1]);
  Outcome out;
  const bool got = read(fds[0], &out.figures, sizeof out.figures) == sizeof out.figures;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    bench_fail(std::string(engine != nullptr ? engine->name : "baseline") + " run failed");
  }
  out.peak_kib = usage.ru_maxrss;
  return out;
}

void print_rate_row(const char* name, const RunFigures& f) {
  std::printf("%-12s", name);
  for (const PhaseFigures& p : f)
    std::printf(" %11.0f", p.seconds > 0 ? static_cast<double>(p.ops) / p.seconds : 0.0);
  std::printf("\n");
}

void print_header(const char* first) {
  std::printf("%-12s", first);
  for (const char* name : kPhaseNames) std::printf(" %11s", name);
  std::printf("\n");
}

// Both runs must have read the same records in every phase.
void expect_same_reads(const char* name, const RunFigures& a, const RunFigures& b) {
  for (int p = 0; p < kPhaseCount; ++p) {
    const Tally& x = a[static_cast<std::size_t>(p)].tally;
    const Tally& y = b[static_cast<std::size_t>(p)].tally;
    if (x.count != y.count || x.checksum != y.checksum) {
      bench_fail(std::string("engine and ") + name + " differ in phase " +
                 kPhaseNames[static_cast<std::size_t>(p)] + ": " + std::to_string(x.count) +
                 " records vs " + std::to_string(y.count));
    }
  }
}

// The median over runs of what of_run reads from each.
template <typename OfRun>
auto median_over(const std::vector<Outcome>& runs, OfRun of_run) {
  std::vector<decltype(of_run(runs.front()))> values;
  for (const Outcome& r : runs) values.push_back(of_run(r));
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// One engine's runs folded into one: each phase's time, the open and close times and the
// peak memory the median over the runs.
Outcome median_of(const std::vector<Outcome>& runs) {
  Outcome median = runs.front();
  for (std::size_t p = 0; p < kPhaseCount; ++p) {
    median.figures[p].seconds =
        median_over(runs, [p](const Outcome& r) { return r.figures[p].seconds; });
  }
  for (auto seconds : {&RunFigures::open_seconds, &RunFigures::close_seconds,
                       &RunFigures::reopen_seconds, &RunFigures::reclose_seconds}) {
    median.figures.*seconds =
        median_over(runs, [seconds](const Outcome& r) { return r.figures.*seconds; });
  }
  median.peak_kib = median_over(runs, [](const Outcome& r) { return r.peak_kib; });
  return median;
}

void print_ratio_row(const char* name, const RunFigures& engine, const RunFigures& peer) {
  std::printf("%-12s", name);
  for (std::size_t p = 0; p < kPhaseCount; ++p) {
    std::printf(" %11.2f", peer[p].seconds / engine[p].seconds);
  }
  std::printf("\n");
}

// How long the engine took to make and open its files, to close them after the phases
// (writing what the block cache still held), to open the files it left and to close them
// again; and their size.
void print_open_close(const RunFigures& f) {
  std::printf(
      "open %.3f s, close with its flush %.3f s, open again %.3f s, close again %.3f s; "
      "files %.1f MiB; before closing, block cache %.1f MiB, leaf maps %.1f MiB\n",
      f.open_seconds, f.close_seconds, f.reopen_seconds, f.reclose_seconds,
      static_cast<double>(f.file_kib) / 1024.0, static_cast<double>(f.cache_kib) / 1024.0,
      static_cast<double>(f.leaf_map_kib) / 1024.0);
}

double own_mib(const Outcome& run) {
  long most = 0;
  for (const PhaseFigures& p : run.figures) most = std::max(most, p.own_kib);
  return static_cast<double>(most) / 1024.0;
}

double mib(long kib) {
  return static_cast<double>(kib) / 1024.0;
}

void compare_engines(int n, const Workload& w, const Options& o) {
  // Round after round every engine runs once, so that a machine that is busier for a
  // while slows all of them alike instead of one engine's every run.
  const Engine* const engines[] = {nullptr, &kLogbookEngine, &kSqliteEngine, &kSqliteWalEngine,
                                   &kLmdbEngine};
  const std::size_t count = o.peers ? std::size(engines) : 2;
  std::array<std::vector<Outcome>, std::size(engines)> runs;
  for (int round = 0; round < o.runs; ++round) {
    for (std::size_t e = 0; e < count; ++e) {
      runs[e].push_back(run_in_child(engines[e], w, o));
    }
  }
  const Outcome baseline = median_of(runs[0]);
  const Outcome engine = median_of(runs[1]);
  std::printf("\nN = %d (operations per second, median of %d runs)\n", n, o.runs);
  print_header("");
  print_rate_row("engine", engine.figures);
  Outcome sqlite;
  Outcome wal;
  Outcome lmdb;
  if (o.peers) {
    sqlite = median_of(runs[2]);
    wal = median_of(runs[3]);
    lmdb = median_of(runs[4]);
    expect_same_reads("SQLite", engine.figures, sqlite.figures);
    expect_same_reads("SQLite-WAL", engine.figures, wal.figures);
    expect_same_reads("LMDB", engine.figures, lmdb.figures);
    print_rate_row("SQLite", sqlite.figures);
    print_rate_row("SQLite-WAL", wal.figures);
    print_rate_row("LMDB", lmdb.figures);
    print_ratio_row("eng/SQLite", engine.figures, sqlite.figures);
    print_ratio_row("eng/LMDB", engine.figures, lmdb.figures);
  }
  std::printf("%-12s", "host r+w/op");
  for (const PhaseFigures& p : engine.figures) {
    std::printf(" %5.1f+%-5.1f", static_cast<double>(p.reads) / static_cast<double>(p.ops),
                static_cast<double>(p.writes) / static_cast<double>(p.ops));
  }
  std::printf("\n%-12s", "nodes/op");
  for (const PhaseFigures& p : engine.figures) {
    std::printf(" %11.1f", static_cast<double>(p.visits) / static_cast<double>(p.ops));
  }
  std::printf("\n%-12s", "kernel time");
  for (const PhaseFigures& p : engine.figures) std::printf(" %10.0f%%", 100 * p.kernel_share);
  std::printf("\nengine: ");
  print_open_close(engine.figures);
  if (!o.peers) {
    std::printf(
        "peak memory (MiB): engine %.1f, workload alone %.1f, so the engine's own %.1f; "
        "own memory (most resident above the workload at a phase's end) %.1f\n",
        mib(engine.peak_kib), mib(baseline.peak_kib), mib(engine.peak_kib - baseline.peak_kib),
        own_mib(engine));
    return;
  }
  std::printf(
      "peak memory (MiB, workload alone %.1f): engine %.1f, SQLite %.1f, SQLite-WAL %.1f, "
      "LMDB %.1f\n",
      mib(baseline.peak_kib), mib(engine.peak_kib), mib(sqlite.peak_kib), mib(wal.peak_kib),
      mib(lmdb.peak_kib));
  std::printf(
      "own memory (MiB, most resident above the workload at a phase's end): engine %.1f, "
      "SQLite %.1f, SQLite-WAL %.1f, LMDB %.1f\n",
      own_mib(engine), own_mib(sqlite), own_mib(wal), own_mib(lmdb));
  std::printf("records read per phase:");
  for (const PhaseFigures& p : engine.figures) std::printf(" %ld", p.tally.count);
  std::printf(" (the same in every engine)\n");
}

void run_alone(int n, const Workload& w, const Options& o) {
  const RunFigures f = run_engine(*o.only_engine, w, o.dir);
  std::printf("N = %d, %s\n", n, o.only_engine->name);
  for (int p = 0; p < kPhaseCount; ++p) {
    if (o.only_phase != kPhaseCount && p != o.only_phase) continue;
    const PhaseFigures& x = f[static_cast<std::size_t>(p)];
    std::printf(
        "%-8s %10ld ops %9.3f s %11.0f ops/s  %ld reads %ld writes, %.1f nodes/op, %.0f%% "
        "kernel\n",
        kPhaseNames[static_cast<std::size_t>(p)], x.ops, x.seconds,
        static_cast<double>(x.ops) / x.seconds, x.reads, x.writes,
        static_cast<double>(x.visits) / static_cast<double>(x.ops), 100 * x.kernel_share);
  }
  print_open_close(f);
}

}  // namespace
}  // namespace logbook::bench

int main(int argc, char** argv) {
  using namespace logbook::bench;
  const Options o = parse(argc, argv);
  std::printf("logbook-bench: %ld cores, seed %u\n", sysconf(_SC_NPROCESSORS_ONLN), o.seed);
  if (o.files != 0) {
    return compare_files(o.files, make_workload(o.files, o.seed), o.dir) ? 0 : 1;
  }
  for (int n : o.sizes) {
    const Workload w = make_workload(n, o.seed);
    // What making the workload freed goes back to the system, so that an engine's run
    // counts the memory it takes instead of finding it resident already.
    malloc_trim(0);
    if (o.only_engine != nullptr) {
      run_alone(n, w, o);
    } else {
      compare_engines(n, w, o);
    }
  }
  return 0;
}
