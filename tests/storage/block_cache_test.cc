// The block cache: what it holds, what leaves when the bound is reached and how a
// changed block reaches its file (by its own writer, at eviction or in block order at a
// flush, never at a drop).
#include "storage/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "support/engine_settings.h"

namespace logbook {
namespace {

using Block = std::array<std::uint8_t, kCacheBlockSize>;

Block filled(std::uint8_t value) {
  Block b;
  b.fill(value);
  return b;
}

// The owners of the blocks below, known in the messages by their place here.
std::array<BlockOwner, 8> owners;

// What the writers were given: the owner's place, the block and the first byte of the
// image.
std::vector<std::pair<int, std::int32_t>> written;
std::vector<std::uint8_t> written_bytes;

bool record_write(const BlockOwner& owner, std::int32_t b, const std::uint8_t* image) {
  written.emplace_back(static_cast<int>(&owner - owners.data()), b);
  written_bytes.push_back(image[0]);
  return true;
}

bool refuse_write(const BlockOwner&, std::int32_t, const std::uint8_t*) {
  return false;
}

// A writer that ends the run, as a fatal report does where the report handler throws.
bool end_run(const BlockOwner&, std::int32_t, const std::uint8_t*) {
  throw std::runtime_error("the run ends");
}

class BlockCache : public ::testing::Test {
 protected:
  void SetUp() override {
    written.clear();
    written_bytes.clear();
  }
  void TearDown() override {
    for (BlockOwner& owner : owners) block_cache_drop(owner);
  }
  testing::EngineDefaults defaults_;
};

TEST_F(BlockCache, HoldsWhatIsStoredAndGivesItBackAsStored) {
  set_cache_limit(1 << 20);
  const Block a = filled(7);
  ASSERT_TRUE(block_cache_store(owners[3], 12, a.data(), false, nullptr));
  const std::uint8_t* held = block_cache_find(owners[3], 12);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), held));
  EXPECT_EQ(block_cache_find(owners[3], 11), nullptr);
  EXPECT_EQ(block_cache_find(owners[4], 12), nullptr) << "blocks belong to their owner";
  EXPECT_GE(block_cache_extent(owners[3]), 13);
}

TEST_F(BlockCache, AtTheBoundTheOldestUnusedBlockLeavesThroughItsOwnWriter) {
  set_cache_limit(1 << 20);
  ASSERT_TRUE(block_cache_store(owners[1], 3, filled(3).data(), false, nullptr));
  ASSERT_TRUE(block_cache_store(owners[1], 1, filled(1).data(), true, record_write));
  ASSERT_TRUE(block_cache_store(owners[1], 2, filled(2).data(), true, record_write));
  set_cache_limit(block_cache_bytes());                // room for these three and no more
  ASSERT_NE(block_cache_find(owners[1], 3), nullptr);  // used: it gets a second chance

  // A clean block stored by a caller without a writer: the changed block 1 leaves,
  // written by the writer it came with; the used block 3 stays.
  ASSERT_TRUE(block_cache_store(owners[1], 0, filled(9).data(), false, nullptr));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], std::make_pair(1, 1));
  EXPECT_EQ(written_bytes[0], 1);
  EXPECT_EQ(block_cache_find(owners[1], 1), nullptr);
  EXPECT_NE(block_cache_find(owners[1], 3), nullptr);
  EXPECT_NE(block_cache_find(owners[1], 0), nullptr);
  EXPECT_LE(block_cache_bytes(), block_cache_limit());
}

// A peek (a scan's read) gives the held image but does not count as a use: the oldest
// block peeked at still leaves first, where one found would be spared.
TEST_F(BlockCache, APeekGivesTheImageWithoutSparingItAtTheBound) {
  set_cache_limit(1 << 20);
  for (const std::int32_t b : {3, 1, 2}) {
    const Block image = filled(static_cast<std::uint8_t>(b));
    ASSERT_TRUE(block_cache_store(owners[1], b, image.data(), false, nullptr));
  }
  set_cache_limit(block_cache_bytes());
  const Block three = filled(3);
  const std::uint8_t* held = block_cache_peek(owners[1], 3);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(std::equal(three.begin(), three.end(), held));
  EXPECT_EQ(block_cache_peek(owners[1], 4), nullptr);
  ASSERT_TRUE(block_cache_store(owners[1], 0, filled(9).data(), false, nullptr));
  EXPECT_EQ(block_cache_peek(owners[1], 3), nullptr);
  EXPECT_NE(block_cache_peek(owners[1], 1), nullptr);
}

