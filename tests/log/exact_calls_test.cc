// PFX_CALL.bin: what is encoded decodes to the same calls in ascending order and is found
// by its call; a file broken in any of its rules is refused whole, also when its
// checksum was made to match, and never read beyond its end (every cut of a sound file
// is refused); the file on disk is replaced whole.
#include "log/exact_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

// The calls are out of order on purpose, so that the encoder has to sort them. Between them they
// carry neither zone nor position, each one alone, and both.
const std::vector<ExactCall> kCalls = {
    {"KC4AAA", "CE9", "39", "", ""},
    {"4U1UN", "4U1U", "", "", ""},
    {"G4XYZ", "G", "", "051.5N", "000.1W"},
    {"RX6DL/8/P/QRP", "UA", "16", "045.0N", "040.0E"},
};

bool same(const ExactCall& a, const ExactCall& b) {
  return a.call == b.call && a.entity == b.entity && a.zone == b.zone && a.latitude == b.latitude &&
         a.longitude == b.longitude;
}

// The bytes of a file from its records' bytes, with the header's count and a checksum
// that matches them (FNV-1a, 32 bits), unless told otherwise.
std::string file_of(const std::string& records, std::uint32_t count) {
  // The hash runs over the records only, not the header. Each byte is made unsigned first, since a
  // negative char would be widened with ones and spoil the upper bits. The product wraps at 32
  // bits, as the hash requires.
  std::uint32_t h = 2166136261u;
  for (const char c : records) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string out = "LBEXACT1";
  // The count comes first, then the checksum, each with its lowest byte first: a count of 2 is 02
  // 00 00 00. With the eight bytes of the magic the header is 16 bytes long.
  for (const std::uint32_t v : {count, h})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out + records;
}

// One record: the call and entity with their length bytes, the flags and what follows.
std::string record(const std::string& call, const std::string& entity, const std::string& tail) {
  // The tail starts with the flags: 1 announces a zone byte, 2 a position of twelve characters.
  // K1A in K with zone 5 is 03 "K1A" 01 "K" 01 05, eight bytes.
  return std::string(1, static_cast<char>(call.size())) + call +
         std::string(1, static_cast<char>(entity.size())) + entity + tail;
}

TEST(ExactCalls, WhatIsEncodedDecodesInCallOrderAndIsFoundByItsCall) {
  std::vector<ExactCall> decoded;
  // Decoding returns the problem as text, so an empty string means success.
  ASSERT_EQ(exact_calls_decode(exact_calls_encode(kCalls), decoded), "");
  ASSERT_EQ(decoded.size(), kCalls.size());
  // Strictly less proves both the order and that no call is there twice.
  for (std::size_t i = 1; i < decoded.size(); ++i) EXPECT_LT(decoded[i - 1].call, decoded[i].call);
  for (const ExactCall& c : kCalls) {
    const ExactCall* found = exact_call_find(decoded, c.call);
    ASSERT_NE(found, nullptr) << c.call;
    EXPECT_TRUE(same(*found, c)) << c.call;
  }
  // Only the whole call matches: one character less or more than KC4AAA finds nothing, nor does
  // 4U1U, though 4U1UN begins with it.
  for (const char* call : {"KC4AA", "KC4AAAA", "", "ZZ9ZZ", "4U1U"})
    EXPECT_EQ(exact_call_find(decoded, call), nullptr) << call;
  // No calls at all still make a sound file, and decoding it clears the four left in the vector
  // from before.
  EXPECT_EQ(exact_calls_decode(exact_calls_encode({}), decoded), "");
  EXPECT_TRUE(decoded.empty());
}

