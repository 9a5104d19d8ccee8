// The files a fixed sequence of record operations leaves behind, byte for byte: a
// digest of each of the five LOGBOOK files after adds that split and share nodes,
// refused duplicates, refused updates, updates and deletes that merge. Any change to what the
// engine writes, or where, changes a digest; a change meant to keep the files (a cache, a faster
// search) must keep them all.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::contact;
using testing::key_of;
using testing::kLogbook;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// Two-digit text of v.
std::string two(unsigned v) {
  return std::string{char('0' + v / 10 % 10), char('0' + v % 10)};
}

void run_fixed_workload() {
  std::mt19937 rng(20261222);  // the sequence of a given seed is fixed by the standard
  std::vector<std::vector<char>> stored;
  std::vector<char> r(98);
  for (int i = 0; i < 600; ++i) {
    auto draw = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const unsigned a = draw(31), b = draw(24), c = draw(200), z = draw(40);
    std::vector<char> x = contact("2612" + two(a + 1), two(b) + ":00:00", "K" + std::to_string(c),
                                  "note " + std::to_string(i), two(z + 1));
    testing::set_field(x.data(), kLogbook, 13, "P" + std::to_string(c % 7));
    if (record_add(kLogbook, x.data()) == 0) stored.push_back(x);
  }
  // Refused updates: the first record of a call sign, found by it, takes the date and
  // time of another record with that call sign, so that only its primary key clashes.
  for (std::size_t i = 1; i < stored.size(); i += 5) {
    const std::string call = key_of(stored[i].data(), kLogbook, 2);
    ASSERT_EQ(record_find(kLogbook, 2, call.c_str(), r.data()), 0);
    const std::string own = key_of(r.data(), kLogbook, 1);
    for (const std::vector<char>& other : stored) {
      const std::string clash = key_of(other.data(), kLogbook, 1);
      if (key_of(other.data(), kLogbook, 2) != call || clash == own) continue;
      testing::set_field(r.data(), kLogbook, 1, clash.substr(0, 6));
      testing::set_field(r.data(), kLogbook, 2, clash.substr(6, 8));
      ASSERT_EQ(record_update(kLogbook, r.data()), -1);
      break;
    }
  }
  for (std::size_t i = 0; i < stored.size(); i += 3) {
    const std::string key = key_of(stored[i].data(), kLogbook, 1);
    ASSERT_EQ(record_find(kLogbook, 1, key.c_str(), r.data()), 0);
    if (i % 2 == 0) {
      ASSERT_EQ(record_delete(kLogbook), 0);
    } else {
      testing::set_field(r.data(), kLogbook, 19, "99");
      ASSERT_EQ(record_update(kLogbook, r.data()), 0);
    }
  }
}

TEST(FileImages, AFixedWorkloadLeavesTheSameBytes) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  testing::create_files("", {kLogbook});
  const FileNo files[] = {kLogbook, -1};
  ASSERT_EQ(open_database("", files), 0);
  run_fixed_workload();
  close_database();
  const struct {
    const char* name;
    std::size_t size;
    std::uint64_t digest;
  } expected[] = {
      {"LOGBOOK.dat", 58712, 0xb016ba1f2123bac9ull}, {"LOGBOOK.x01", 23552, 0x6ed8e338c7a53071ull},
      {"LOGBOOK.x02", 11264, 0xe06bcdd16fedf5f4ull}, {"LOGBOOK.x03", 8192, 0x6b533a8bf08d9f57ull},
      {"LOGBOOK.x04", 5632, 0xd9d880269e77b121ull},
  };
  for (const auto& e : expected) {
    const std::vector<std::uint8_t> bytes = testing::read_file(e.name);
    EXPECT_EQ(bytes.size(), e.size) << e.name;
    EXPECT_EQ(fnv1a(bytes), e.digest) << e.name << std::hex << " 0x" << fnv1a(bytes);
  }
}

}  // namespace
}  // namespace logbook
