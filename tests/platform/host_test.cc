// The host layer's files, bounded formatting and fault hooks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::TempDir;

// Faults are armed for the whole process, not for one handle. They are cleared after each test so
// that one armed but not reached cannot fire in the next test.
class Host : public ::testing::Test {
 protected:
  void TearDown() override { host_clear_faults(); }
  TempDir dir_;
};

TEST_F(Host, PositionedTransfersRoundTrip) {
  const std::string path = dir_.file("f");
  const Handle h = host_create(path.c_str());
  ASSERT_GT(h, 0);
  EXPECT_EQ(host_write(h, 512, "abcd", 4), 4);
  char back[4] = {};
  EXPECT_EQ(host_read(h, 512, back, 4), 4);
  EXPECT_EQ(std::memcmp(back, "abcd", 4), 0);
  // The file ends at 512 + 4 = 516, so a read of 4 at 514 finds only 2 bytes. That is a short
  // count, not an error. The unwritten gap before 512 counts towards the size.
  EXPECT_EQ(host_read(h, 514, back, 4), 2) << "a read at the end of the file falls short";
  EXPECT_EQ(host_file_size(h), 516);
  EXPECT_EQ(host_close(h), 0);
}

TEST_F(Host, NegativeOffsetsAndSeekFaultsRefuseTheTransferBeforeItMoves) {
  const Handle h = host_create(dir_.file("f").c_str());
  char byte = 0;
  EXPECT_EQ(host_read(h, -1, &byte, 1), -1);
  EXPECT_EQ(host_write(h, -1, &byte, 1), -1);
  EXPECT_EQ(host_write(h, -512, &byte, 1), -1);
  host_fail_nth(HostCall::Seek, 1);
  EXPECT_EQ(host_write(h, 0, &byte, 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(host_file_size(h), 0) << "the refused write moved nothing";
  // The fault was used up by the refused write, so the same call now goes through. This also shows
  // that the handle survives a failed seek.
  EXPECT_EQ(host_write(h, 0, &byte, 1), 1);
  EXPECT_EQ(host_close(h), 0);
}

TEST_F(Host, OpeningAMissingFileFailsWithTheHostsReason) {
  EXPECT_EQ(host_open(dir_.file("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Host, OnlyARegularFileIsOpenedAndNothingElseHoldsTheCall) {
  // Opening a FIFO in the ordinary way blocks until something opens its other end, so an opener
  // that did not guard against this would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0777), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.file("zero").c_str()), 0);
  // The target is relative, so it is resolved from the folder that holds the link, not from the
  // working directory.
  ASSERT_EQ(symlink("fifo", dir_.file("to-fifo").c_str()), 0);
  const struct {
    const char* name;
    const char* kind;
    // A folder has its own reason, EISDIR, while the other kinds share kNotRegularFile.
    // host_not_regular accepts both, so callers need not tell them apart.
    int reason;
  } cases[] = {
      {"fifo", "a FIFO", kNotRegularFile},
      {"to-fifo", "a FIFO", kNotRegularFile},
      {"zero", "a character device", kNotRegularFile},
      {"folder", "a folder", EISDIR},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.file(c.name);
    for (Handle (*open_call)(const char*) : {host_open, host_open_readonly, host_create}) {
      // errno is reset because every opener in a row expects the same reason. Without this, a
      // value left by the call before could pass for the present one.
      errno = 0;
      EXPECT_EQ(open_call(path.c_str()), -1) << c.name;
      EXPECT_EQ(errno, c.reason) << c.name;
      EXPECT_TRUE(host_not_regular(errno)) << c.name;
    }
    ASSERT_NE(host_file_kind(path.c_str()), nullptr) << c.name;
    EXPECT_STREQ(host_file_kind(path.c_str()), c.kind);
  }
  EXPECT_FALSE(host_not_regular(ENOENT));

  // A link to a regular file is that file, opened blocking as every handle is.
  const Handle made = host_create(dir_.file("plain").c_str());
  ASSERT_GT(made, 0);
  EXPECT_EQ(fcntl(made, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(host_close(made), 0);
  ASSERT_EQ(symlink("plain", dir_.file("to-plain").c_str()), 0);
  const Handle linked = host_open(dir_.file("to-plain").c_str());
  EXPECT_GT(linked, 0);
  EXPECT_EQ(host_close(linked), 0);
  // A null kind means either a regular file, also through a link, or no file at all. It cannot be
  // used to test that a path exists.
  EXPECT_EQ(host_file_kind(dir_.file("to-plain").c_str()), nullptr);
  EXPECT_EQ(host_file_kind(dir_.file("missing").c_str()), nullptr);
}

TEST_F(Host, AFolderIsListedAndProbed) {
  for (const char* name : {"a", "b"}) {
    const Handle h = host_create(dir_.file(name).c_str());
    ASSERT_GT(h, 0);
    EXPECT_EQ(host_close(h), 0);
  }
  std::vector<std::string> names;
  ASSERT_EQ(host_list_folder(dir_.path().c_str(), names), 0);
  // The host lists names in no fixed order, so they are sorted first. The exact comparison also
  // shows that the entries "." and ".." are left out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host_folder_readable(dir_.path().c_str()), 0);
  EXPECT_EQ(host_folder_readable(dir_.file("a").c_str()), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(host_list_folder(dir_.file("missing").c_str(), names), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Host, ALockedFileRefusesASecondLock) {
  const std::string path = dir_.file("f");
  // Both handles belong to this one process and still exclude each other. The lock therefore goes
  // with the open file, not the process. Classic POSIX record locks would let the second call
  // succeed.
  const Handle a = host_create(path.c_str());
  const Handle b = host_open(path.c_str());
  EXPECT_EQ(host_lock(a), 0);
  EXPECT_EQ(host_lock(b), -1);
  EXPECT_EQ(host_close(a), 0);
  EXPECT_EQ(host_lock(b), 0) << "the lock goes with the handle that held it";
  EXPECT_EQ(host_close(b), 0);
}

TEST_F(Host, ALockIsSeenFromAReadOnlyHandleWithoutTakingIt) {
  const std::string path = dir_.file("f");
  const Handle a = host_create(path.c_str());
  const Handle look = host_open_readonly(path.c_str());
  ASSERT_GT(look, 0);
  // The same handle looks before, during and after the lock, so the answer must follow the file's
  // present state and not one remembered from when it was opened.
  EXPECT_EQ(host_lock_held(look), 0);
  ASSERT_EQ(host_lock(a), 0);
  EXPECT_EQ(host_lock_held(look), 1);
  EXPECT_EQ(host_write(look, 0, "x", 1), -1) << "a read-only handle writes nothing";
  EXPECT_EQ(host_close(a), 0);
  EXPECT_EQ(host_lock_held(look), 0);
  const Handle b = host_open(path.c_str());
  EXPECT_EQ(host_lock(b), 0) << "looking took no lock";
  EXPECT_EQ(host_close(b), 0);
  EXPECT_EQ(host_close(look), 0);
}

TEST_F(Host, SharedLocksAreHeldTogetherAndExcludeAnExclusiveOne) {
  const std::string path = dir_.file("f");
  ASSERT_EQ(host_close(host_create(path.c_str())), 0);
  const Handle r1 = host_open_readonly(path.c_str());
  const Handle r2 = host_open_readonly(path.c_str());
  const Handle w = host_open(path.c_str());
  const Handle look = host_open_readonly(path.c_str());
  // The start value is the opposite of the expected answer, so the check for Free passes only if
  // the probe really writes its result.
  LockHeld held = LockHeld::Exclusive;
  ASSERT_EQ(host_lock_probe(look, held), 0);
  EXPECT_EQ(held, LockHeld::Free);

  EXPECT_EQ(host_lock_shared(r1), 0) << "a read-only handle takes a shared lock";
  EXPECT_EQ(host_lock_shared(r2), 0) << "shared locks are held together";
  EXPECT_EQ(host_lock(w), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(host_lock_probe(look, held), 0);
  EXPECT_EQ(held, LockHeld::Shared);
  EXPECT_EQ(host_lock_held(look), 1);

  EXPECT_EQ(host_close(r1), 0);
  // The writer tries again after each reader closes. With r1 gone r2 still blocks it, and only
  // when both are closed does the exclusive lock succeed.
  EXPECT_EQ(host_lock(w), -1) << "one reader still holds it";
  EXPECT_EQ(host_close(r2), 0);
  ASSERT_EQ(host_lock(w), 0);
  ASSERT_EQ(host_lock_probe(look, held), 0);
  EXPECT_EQ(held, LockHeld::Exclusive);
  const Handle r3 = host_open_readonly(path.c_str());
  EXPECT_EQ(host_lock_shared(r3), -1);
  EXPECT_EQ(errno, EAGAIN) << "a writer's lock excludes readers";

  // A probe counts as a Lock call, so this fault reaches it. The -1 with EIO says that the
  // question itself failed, which callers must keep apart from an answer of Free.
  host_fail_nth(HostCall::Lock, 1);
  EXPECT_EQ(host_lock_probe(look, held), -1);
  EXPECT_EQ(errno, EIO);
  for (const Handle h : {w, r3, look}) EXPECT_EQ(host_close(h), 0);
}

TEST_F(Host, TheNthCallOfAKindFails) {
  const Handle h = host_create(dir_.file("f").c_str());
  // Counting starts when the fault is armed, so of the three writes below the first succeeds, the
  // second fails and the third succeeds again.
  host_fail_nth(HostCall::Write, 2);
  EXPECT_EQ(host_write(h, 0, "ab", 2), 2);
  EXPECT_EQ(host_write(h, 0, "ab", 2), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(host_write(h, 0, "ab", 2), 2) << "a fault fires once";
  // Short mode moves part of the data and returns the smaller count, here 2 of 4 bytes. It stands
  // for a partial transfer, which callers must notice by comparing counts, since the result is not
  // -1.
  host_fail_nth(HostCall::Write, 1, FaultMode::Short);
  EXPECT_EQ(host_write(h, 0, "abcd", 4), 2);
  host_fail_nth(HostCall::Read, 1, FaultMode::Short);
  char back[4];
  EXPECT_EQ(host_read(h, 0, back, 4), 2);
  // Allocation has no errno to check here. The fault shows as a null pointer, and the next request
  // of the same size is served.
  host_fail_nth(HostCall::Alloc, 1);
  EXPECT_EQ(host_alloc(16), nullptr);
  void* block = host_alloc(16);
  EXPECT_NE(block, nullptr);
  host_free(block);
  EXPECT_EQ(host_close(h), 0);
}

TEST_F(Host, CountersCountEveryCallOfAKind) {
  // The counters are shared by the whole process, and earlier tests have already raised them.
  // Without the reset the exact numbers below would depend on which tests ran first.
  host_reset_counters();
  const Handle h = host_create(dir_.file("f").c_str());
  char byte = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host_write(h, i, &byte, 1), 1);
  EXPECT_EQ(host_read(h, 0, &byte, 1), 1);
  EXPECT_EQ(host_calls(HostCall::Create), 1);
  EXPECT_EQ(host_calls(HostCall::Write), 3);
  EXPECT_EQ(host_calls(HostCall::Read), 1);
  // Making a file counts as Create alone. It must not show up as an Open as well.
  EXPECT_EQ(host_calls(HostCall::Open), 0);
  EXPECT_EQ(host_close(h), 0);
}

TEST_F(Host, FaultDescriptionsArmFaults) {
  // One description can arm several kinds, each with its own count. The first create fails and the
  // second works. The first write then moves all 4 bytes, and the second is cut to 2.
  EXPECT_TRUE(host_arm_faults("create:1,write:2:short"));
  EXPECT_EQ(host_create(dir_.file("f").c_str()), -1);
  const Handle h = host_create(dir_.file("f").c_str());
  EXPECT_EQ(host_write(h, 0, "abcd", 4), 4);
  EXPECT_EQ(host_write(h, 0, "abcd", 4), 2);
  EXPECT_EQ(host_close(h), 0);
  // In turn these have no count, an unknown kind, a count of zero, a count that is no number and
  // an unknown mode. Counts start at 1, so zero is refused and not taken as "never".
  for (const char* bad : {"create", "nothing:1", "write:0", "write:x", "read:1:long"}) {
    EXPECT_FALSE(host_arm_faults(bad)) << bad;
  }
}

TEST(FormatBounded, RefusesWhatDoesNotFitWhole) {
  // Twelve bytes hold 11 characters and the terminator. "LOGBOOK.dat" is 7 + 4 = 11 and just fits.
  // "LOGBOOKS.dat" is 12 and would need 13 bytes, so the call returns false and leaves an empty
  // string.
  char name[12];
  EXPECT_TRUE(format_bounded(name, sizeof name, "%s.dat", "LOGBOOK"));
  EXPECT_STREQ(name, "LOGBOOK.dat");
  EXPECT_FALSE(format_bounded(name, sizeof name, "%s.dat", "LOGBOOKS"));
  EXPECT_STREQ(name, "") << "a name that does not fit is never cut short";
}

}  // namespace
}  // namespace logbook