TEST(ExactCalls, ABrokenFileIsRefusedWhole) {
  const std::string ok = record("K1A", "K", "\x01\x05");
  // Cases built with file_of carry a matching checksum, so the checksum cannot be what refuses
  // them. The count must fit the records exactly: one too high runs out of bytes, and one too low
  // leaves bytes over.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another magic", "LBEXACT2" + file_of(ok, 1).substr(8)},
      {"checksum",
       [&] {
         // The last byte is the zone, and 6 is as valid as 5, so only the checksum can tell that
         // the file was changed.
         std::string b = file_of(ok, 1);
         b.back() = '\x06';
         return b;
       }()},
      {"more records than bytes", file_of(ok, 1000000)},
      {"fewer records than bytes", file_of(ok + ok, 1)},
      {"record cut short", file_of("\x0a"
                                   "K1AKK",
                                   1)},
      {"empty call", file_of(record("", "K", "\x01\x05"), 1)},
      {"lower-case call", file_of(record("k1a", "K", "\x00"), 1)},
      {"empty entity", file_of(record("K1A", "", "\x00"), 1)},
      {"entity over 5", file_of(record("K1A", "KKKKKK", "\x00"), 1)},
      {"entity with a blank", file_of(record("K1A", "K K", std::string(1, '\0')), 1)},
      {"unknown flag", file_of(record("K1A", "K", "\x04"), 1)},
      {"zone 0", file_of(record("K1A", "K", std::string("\x01\x00", 2)), 1)},
      {"zone 41", file_of(record("K1A", "K", "\x01\x29"), 1)},
      {"position not a coordinate", file_of(record("K1A", "K",
                                                   "\x02"
                                                   "051.5X000.1W"),
                                            1)},
      {"position cut short", file_of(record("K1A", "K",
                                            "\x02"
                                            "051.5N"),
                                     1)},
      {"calls out of order", file_of(record("K2A", "K", std::string(1, '\0')) + ok, 2)},
      {"a call twice", file_of(ok + ok, 2)},
  };
  std::vector<ExactCall> calls;
  // The sound file is decoded first so that the vector holds a call when the first broken one
  // comes. Finding it empty afterwards shows that a refusal clears it.
  ASSERT_EQ(exact_calls_decode(file_of(ok, 1), calls), "");
  for (const auto& c : cases) {
    EXPECT_NE(exact_calls_decode(c.bytes, calls), "") << c.what;
    EXPECT_TRUE(calls.empty()) << c.what;
  }
  const std::string sound = exact_calls_encode(kCalls);
  // Every length from 0 to one byte short of the whole is tried, through the header and each
  // record. The view copies nothing and has no terminator at the cut.
  for (std::size_t n = 0; n < sound.size(); ++n) {
    EXPECT_NE(exact_calls_decode(std::string_view(sound).substr(0, n), calls), "") << n;
  }
}

TEST(ExactCalls, TheFileIsWrittenWholeOrLeftAsItWas) {
  testing::TempDir dir;
  std::vector<ExactCall> calls;
  std::string problem;
  // A folder without the file is reported as missing, which is kept apart from damaged.
  EXPECT_EQ(exact_calls_read(dir.path(), calls, problem), ExactCallsState::missing);
  // A first file with one call is put in place, so that each failed write below has earlier bytes
  // to leave untouched.
  ASSERT_EQ(exact_calls_write(dir.path(), {kCalls[0]}), 0);
  const std::vector<std::uint8_t> first = testing::read_file(dir.file(kExactCallsFile));
  // A failure at any of these steps must leave the old file byte for byte, which holds only if the
  // new content goes to another name and takes the real one last, by the rename.
  for (const HostCall fault :
       {HostCall::Create, HostCall::Write, HostCall::Sync, HostCall::Rename}) {
    host_fail_nth(fault, 1);
    EXPECT_EQ(exact_calls_write(dir.path(), kCalls), -1);
    // The fault is cleared at once so that it cannot reach the checks below or the next round.
    host_clear_faults();
    EXPECT_EQ(testing::read_file(dir.file(kExactCallsFile)), first);
    // The one entry allowed is the file itself; a temporary file left behind would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "nothing is left beside the file";
  }
  ASSERT_EQ(exact_calls_write(dir.path(), kCalls), 0);
  EXPECT_EQ(exact_calls_read(dir.path(), calls, problem), ExactCallsState::sound) << problem;
  EXPECT_EQ(calls.size(), kCalls.size());
  // Two bytes are shorter than the magic alone. The vector still holds the calls of the read
  // before, so its being empty below shows that a damaged file clears it.
  testing::write_file(dir.file(kExactCallsFile), {'L', 'B'});
  EXPECT_EQ(exact_calls_read(dir.path(), calls, problem), ExactCallsState::damaged);
  EXPECT_NE(problem, "");
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace logbook