TEST_F(BlockCache, AFlushWritesTheChangedBlocksInBlockOrderAndADropWritesNothing) {
  set_cache_limit(1 << 20);
  for (std::int32_t b : {9, 2, 5}) {
    ASSERT_TRUE(block_cache_store(owners[0], b, filled(static_cast<std::uint8_t>(b)).data(), true,
                                  record_write));
  }
  ASSERT_TRUE(block_cache_store(owners[0], 4, filled(4).data(), false, nullptr));
  ASSERT_TRUE(block_cache_store(owners[6], 1, filled(1).data(), true, record_write));
  EXPECT_TRUE(block_cache_flush(owners[0], record_write));
  EXPECT_EQ(written, (std::vector<std::pair<int, std::int32_t>>{{0, 2}, {0, 5}, {0, 9}}));
  EXPECT_EQ(block_cache_find(owners[0], 4), nullptr) << "a flush forgets every block of the owner";
  written.clear();
  block_cache_drop(owners[6]);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(block_cache_find(owners[6], 1), nullptr);
}

TEST_F(BlockCache, AFlushThatCannotWriteSaysSoAndStillTriesTheRest) {
  set_cache_limit(1 << 20);
  ASSERT_TRUE(block_cache_store(owners[5], 1, filled(1).data(), true, record_write));
  ASSERT_TRUE(block_cache_store(owners[5], 2, filled(2).data(), true, record_write));
  EXPECT_FALSE(block_cache_flush(owners[5], refuse_write));
  EXPECT_EQ(block_cache_find(owners[5], 1), nullptr);
  EXPECT_EQ(block_cache_find(owners[5], 2), nullptr);
}

TEST_F(BlockCache, AWriterThatEndsTheRunLeavesEveryImageForADropToFree) {
  set_cache_limit(1 << 20);
  ASSERT_TRUE(block_cache_store(owners[2], 1, filled(1).data(), true, end_run));
  ASSERT_TRUE(block_cache_store(owners[2], 2, filled(2).data(), true, end_run));
  set_cache_limit(block_cache_bytes());
  EXPECT_THROW(static_cast<void>(block_cache_store(owners[2], 3, filled(3).data(), false, nullptr)),
               std::runtime_error)
      << "evicting block 1 calls its writer";
  EXPECT_NE(block_cache_find(owners[2], 1), nullptr)
      << "a block whose write did not end stays held";
  EXPECT_THROW(static_cast<void>(block_cache_flush(owners[2], end_run)), std::runtime_error);
  EXPECT_NE(block_cache_find(owners[2], 1), nullptr);
  block_cache_drop(owners[2]);
  EXPECT_EQ(block_cache_bytes(), 0u) << "every image and table given back";
}

