// Opening and closing index files, the in_use guard, and node storage.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixtures.h"
#include "index/node.h"

namespace logbook::testing {
namespace {

using Handles = IndexTest;

// One file more than there are slots is written, so that t40 exists and its open fails for want of
// a slot alone.
TEST_F(Handles, FortyOpensTakeSlotsInOrderAndTheFortyFirstIsRefused) {
  for (int i = 0; i <= kMaxTrees; ++i)
    write_index(path("t" + std::to_string(i)), empty_header(5), {});
  for (int i = 0; i < kMaxTrees; ++i) {
    EXPECT_EQ(index_open(path("t" + std::to_string(i)).c_str()), i);
  }
  // A refused open must leave no trace: equal bytes show that in_use was not set in a file that
  // got no slot, which would otherwise block later opens.
  const std::vector<std::uint8_t> before = bytes("t40");
  EXPECT_EQ(index_open(path("t40").c_str()), -1);
  EXPECT_EQ(bytes("t40"), before);
}

// The lowest free slot wins: with slots 0 to 9 taken and 5 closed, the next open gets 5 and the
// one after it 10. That t5 opens again also shows that closing cleared its in_use.
TEST_F(Handles, ClosedSlotIsTakenByTheNextOpen) {
  for (int i = 0; i < 11; ++i) write_index(path("t" + std::to_string(i)), empty_header(5), {});
  for (int i = 0; i < 10; ++i) ASSERT_EQ(index_open(path("t" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(index_close(5), 0);
  EXPECT_EQ(index_slots[5].handle, 0);
  EXPECT_EQ(index_open(path("t10").c_str()), 5);
  EXPECT_EQ(index_open(path("t5").c_str()), 10);
}

TEST_F(Handles, InUseIsOnDiskWhileOpenAndTheCachedHeaderReachesTheFileAtClose) {
  IndexHeader h = empty_header(25);
  write_index(path("x"), h, {});
  const std::vector<std::uint8_t> created = bytes("x");
  const TreeSlot slot = index_open(path("x").c_str());
  ASSERT_EQ(slot, 0);
  // Opening changes just the in_use byte of the file; the rest of the header block stays as
  // created.
  std::vector<std::uint8_t> expected = created;
  expected[kIdxInUse] = 1;
  EXPECT_EQ(bytes("x"), expected);
  EXPECT_EQ(cursor(slot), "(0,0)");

  Tree& t = *open_tree(slot);
  // Three allocations move next_node from 1 to 4 in the cached header only. No node is written, so
  // the file still says next 1 below and is a single 512-byte block even after the close.
  for (int i = 0; i < 3; ++i) (void)node_alloc(t);
  index_slots[0].header.root = 2;
  index_slots[0].header.first_leaf = 1;
  index_slots[0].header.last_leaf = 3;
  EXPECT_EQ(header_text(header_of(bytes("x"))), "root 0 free 0 next 1 use 1 first 0 last 0");
  EXPECT_EQ(index_close(slot), 0);
  EXPECT_EQ(header_text(header_of(bytes("x"))), "root 2 free 0 next 4 use 0 first 1 last 3");
  EXPECT_EQ(bytes("x").size(), 512u);
}

TEST_F(Handles, AnOpenIndexCannotBeOpenedAgainInThisOrAnotherProcess) {
  write_index(path("x"), empty_header(5), {});
  ASSERT_EQ(index_open(path("x").c_str()), 0);
  const std::vector<std::uint8_t> open_image = bytes("x");

  EXPECT_EQ(index_open(path("x").c_str()), -1);
  EXPECT_EQ(index_slots[1].handle, 0);

  // The child inherits the slot table and tries the same file. It reports through its exit code
  // and leaves by _exit, so that neither the test framework nor TearDown runs a second time there.
  const pid_t child = fork();
  if (child == 0) _exit(index_open(path("x").c_str()) == -1 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(bytes("x"), open_image);
  EXPECT_EQ(open_image[kIdxInUse], 1);
  EXPECT_EQ(index_close(0), 0);
  EXPECT_EQ(index_open(path("x").c_str()), 0);
}

// No process holds this file; the in_use byte alone is reason enough to refuse it. The byte is
// still 1 afterwards, so the next attempt is refused too.
TEST_F(Handles, IndexLeftInUseByAnEndedProcessIsRefused) {
  IndexHeader h = empty_header(5);
  h.in_use = 1;
  write_index(path("x"), h, {});
  EXPECT_EQ(index_open(path("x").c_str()), -1);
  EXPECT_EQ(index_slots[0].handle, 0);
  EXPECT_EQ(bytes("x"), header_block(h));
}

TEST_F(Handles, AFileLockedElsewhereIsRefused) {
  write_index(path("x"), empty_header(5), {});
  const std::vector<std::uint8_t> before = bytes("x");
  // The first lock call fails, as it would if another process held the file. The refusal comes
  // before in_use is written, since the bytes stay equal.
  host_fail_nth(HostCall::Lock, 1);
  EXPECT_EQ(index_open(path("x").c_str()), -1);
  EXPECT_EQ(index_slots[0].handle, 0);
  EXPECT_EQ(bytes("x"), before);
}

TEST_F(Handles, MissingFileLeavesTheSlotFree) {
  write_index(path("x"), empty_header(5), {});
  EXPECT_EQ(index_open(path("missing").c_str()), -1);
  EXPECT_EQ(index_slots[0].handle, 0);
  EXPECT_EQ(index_open(path("x").c_str()), 0);
}

TEST_F(Handles, CloseRefusesSlotsOutOfRangeAndFreeSlots) {
  // 40 and -1 lie outside the table; 0 and 39 are its two ends, in range but free because this
  // test opens nothing.
  for (TreeSlot s : {TreeSlot{40}, TreeSlot{-1}, TreeSlot{0}, TreeSlot{39}}) {
    EXPECT_EQ(index_close(s), -1) << s;
  }
}

struct DamagedHeader {
  const char* what;
  std::function<void(IndexHeader&)> damage;
};

// Each case damages one aspect of a header that is otherwise valid for key length 25 and nodes 1
// and 2. The key length cases set max_keys as well, since the 16 that belongs to length 25 could
// be refused as a mismatch before the length itself is tested.
TEST_F(Handles, ImpossibleHeadersAreRefusedAndLeftUnchanged) {
  const std::vector<DamagedHeader> cases = {
      {"key_len 0",
       [](IndexHeader& h) {
         h.key_len = 0;
         h.max_keys = 123;
       }},
      {"key_len 77",
       [](IndexHeader& h) {
         h.key_len = 77;
         h.max_keys = 6;
       }},
      {"negative key_len",
       [](IndexHeader& h) {
         h.key_len = -4;
         h.max_keys = 1;
       }},
      {"max_keys too large", [](IndexHeader& h) { h.max_keys = 17; }},
      {"max_keys 0", [](IndexHeader& h) { h.max_keys = 0; }},
      {"next_node 0", [](IndexHeader& h) { h.next_node = 0; }},
      {"root at next_node", [](IndexHeader& h) { h.root = 3; }},
      {"negative root", [](IndexHeader& h) { h.root = -1; }},
      {"free_nodes beyond", [](IndexHeader& h) { h.free_nodes = 9; }},
      {"first_leaf beyond", [](IndexHeader& h) { h.first_leaf = 3; }},
      {"last_leaf beyond", [](IndexHeader& h) { h.last_leaf = 1000; }},
  };
  for (const DamagedHeader& c : cases) {
    // The header is built afresh for each case, so that damage does not add up from one case to
    // the next.
    IndexHeader h = tree_header(25, {.next_node = 3});
    c.damage(h);
    write_index(path("x"), h, {NodeFields{}, NodeFields{}});
    const std::vector<std::uint8_t> before = bytes("x");
    EXPECT_EQ(index_open(path("x").c_str()), -1) << c.what;
    EXPECT_EQ(index_slots[0].handle, 0) << c.what;
    EXPECT_EQ(bytes("x"), before) << c.what;
  }
}

// A file that is really too short is an ordinary refusal with -1, unlike a short transfer injected
// into a full-sized file, which is fatal.
TEST_F(Handles, FileShorterThanItsHeaderIsRefused) {
  write_file(path("x"), std::vector<std::uint8_t>(25, 0));
  EXPECT_EQ(index_open(path("x").c_str()), -1);
  EXPECT_EQ(index_slots[0].handle, 0);
  EXPECT_EQ(bytes("x").size(), 25u);
}

// Released nodes form a stack: free_nodes names the top and each released node holds the number of
// the one below. Releasing 5 and then 3 gives the chain 3, 5, 0.
TEST_F(Handles, NodeAllocHandsOutReleasedNodesLastReleasedFirst) {
  const TreeSlot slot = open_index("x", empty_header(25));
  ASSERT_EQ(slot, 0);
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> blank{};
  for (NodeNo n = 1; n <= 6; ++n) {
    EXPECT_EQ(node_alloc(t), n);
    node_write(t, n, blank.data());
  }
  for (NodeNo n : {5, 3}) {
    std::array<std::uint8_t, kBlockSize> img{};
    // The link to the former top goes into img and reaches the file only with the node_write that
    // follows.
    node_release(t, n, img.data());
    node_write(t, n, img.data());
  }
  EXPECT_EQ(index_slots[0].header.free_nodes, 3);
  host_reset_counters();
  EXPECT_EQ(node_alloc(t), 3);
  EXPECT_EQ(node_alloc(t), 5);
  EXPECT_EQ(node_alloc(t), 7);
  // One read for each reused node, to learn the next link. Node 7 comes from next_node and costs
  // no transfer.
  EXPECT_EQ(host_calls(HostCall::Read), 2);
  EXPECT_EQ(host_calls(HostCall::Write), 0);
  EXPECT_EQ(index_slots[0].header.free_nodes, 0);
  EXPECT_EQ(index_slots[0].header.next_node, 8);
}

// Node n occupies the 512 bytes from n * 512, block 0 being the header. The mark at offset 100 of
// node 2 therefore lands at byte 1124, and the file grows to three blocks although node 1 was
// never written.
TEST_F(Handles, NodeTransfersAreOneCallAtTheNodesBlock) {
  const TreeSlot slot = open_index("x", empty_header(5));
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> img{};
  img[100] = 0x5A;
  (void)node_alloc(t);
  (void)node_alloc(t);
  host_reset_counters();
  node_write(t, 2, img.data());
  EXPECT_EQ(host_calls(HostCall::Write), 1);
  EXPECT_EQ(bytes("x").size(), 3u * 512);
  EXPECT_EQ(bytes("x")[2 * 512 + 100], 0x5A);
  std::array<std::uint8_t, kBlockSize> back{};
  node_read(t, 2, back.data());
  EXPECT_EQ(host_calls(HostCall::Read), 1);
  EXPECT_EQ(back, img);
}

struct TransferFault {
  const char* what;
  HostCall kind;
  FaultMode mode;
};

TEST_F(Handles, FailedOrShortNodeTransfersAreDiskErrors) {
  const TreeSlot slot = open_index("x", empty_header(5), {NodeFields{}});
  Tree& t = *open_tree(slot);
  // The empty header has next_node 1, which would make node 1 out of range and end the reads as
  // index corruption instead of a disk error.
  t.header.next_node = 2;
  const std::vector<TransferFault> cases = {
      {"failed seek", HostCall::Seek, FaultMode::Fail},
      {"failed read", HostCall::Read, FaultMode::Fail},
      {"short read", HostCall::Read, FaultMode::Short},
  };
  std::array<std::uint8_t, kBlockSize> img{};
  for (const TransferFault& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set inside the statement that dies, so it takes effect in the death test's
    // child alone and the parent's slot serves the next case unharmed.
    EXPECT_FATAL((host_fail_nth(c.kind, 1, c.mode), node_read(t, 1, img.data())), "Disk i/o error");
  }
  for (const TransferFault& c : {TransferFault{"failed seek", HostCall::Seek, FaultMode::Fail},
                                 TransferFault{"failed write", HostCall::Write, FaultMode::Fail},
                                 TransferFault{"short write", HostCall::Write, FaultMode::Short}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FATAL((host_fail_nth(c.kind, 1, c.mode), node_write(t, 1, img.data())),
                 "Disk i/o error");
  }
}

TEST_F(Handles, NodeBeyondTheAddressableFileIsADiskError) {
  // The largest next_node lets the number pass the range check, so the offset is what fails:
  // 4194305 * 512 is 2147484160, above the signed 32-bit maximum of 2147483647.
  const IndexHeader h = tree_header(5, {.next_node = 0x7FFFFFFF});
  Tree& t = *open_tree(open_index("x", h));
  std::array<std::uint8_t, kBlockSize> img{};
  EXPECT_FATAL((node_read(t, 4194305, img.data())), "Disk i/o error");
}

TEST_F(Handles, HeaderTransferFaultsAreDiskErrors) {
  write_index(path("x"), empty_header(5), {});
  const std::string name = path("x");
  EXPECT_FATAL((host_fail_nth(HostCall::Read, 1, FaultMode::Short), (void)index_open(name.c_str())),
               "Disk i/o error");
  EXPECT_FATAL(
      (host_fail_nth(HostCall::Write, 1, FaultMode::Short), (void)index_open(name.c_str())),
      "Disk i/o error");
  EXPECT_FATAL((host_fail_nth(HostCall::Seek, 1), (void)index_open(name.c_str())),
               "Disk i/o error");
  // The faults above were set in children, so this open in the parent succeeds. The write that
  // then fails is the one that index_close makes.
  const TreeSlot slot = index_open(name.c_str());
  EXPECT_FATAL((host_fail_nth(HostCall::Write, 1), index_close(slot)), "Disk i/o error");
}

TEST_F(Handles, NodeNumbersOutsideTheFileAndImpossibleKeyCountsAreIndexCorruption) {
  // Node 1 claims 17 keys where 16 fit; node 2 is sound.
  const IndexHeader h = tree_header(25, {.next_node = 3});
  write_index(path("x"), h, {NodeFields{}, NodeFields{}});
  std::vector<std::uint8_t> file = bytes("x");
  // The key count is a 16-bit number at offset 14 of the node, low byte first. Opening still
  // succeeds, because the count is checked when the node is read.
  file[512 + 14] = 17;
  write_file(path("x"), file);
  const TreeSlot slot = index_open(path("x").c_str());
  ASSERT_EQ(slot, 0);
  Tree& t = *open_tree(slot);
  std::array<std::uint8_t, kBlockSize> img{};
  EXPECT_FATAL((node_read(t, 1, img.data())), "Index corrupted");
  // Both bytes 0xFF make the signed count -1, which a check against the upper limit alone would
  // let through.
  file[512 + 14] = 0xFF;
  file[512 + 15] = 0xFF;
  write_file(path("x"), file);
  EXPECT_FATAL((node_read(t, 1, img.data())), "Index corrupted");
  // Valid numbers run from 1 to next_node - 1, here 1 and 2; 0 and 3 are the nearest on either
  // side.
  for (NodeNo n : {0, 3, -1}) {
    EXPECT_FATAL((node_read(t, n, img.data())), "Index corrupted");
  }
}

TEST_F(Handles, AReleasedChainPointingOutsideTheFileIsIndexCorruption) {
  const IndexHeader h = tree_header(25, {.next_node = 2, .free_nodes = 1});
  NodeFields released;
  // A released node keeps its chain link in the parent field. The header only names node 1, which
  // is in range, so the open succeeds; node_alloc finds the link 7 beyond next_node 2 while taking
  // node 1, before a later allocation could hand it out.
  released.parent = 7;
  Tree& t = *open_tree(open_index("x", h, {released}));
  EXPECT_FATAL(((void)node_alloc(t)), "Index corrupted");
}

}  // namespace
}  // namespace logbook::testing
