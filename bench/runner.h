// Running the workload's phases on one engine and collecting the figures: seconds,
// operations, what was read (count and checksum) and, for the logbook engine, the host
// transfers it made.
#ifndef LOGBOOK_BENCH_RUNNER_H_
#define LOGBOOK_BENCH_RUNNER_H_

#include <array>
#include <string>

#include "workload.h"

namespace logbook::bench {

struct PhaseFigures {
  double seconds = 0;
  long ops = 0;
  Tally tally;
  double kernel_share = 0;  // of the phase's processor time, the part spent in the kernel
  long reads = 0;           // host read calls (logbook engine only)
  long writes = 0;          // host write calls (logbook engine only)
  long visits = 0;          // index nodes looked at, held or read (logbook engine only)
  long own_kib = 0;         // resident memory at the phase's end above that before opening
};

// The phases' figures, and what opening and closing the store took around them.
struct RunFigures : std::array<PhaseFigures, kPhaseCount> {
  double open_seconds = 0;     // making the store and opening it
  double close_seconds = 0;    // closing it after the phases, writing what it still holds
  double reopen_seconds = 0;   // opening the store the phases left (engines with reopen)
  double reclose_seconds = 0;  // closing it again, nothing changed
  long file_kib = 0;           // the store's files after the phases
  long cache_kib = 0;          // the block cache after the phases (logbook engine only)
  long leaf_map_kib = 0;       // the leaf maps' tables after the phases (logbook engine only)
};

// One engine: prepares a store in a folder, then runs phase after phase on it.
struct Engine {
  const char* name;
  void (*open)(const std::string& dir);
  std::array<void (*)(const Workload&, Tally&), kPhaseCount> phases;
  void (*close)();
  void (*reopen)(const std::string& dir) = nullptr;  // opens the store open left
};

extern const Engine kLogbookEngine;
extern const Engine kSqliteEngine;     // synchronous=OFF, journal_mode=OFF
extern const Engine kSqliteWalEngine;  // journal_mode=WAL, synchronous=NORMAL
extern const Engine kLmdbEngine;       // MDB_NOSYNC, secondary keys duplicate-sorted

// Runs every phase in order in a new folder under base (base/NAME, or base/NAME-tag
// when tag is given); the folder is removed afterwards unless keep.
RunFigures run_engine(const Engine& engine, const Workload& w, const std::string& base,
                      const std::string& tag = "", bool keep = false);

// Ends the benchmark with a message when an engine does not do what the workload needs.
[[noreturn]] void bench_fail(const std::string& what);

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_RUNNER_H_