TEST_F(BlockCache, ABlockNumberFarBeyondWhatTheBoundCanTrackIsNotHeld) {
  set_cache_limit(1 << 20);
  ASSERT_TRUE(block_cache_store(owners[7], 5, filled(5).data(), false, nullptr));
  // Its page's place in the owner's list of pages alone would take 31 MB.
  EXPECT_FALSE(block_cache_store(owners[7], 2'000'000'000, filled(1).data(), true, record_write));
  EXPECT_EQ(block_cache_find(owners[7], 2'000'000'000), nullptr);
  EXPECT_NE(block_cache_find(owners[7], 5), nullptr);
  EXPECT_LE(block_cache_bytes(), block_cache_limit());
  EXPECT_TRUE(written.empty()) << "a block the cache refuses is the caller's to write";
}

TEST_F(BlockCache, MemoryRefusedForMoreImagesMakesTheOldestLeaveInsteadOfAStoreFailing) {
  set_cache_limit(1 << 20);
  ASSERT_TRUE(block_cache_store(owners[4], 0, filled(0).data(), true, record_write));
  host_fail_nth(HostCall::Alloc, 1);  // the next memory the cache asks for is refused
  for (std::int32_t b = 1; b < 300; ++b) {
    ASSERT_TRUE(block_cache_store(owners[4], b, filled(static_cast<std::uint8_t>(b)).data(), true,
                                  record_write))
        << "block " << b;
  }
  EXPECT_EQ(written, (std::vector<std::pair<int, std::int32_t>>{{4, 0}}))
      << "the oldest block leaves, through its writer, and only it";
  EXPECT_EQ(block_cache_find(owners[4], 0), nullptr);
  for (std::int32_t b = 1; b < 300; ++b) EXPECT_NE(block_cache_find(owners[4], b), nullptr) << b;
}

TEST_F(BlockCache, WithNothingHeldAndMemoryRefusedAStoreHoldsNothingAndTheNextOneHolds) {
  set_cache_limit(1 << 20);
  host_fail_nth(HostCall::Alloc, 1);
  EXPECT_FALSE(block_cache_store(owners[3], 1, filled(1).data(), true, record_write));
  EXPECT_EQ(block_cache_find(owners[3], 1), nullptr);
  EXPECT_TRUE(block_cache_store(owners[3], 1, filled(1).data(), true, record_write));
  EXPECT_NE(block_cache_find(owners[3], 1), nullptr);
  EXPECT_TRUE(written.empty());
}

// Random finds and stores over three owners at a bound of kHeld blocks, against a
// model of the queue: the oldest leaves, one used since it was queued going round once
// more; room given back by a flush is used again.
TEST_F(BlockCache, ImagesLeaveInQueueOrderWithASecondChanceAsTheyComeAndGo) {
  constexpr std::size_t kHeld = 20;
  struct Held {
    std::size_t owner;
    std::int32_t block;
    bool used;
  };
  std::deque<Held> model;
  set_cache_limit(1 << 20);
  for (std::size_t o = 0; o < 3; ++o) {  // every table made before the bound is taken
    ASSERT_TRUE(block_cache_store(owners[o], 0, filled(0).data(), false, nullptr));
    model.push_back({o, 0, false});
  }
  for (std::int32_t b = 1; model.size() < kHeld; ++b) {
    ASSERT_TRUE(block_cache_store(owners[0], b, filled(1).data(), false, nullptr));
    model.push_back({0, b, false});
  }
  set_cache_limit(block_cache_bytes());
  const auto held = [&](std::size_t o, std::int32_t b) {
    return std::find_if(model.begin(), model.end(),
                        [&](const Held& h) { return h.owner == o && h.block == b; });
  };
  std::mt19937 rng(25);
  for (int step = 0; step < 2000; ++step) {
    const std::size_t o = rng() % 3;
    const auto b = static_cast<std::int32_t>(rng() % 40);
    const auto at = held(o, b);
    if (step % 500 == 499) {  // owner o leaves and its room is taken by the others
      EXPECT_TRUE(block_cache_flush(owners[o], record_write));
      std::erase_if(model, [&](const Held& h) { return h.owner == o; });
      ASSERT_TRUE(block_cache_store(owners[o], 0, filled(0).data(), false, nullptr));
      model.push_back({o, 0, false});
    } else if (rng() % 2 == 0) {
      EXPECT_EQ(block_cache_find(owners[o], b) != nullptr, at != model.end()) << step;
      if (at != model.end()) at->used = true;
    } else if (at != model.end()) {
      ASSERT_TRUE(block_cache_store(owners[o], b, filled(2).data(), false, nullptr));
      at->used = true;
    } else {
      ASSERT_TRUE(block_cache_store(owners[o], b, filled(2).data(), false, nullptr)) << step;
      while (model.size() >= kHeld) {
        Held first = model.front();
        model.pop_front();
        if (first.used) model.push_back({first.owner, first.block, false});
      }
      model.push_back({o, b, false});
    }
    ASSERT_LE(block_cache_bytes(), block_cache_limit());
  }
  for (std::size_t o = 0; o < 3; ++o) {
    for (std::int32_t b = 0; b < 40; ++b) {
      EXPECT_EQ(block_cache_find(owners[o], b) != nullptr, held(o, b) != model.end()) << o << b;
    }
  }
}

TEST_F(BlockCache, ABoundOfZeroHoldsNothing) {
  set_cache_limit(0);
  EXPECT_FALSE(block_cache_store(owners[0], 1, filled(1).data(), true, record_write));
  EXPECT_EQ(block_cache_find(owners[0], 1), nullptr);
  EXPECT_TRUE(written.empty()) << "a block the cache refuses is the caller's to write";
}

}  // namespace
}  // namespace logbook
