// Damaged index files meet every operation: each ends normally or with the fatal
// "Index corrupted" / "Disk i/o error" report, never with a read or write outside a
// buffer (the sanitizers would say so on standard error). LOGBOOK_LONG=1 runs more
// rounds.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "fixtures.h"
#include "index/leaf_map.h"

namespace logbook::testing {
namespace {

using Damage = IndexTest;

// Runs the operations on the file at name in a child process; returns its exit code
// and, in *err, what it wrote to standard output and standard error.
int run_child(const std::string& name, const std::string& log, unsigned seed, std::string* err) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    const TreeSlot slot = index_open(name.c_str());
    if (slot < 0) _exit(0);
    std::mt19937 rng(seed);
    char key[5] = {'K', '0', '0', '0', '0'};
    for (int i = 0; i < 40; ++i) {
      key[1] = static_cast<char>('0' + rng() % 10);
      key[2] = static_cast<char>('0' + rng() % 10);
      switch (rng() % 8) {
        case 0:
          (void)index_find(slot, key);
          break;
        case 1:
          (void)index_next(slot);
          break;
        case 2:
          (void)index_prev(slot);
          break;
        case 3:
          (void)index_first(slot);
          (void)index_last(slot);
          break;
        case 4:
          index_current_key(slot, key);
          (void)index_current(slot);
          break;
        case 5:
          (void)index_insert(slot, key, static_cast<RecNo>(rng() % 500 + 1), 0);
          break;
        default:
          (void)index_remove(slot, key, static_cast<RecNo>(rng() % 300 + 1));
          break;
      }
    }
    (void)index_check(slot);
    index_close(slot);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::vector<std::uint8_t> text = read_file(log);
  *err = std::string(text.begin(), text.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Damage, EveryOperationOnADamagedFileStaysInsideItsBuffers) {
  // A tree of three levels (key length 5, m = 54) with equal keys.
  const TreeSlot slot = open_index("x", empty_header(5));
  for (RecNo r = 1; r <= 3000; ++r) {
    const std::string key = "K" + std::to_string(1000 + r % 150 * 7);
    ASSERT_EQ(index_insert(slot, key.data(), r, 0), 0);
  }
  ASSERT_TRUE(index_check(slot).empty());
  index_close(slot);
  const std::vector<std::uint8_t> sound = bytes("x");

  std::mt19937 rng(11);
  int fatal = 0;
  const char* long_run = std::getenv("LOGBOOK_LONG");
  const int rounds = long_run != nullptr && std::string(long_run) == "1" ? 5000 : 250;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::uint8_t> file = sound;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) {
      const std::size_t block = 1 + rng() % (file.size() / 512 - 1);
      // Mostly the node head (links, counts, slot0), sometimes anywhere in the node.
      const std::size_t offset = rng() % 2 == 0 ? rng() % 20 : rng() % 512;
      file[block * 512 + offset] = static_cast<std::uint8_t>(rng());
    }
    write_file(path("x"), file);
    std::string out;
    const int code = run_child(path("x"), path("log"), static_cast<unsigned>(round), &out);
    ASSERT_TRUE(code == 0 || code == 1) << "round " << round << " exit " << code << "\n" << out;
    ASSERT_EQ(out.find("Sanitizer"), std::string::npos) << "round " << round << "\n" << out;
    ASSERT_EQ(out.find("runtime error"), std::string::npos) << "round " << round << "\n" << out;
    if (code == 1) {
      ++fatal;
      ASSERT_TRUE(out.find("Index corrupted") != std::string::npos ||
                  out.find("Disk i/o error") != std::string::npos)
          << "round " << round << "\n"
          << out;
    }
  }
  EXPECT_GT(fatal, 0);
}

TEST_F(Damage, ARecNoFarBeyondTheTreeCannotMakeTheLeafMapHuge) {
  // One leaf of equal keys; the first names a RecNo no log of this size can hold. The
  // removal of the last walks past it and turns the leaf map on.
  const IndexHeader h =
      tree_header(2, {.root = 1, .next_node = 2, .first_leaf = 1, .last_leaf = 1});
  const TreeSlot slot =
      open_index("x", h, {{false, 0, 0, 0, 0, entries("ZZ:100000000 ZZ:5 ZZ:6")}});
  ASSERT_GE(slot, 0);
  ASSERT_EQ(index_remove(slot, "ZZ", 6), 0);
  EXPECT_LE(leaf_map_bytes(*open_tree(slot)), 1u << 20);
  ASSERT_EQ(index_find(slot, "ZZ"), 100000000);
  EXPECT_EQ(index_next(slot), 5);
  EXPECT_EQ(index_next(slot), 0);
}

}  // namespace
}  // namespace logbook::testing
