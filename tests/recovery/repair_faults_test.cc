// A repair that meets a failing host call stops with -1 and errno, and leaves a folder
// that the next repair finishes with every record intact; nothing crashes.
#include <cerrno>
#include <filesystem>

#include "fixtures.h"

namespace logbook::testing {
namespace {

class RepairFaults : public RecoveryTest {
 protected:
  // Puts back the files saved and removes everything repairs added.
  void restore(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& saved) {
    for (const auto& e : std::filesystem::directory_iterator(folder())) {
      std::filesystem::remove_all(e.path());
    }
    for (const auto& [name, bytes] : saved) write_file(file(name), bytes);
  }
};

TEST_F(RepairFaults, EveryFailedCallLeavesAFolderTheNextRepairFinishes) {
  make_log(150);
  killed_run([] { add_contacts(150, 60); });
  // A second key 1 value for record 3, so that the rejects file is written too.
  put_record(211, stored_record(3));
  const auto saved = schema_bytes();
  const std::vector<std::uint8_t> damaged = data_bytes();
  const std::vector<std::uint8_t> records(damaged.begin() + kDataHeaderSize, damaged.end());
  for (const HostCall kind : {HostCall::Open, HostCall::Create, HostCall::Read, HostCall::Write,
                              HostCall::Sync, HostCall::Rename, HostCall::Lock}) {
    for (long n = 1;; ++n) {
      restore(saved);
      host_reset_counters();
      host_fail_nth(kind, n);
      RepairReport report;
      const int rc = database_repair(folder().c_str(), {}, report);
      const int error = errno;
      const bool reached = host_calls(kind) >= n;
      host_clear_faults();
      if (!reached) break;
      const std::string label =
          "call " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind));
      // Some failures are met again later (a second read of a block, a lock test that
      // cannot tell); the others end the repair with the host's reason.
      EXPECT_TRUE(rc != -1 || error != 0) << label;
      RepairReport again;
      ASSERT_EQ(database_repair(folder().c_str(), {}, again), 0)
          << label << ": " << problems_text(again.after);
      const std::vector<std::uint8_t> now = data_bytes();
      for (RecNo r = 1; r <= 210; ++r) {
        const std::size_t at = static_cast<std::size_t>(r - 1) * 98;
        ASSERT_TRUE(std::equal(records.begin() + static_cast<std::ptrdiff_t>(at),
                               records.begin() + static_cast<std::ptrdiff_t>(at + 98),
                               now.begin() + kDataHeaderSize + static_cast<std::ptrdiff_t>(at)))
            << label << ": record " << r;
      }
      const std::vector<std::uint8_t> rejects = read_file(file("repair-rejects.txt"));
      EXPECT_NE(std::string(rejects.begin(), rejects.end()).find("LOGBOOK record 211: "),
                std::string::npos)
          << label;
    }
  }
}

}  // namespace
}  // namespace logbook::testing
