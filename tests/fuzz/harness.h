// What every fuzz target shares: a private folder for the files an input becomes, an
// exit hook that turns the engine's fatal reports into an exception so that one input
// cannot end the fuzzer, the winding down of the engine's tables after such a report,
// and a reader that takes an input apart into operations and a file image.
//
// An input is: one byte n, then n operations of three bytes (an opcode and a 16-bit
// value, low byte first), then the rest, which a target may use as a file image.
// Inputs shorter than that simply have fewer operations.
//
// A target calls fuzz_fail() for a broken promise of the engine (a damaged tree after
// a sound one was changed, a result that disagrees with the model); it prints what
// went wrong and aborts, which both libFuzzer and the corpus replay report.
#ifndef LOGBOOK_TESTS_FUZZ_HARNESS_H_
#define LOGBOOK_TESTS_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <logbook/logbook.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace logbook::fuzz {

// Thrown by the exit hook in place of ending the process.
struct FatalExit {
  int status;
};

struct Operation {
  std::uint8_t code;
  std::uint16_t value;
};

struct Input {
  std::vector<Operation> operations;
  std::vector<std::uint8_t> image;
};

Input split_input(const std::uint8_t* data, std::size_t size);
// The inverse, for writing seeds.
std::vector<std::uint8_t> join_input(const Input& input);

// Prepares the process once (folder, exit hook, captured output) and empties the
// folder; returns the folder as a path prefix ending in '/'.
const std::string& fresh_folder();

// Runs step; true when it returned, false when a fatal report ended it, after which
// every file the engine held is closed and its tables are as at the start.
template <typename Step>
bool survives(Step step);

// What the engine wrote to standard output since the folder was emptied (a fatal
// report's status line among it).
const std::string& engine_output();

// Closes whatever the engine holds and clears its tables, faults and output.
void engine_reset();

[[noreturn]] void fuzz_fail(const std::string& what);

// A key of key_len bytes that names v: '0's with v's five decimal digits at the end
// (only the last key_len digits when key_len is below five).
std::string numbered_key(unsigned v, int key_len);

// Writes bytes as the whole content of path.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes text into the field of element in a record of file, blank-padded.
void put_field(char* record, FileNo file, ElementId element, const std::string& text);
// The key k value of a record, as the record layer builds it.
std::string key_value(const char* record, FileNo file, KeyNo k);

template <typename Step>
bool survives(Step step) {
  try {
    step();
    return true;
  } catch (const FatalExit&) {
    engine_reset();
    return false;
  }
}

}  // namespace logbook::fuzz

#endif  // LOGBOOK_TESTS_FUZZ_HARNESS_H_
