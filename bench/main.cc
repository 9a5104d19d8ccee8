// logbook-bench: the logbook workload on the engine and on SQLite, side by side in one
// run. Each engine runs in a child process of its own, so its peak memory is its own.
//
//   logbook-bench                      sizes 10,000 and 100,000
//   logbook-bench --large              adds 1,000,000
//   logbook-bench --sizes 5000,20000   chosen sizes
//   logbook-bench --engine engine      one engine alone (engine, sqlite, sqlite-wal), in
//                                      this process, e.g. under valgrind or perf stat
//   logbook-bench --phase update       with --engine: print only that phase
//   logbook-bench --seed 7 --dir /tmp  generator seed, folder for the stores
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner.h"

namespace logbook::bench {
namespace {

struct Options {
  std::vector<int> sizes = {10000, 100000};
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
  bench_fail("no engine called " + name);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--large") {
      o.sizes.push_back(1000000);
    } else if (a == "--sizes" && has_value) {
      o.sizes.clear();
      for (char* p = argv[++i]; *p != '\0';) {
        o.sizes.push_back(static_cast<int>(std::strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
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
          "usage: logbook-bench [--large] [--sizes N,...] [--engine NAME [--phase NAME]] "
          "[--seed S] [--dir D]");
    }
  }
  for (int n : o.sizes) {
    if (n < 10) bench_fail("sizes start at 10");
  }
  return o;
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

void compare_engines(int n, const Workload& w, const Options& o) {
  const Outcome baseline = run_in_child(nullptr, w, o);
  const Outcome engine = run_in_child(&kLogbookEngine, w, o);
  const Outcome sqlite = run_in_child(&kSqliteEngine, w, o);
  const Outcome wal = run_in_child(&kSqliteWalEngine, w, o);
  expect_same_reads("SQLite", engine.figures, sqlite.figures);
  expect_same_reads("SQLite-WAL", engine.figures, wal.figures);

  std::printf("\nN = %d (operations per second)\n", n);
  print_header("");
  print_rate_row("engine", engine.figures);
  print_rate_row("SQLite", sqlite.figures);
  print_rate_row("SQLite-WAL", wal.figures);
  std::printf("%-12s", "eng/SQLite");
  for (int p = 0; p < kPhaseCount; ++p) {
    const auto i = static_cast<std::size_t>(p);
    std::printf(" %11.2f", sqlite.figures[i].seconds / engine.figures[i].seconds);
  }
  std::printf("\n%-12s", "host r+w/op");
  for (const PhaseFigures& p : engine.figures) {
    std::printf(" %5.1f+%-5.1f", static_cast<double>(p.reads) / static_cast<double>(p.ops),
                static_cast<double>(p.writes) / static_cast<double>(p.ops));
  }
  std::printf("\n%-12s", "kernel time");
  for (const PhaseFigures& p : engine.figures) std::printf(" %10.0f%%", 100 * p.kernel_share);
  std::printf(
      "\npeak memory (MiB, workload alone %.1f): engine %.1f, SQLite %.1f, SQLite-WAL %.1f\n",
      static_cast<double>(baseline.peak_kib) / 1024.0,
      static_cast<double>(engine.peak_kib) / 1024.0, static_cast<double>(sqlite.peak_kib) / 1024.0,
      static_cast<double>(wal.peak_kib) / 1024.0);
  std::printf("records read per phase:");
  for (const PhaseFigures& p : engine.figures) std::printf(" %ld", p.tally.count);
  std::printf(" (same in all three)\n");
}

void run_alone(int n, const Workload& w, const Options& o) {
  const RunFigures f = run_engine(*o.only_engine, w, o.dir);
  std::printf("N = %d, %s\n", n, o.only_engine->name);
  for (int p = 0; p < kPhaseCount; ++p) {
    if (o.only_phase != kPhaseCount && p != o.only_phase) continue;
    const PhaseFigures& x = f[static_cast<std::size_t>(p)];
    std::printf("%-8s %10ld ops %9.3f s %11.0f ops/s  %ld reads %ld writes, %.0f%% kernel\n",
                kPhaseNames[static_cast<std::size_t>(p)], x.ops, x.seconds,
                static_cast<double>(x.ops) / x.seconds, x.reads, x.writes, 100 * x.kernel_share);
  }
}

}  // namespace
}  // namespace logbook::bench

int main(int argc, char** argv) {
  using namespace logbook::bench;
  const Options o = parse(argc, argv);
  std::printf("logbook-bench: %ld cores, seed %u\n", sysconf(_SC_NPROCESSORS_ONLN), o.seed);
  for (int n : o.sizes) {
    const Workload w = make_workload(n, o.seed);
    if (o.only_engine != nullptr) {
      run_alone(n, w, o);
    } else {
      compare_engines(n, w, o);
    }
  }
  return 0;
}
