// What <logbook/folder.h> gives programs above the engine, on a real folder: index
// locks held for a scope and seen by others, and a file of the program's own replaced
// whole or not at all.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <logbook/folder.h>
#include <logbook/logbook.h>

#include "platform/host.h"
#include "support/temp_dir.h"

namespace logbook::testing {
namespace {

// Tries the folder helpers on a temporary folder in two independent parts. The first takes index
// locks into one IndexLocks object and asks, through a second object and indexes_held, how they
// look to others until reset() lets them go. The second replaces a small file while one kind of
// host call after another fails, and reads it back each time. The list here names file 0 alone; -1
// ends it.
constexpr FileNo kLog[] = {0, -1};

TEST(FolderFiles, IndexLocksAreHeldForTheirScopeAndSeenAsAWritersLocks) {
  TempDir dir;
  EXPECT_FALSE(schema_files_present(dir.path(), kLog));
  {
    IndexLocks none;
    EXPECT_TRUE(lock_indexes(dir.path(), kLog, none)) << "missing indexes are passed over";
  }
  ASSERT_EQ(create_database(path_in(dir.path(), "").c_str(), 0), 0);
  EXPECT_TRUE(schema_files_present(dir.path(), kLog));
  EXPECT_FALSE(indexes_held(dir.path(), 0, LockHeld::Exclusive));

  IndexLocks first;
  ASSERT_TRUE(lock_indexes(dir.path(), kLog, first));
  EXPECT_TRUE(indexes_held(dir.path(), 0, LockHeld::Exclusive));
  EXPECT_FALSE(indexes_held(dir.path(), 0, LockHeld::Shared));
  // Both objects live in this process, so one program's own second attempt is refused too.
  IndexLocks second;
  EXPECT_FALSE(lock_indexes(dir.path(), kLog, second)) << "another holder refuses them";

  first.reset();
  EXPECT_FALSE(indexes_held(dir.path(), 0, LockHeld::Exclusive));
  second.reset();
  EXPECT_TRUE(lock_indexes(dir.path(), kLog, second));
}

TEST(FolderFiles, AnOwnFileIsReplacedWholeOrLeftAsItWas) {
  TempDir dir;
  std::string bytes;
  EXPECT_EQ(folder_file_read(dir.path(), "OWN.bin", bytes), -1);
  EXPECT_EQ(errno, ENOENT);

  ASSERT_EQ(folder_file_replace(dir.path(), "OWN.bin", "first"), 0);
  for (const HostCall failing :
       {HostCall::Create, HostCall::Write, HostCall::Sync, HostCall::Close, HostCall::Rename}) {
    // The fault is cleared again before the read back, so that it cannot hit the check itself.
    host_fail_nth(failing, 1);
    EXPECT_EQ(folder_file_replace(dir.path(), "OWN.bin", "second"), -1)
        << static_cast<int>(failing);
    host_clear_faults();
    ASSERT_EQ(folder_file_read(dir.path(), "OWN.bin", bytes), 0);
    EXPECT_EQ(bytes, "first") << static_cast<int>(failing);
    // A failed replace must also take away its working file, whose name ends in the process id.
    EXPECT_FALSE(file_exists(dir.file("OWN.bin." + std::to_string(host_process_id()))))
        << static_cast<int>(failing);
  }
  ASSERT_EQ(folder_file_replace(dir.path(), "OWN.bin", "second"), 0);
  ASSERT_EQ(folder_file_read(dir.path(), "OWN.bin", bytes), 0);
  EXPECT_EQ(bytes, "second");
  // Part of a file must come back as an error, or a caller would take it for the whole.
  host_fail_nth(HostCall::Read, 1, FaultMode::Short);
  EXPECT_EQ(folder_file_read(dir.path(), "OWN.bin", bytes), -1);
  EXPECT_EQ(errno, EIO) << "a read that falls short";
  host_clear_faults();
}

}  // namespace
}  // namespace logbook::testing
