/*
 * Counts host calls by kind and decides which of them fail or fall short. One table, shared by the
 * functions here, holds for each kind the calls so far, the number of the call to fail and how it
 * fails. host_fail_nth arms an entry, directly or for each item host_arm_faults parses;
 * fault_check counts a call and fires when the count reaches that number, which disarms the entry.
 * A kind holds one armed fault at a time, so arming it again replaces the earlier one.
 */
#include "platform/faults.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace logbook {
namespace {

constexpr int kKinds = static_cast<int>(HostCall::Count);

struct FaultTable {
  std::array<long, kKinds> calls{};
  std::array<long, kKinds> fail_at{};  // absolute call number that fails; 0 = none
  std::array<FaultMode, kKinds> mode{};
};

FaultTable& table() {
  static FaultTable t;
  return t;
}

// In the order of HostCall, since the index of a matching name is cast back to it.
constexpr std::array<const char*, kKinds> kKindNames = {"remove", "create", "open",  "close",
                                                        "seek",   "read",   "write", "lock",
                                                        "alloc",  "sync",   "rename"};

int index_of(HostCall kind) {
  return static_cast<int>(kind);
}

}  // namespace

FaultVerdict fault_check(HostCall kind) {
  FaultTable& t = table();
  const int i = index_of(kind);
  const long n = ++t.calls[static_cast<std::size_t>(i)];
  if (t.fail_at[static_cast<std::size_t>(i)] != n) return FaultVerdict::Proceed;
  t.fail_at[static_cast<std::size_t>(i)] = 0;
  return t.mode[static_cast<std::size_t>(i)] == FaultMode::Short ? FaultVerdict::Short
                                                                 : FaultVerdict::Fail;
}

void host_fail_nth(HostCall kind, long n, FaultMode mode) {
  FaultTable& t = table();
  const auto i = static_cast<std::size_t>(index_of(kind));
  // Stored as an absolute call number: after 5 calls, n = 3 stores 8, so calls 6 and 7 proceed and
  // call 8 fails.
  t.fail_at[i] = n > 0 ? t.calls[i] + n : 0;
  t.mode[i] = mode;
}

void host_clear_faults() {
  table().fail_at.fill(0);
}

long host_calls(HostCall kind) {
  return table().calls[static_cast<std::size_t>(index_of(kind))];
}

void host_reset_counters() {
  FaultTable& t = table();
  for (int i = 0; i < kKinds; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // Keeps the distance to the failing call: 8 armed with 5 calls counted becomes 3.
    if (t.fail_at[u] != 0) t.fail_at[u] -= t.calls[u];
    t.calls[u] = 0;
  }
}

bool host_arm_faults(const char* description) {
  // "kind:n[:short]" items separated by commas.
  const char* p = description;
  while (*p != '\0') {
    const char* colon = std::strchr(p, ':');
    if (colon == nullptr) return false;
    int kind = -1;
    for (int i = 0; i < kKinds; ++i) {
      const char* name = kKindNames[static_cast<std::size_t>(i)];
      // The lengths must match too, or "re" would pass as a prefix of "remove".
      if (std::strlen(name) == static_cast<std::size_t>(colon - p) &&
          std::strncmp(name, p, static_cast<std::size_t>(colon - p)) == 0) {
        kind = i;
      }
    }
    if (kind < 0) return false;
    char* end = nullptr;
    const long n = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || n < 1) return false;
    FaultMode mode = FaultMode::Fail;
    if (std::strncmp(end, ":short", 6) == 0) {
      mode = FaultMode::Short;
      end += 6;
    }
    if (*end != ',' && *end != '\0') return false;
    host_fail_nth(static_cast<HostCall>(kind), n, mode);
    p = *end == ',' ? end + 1 : end;
  }
  return true;
}

}  // namespace logbook
