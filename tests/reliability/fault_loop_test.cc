// Every host call of the workload made to fail in turn. A counting run learns how many
// calls of each kind the workload makes; then, for the nth call of that kind, a child
// runs the workload on a fresh database with that call failing. Each child must either
// finish with every record intact (checked after the fault is disarmed) or end with
// the fatal report that belongs to the fault, on line 25, and exit status 1: never a
// crash, a sanitizer report, a hang, or a finished run with a record missing or wrong.
//
// By default every n is run up to kEveryUpTo calls and a fixed stride beyond; with
// LOGBOOK_LONG=1 every n is run. The workload makes no create or remove call: its files
// are created before the fault is armed. Each kind runs with the block cache at its
// default (changed nodes written at close) and with room for a few blocks (written,
// and read again, at eviction on nearly every step).
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host.h"
#include "reliability/child_process.h"
#include "reliability/workload.h"
#include "support/engine_settings.h"
#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChildEnd;
using testing::Model;

constexpr long kEveryUpTo = 300;
constexpr long kStridedRuns = 150;

struct FaultKind {
  const char* name;
  HostCall call;
  FaultMode mode;
  std::set<std::string> reports;  // the fatal reports this fault may end a run with
};

std::ostream& operator<<(std::ostream& os, const FaultKind& kind) {
  return os << kind.name;
}

const std::string kDisk = "Disk i/o error";
const std::string kMemory = "Not enough memory";
const std::string kCorrupt = "Index corrupted";

bool long_runs() {
  const char* flag = std::getenv("LOGBOOK_LONG");
  return flag != nullptr && std::string(flag) == "1";
}

// The n to inject: all of 1..count, or all up to kEveryUpTo and then a stride that
// ends on count itself.
std::vector<long> injection_points(long count) {
  std::vector<long> points;
  if (long_runs() || count <= kEveryUpTo + kStridedRuns) {
    for (long n = 1; n <= count; ++n) points.push_back(n);
    return points;
  }
  for (long n = 1; n <= kEveryUpTo; ++n) points.push_back(n);
  const long stride = (count - kEveryUpTo + kStridedRuns - 1) / kStridedRuns;
  for (long n = kEveryUpTo + stride; n < count; n += stride) points.push_back(n);
  points.push_back(count);
  return points;
}

std::string prefix_of(const testing::TempDir& dir) {
  return dir.path() + "/";
}

void create_workload_files(const std::string& prefix) {
  testing::create_files(prefix, {testing::kLogbook, testing::kPrefix, testing::kPfxTrans});
}

struct CacheSize {
  const char* name;
  std::size_t bytes;
};

std::ostream& operator<<(std::ostream& os, const CacheSize& cache) {
  return os << cache.name;
}

class FaultLoop : public ::testing::TestWithParam<std::tuple<FaultKind, CacheSize>> {
 protected:
  testing::EngineDefaults defaults_;
};

TEST_P(FaultLoop, EveryInjectedFaultEndsInIntactRecordsOrTheRightFatalReport) {
  const auto& [kind, cache] = GetParam();
  set_cache_limit(cache.bytes);

  // The counting run, in this process, also proves the workload and its check.
  long count = 0;
  {
    testing::TempDir dir;
    create_workload_files(prefix_of(dir));
    Model model;
    host_reset_counters();
    ASSERT_EQ(testing::run_workload(prefix_of(dir), model), 0);
    count = host_calls(kind.call);
    ASSERT_EQ(testing::verify_database(prefix_of(dir), model), 0);
  }
  if (count == 0) GTEST_SKIP() << "the workload makes no " << kind.name << " call";

  long completed = 0;
  long reported = 0;
  const std::vector<long> points = injection_points(count);
  for (long n : points) {
    testing::TempDir dir;
    const std::string prefix = prefix_of(dir);
    create_workload_files(prefix);
    const ChildEnd end = testing::run_child([&] {
      Model model;
      host_fail_nth(kind.call, n, kind.mode);
      const int rc = testing::run_workload(prefix, model);
      host_clear_faults();
      return rc != 0 ? rc : testing::verify_database(prefix, model);
    });
    if (end.exit_status == 0) {
      ++completed;
      continue;
    }
    bool right_report = false;
    for (const std::string& message : kind.reports)
      right_report = right_report || testing::shows_on_status_line(end.out, message);
    ASSERT_TRUE(end.exit_status == 1 && right_report)
        << kind.name << " call " << n << " of " << count << ": " << testing::describe(end);
    ++reported;
  }
  std::cout << kind.name << ", " << cache.name << ": " << count << " calls, " << points.size()
            << " faults injected, " << completed << " runs completed intact, " << reported
            << " ended with the right fatal report\n";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultLoop,
    ::testing::Combine(
        ::testing::Values(FaultKind{"open", HostCall::Open, FaultMode::Fail, {kDisk, kCorrupt}},
                          FaultKind{"read", HostCall::Read, FaultMode::Fail, {kDisk}},
                          FaultKind{"read_short", HostCall::Read, FaultMode::Short, {kDisk}},
                          FaultKind{"write", HostCall::Write, FaultMode::Fail, {kDisk}},
                          FaultKind{"write_short", HostCall::Write, FaultMode::Short, {kDisk}},
                          FaultKind{"seek", HostCall::Seek, FaultMode::Fail, {kDisk}},
                          FaultKind{"alloc", HostCall::Alloc, FaultMode::Fail, {kMemory}},
                          FaultKind{"lock", HostCall::Lock, FaultMode::Fail, {kCorrupt}},
                          FaultKind{"close", HostCall::Close, FaultMode::Fail, {}}),
        ::testing::Values(CacheSize{"DefaultCache", kDefaultCacheBytes},
                          CacheSize{"TinyCache", 4 * 1024})),
    [](const ::testing::TestParamInfo<std::tuple<FaultKind, CacheSize>>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

}  // namespace
}  // namespace logbook
