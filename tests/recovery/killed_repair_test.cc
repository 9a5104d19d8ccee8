// A repair ended by SIGKILL at any moment leaves a folder that the next repair
// finishes: no record lost, every byte of every record as it was, and a sound log.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "fixtures.h"

namespace logbook::testing {
namespace {

constexpr int kRecords = 100000;

class KilledRepair : public RecoveryTest {};

unsigned seed() {
  const char* text = std::getenv("LOGBOOK_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                         : static_cast<unsigned>(std::random_device{}());
}

TEST_F(KilledRepair, IsFinishedByTheNextRepairWithEveryRecordIntact) {
  killed_new_log(kRecords);
  const std::vector<std::uint8_t> original = data_bytes();
  // A whole repair takes about five checks' time; the moments to kill fall mostly inside it.
  const auto started = std::chrono::steady_clock::now();
  {
    CheckReport report;
    ASSERT_EQ(database_check(folder().c_str(), report), 1);
  }
  const auto check_time = std::chrono::steady_clock::now() - started;
  const unsigned s = seed();
  std::mt19937 random(s);
  const long span_us =
      4 * std::chrono::duration_cast<std::chrono::microseconds>(check_time).count() + 1;
  int killed = 0;
  for (int round = 0; round < 5; ++round) {
    const long delay_us = static_cast<long>(random() % static_cast<unsigned long>(span_us));
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RepairReport report;
      _exit(database_repair(folder().c_str(), {}, report) < 0 ? 2 : 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      ++killed;
    } else {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "seed " << s << ", round " << round;
    }
  }
  RepairReport report;
  ASSERT_EQ(database_repair(folder().c_str(), {}, report), 0)
      << "seed " << s << ": " << problems_text(report.after);
  const std::vector<std::uint8_t> repaired = data_bytes();
  ASSERT_EQ(repaired.size(), original.size()) << "seed " << s;
  EXPECT_TRUE(std::equal(repaired.begin() + kDataHeaderSize, repaired.end(),
                         original.begin() + kDataHeaderSize))
      << "seed " << s;
  EXPECT_EQ(get_i32(repaired.data() + kDataRecordLimit), kRecords + 1);
  EXPECT_TRUE(check().sound()) << "seed " << s;
  RecordProperty("killed_rounds", killed);
}

}  // namespace
}  // namespace logbook::testing
