/*
 * Turns raw fuzz bytes into operations and a file image, and lets one process run the engine on
 * many inputs. The first request for a folder creates it, turns the engine's exit into a FatalExit
 * exception and captures its output; later requests only empty the folder and the captured text.
 * The engine's tables are global, so engine_reset returns them to their closed state between
 * inputs.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "index/index.h"
#include "platform/host.h"
#include "records/database.h"
#include "records/operations.h"
#include "storage/block_cache.h"
#include "storage/datafile.h"

namespace logbook::fuzz {
namespace {

constexpr std::size_t kOperationSize = 3;

std::string output_sink;

[[noreturn]] void throw_fatal(int status) {
  throw FatalExit{status};
}

std::string& folder_path() {
  static std::string path;
  return path;
}

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_path(), ignored);
}

void prepare_process() {
  std::string pattern = (std::filesystem::temp_directory_path() / "logbook-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fuzz_fail("cannot make a folder like " + pattern);
  folder_path() = pattern + "/";
  // Registered after the static string in folder_path exists, so that string is destroyed only
  // after remove_folder has used it.
  std::atexit(remove_folder);
  host_set_exit_hook(throw_fatal);
  host_capture_output(&output_sink);
  // A cache smaller than most inputs' files: blocks are evicted, changed ones written
  // back, on nearly every input, and a damaged header's far node numbers cost little.
  set_cache_limit(16 * 1024);
}

}  // namespace

// The first byte is the number of operations wanted; each takes a code byte and a low-byte-first
// value, and the rest is the image. Bytes 02 05 01 00 07 want two operations but hold one, code 5
// with value 1, and the leftover 07 becomes the image.
Input split_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (size == 0) return input;
  const std::size_t wanted = data[0];
  std::size_t at = 1;
  while (input.operations.size() < wanted && at + kOperationSize <= size) {
    const auto value = static_cast<std::uint16_t>(data[at + 1] | (data[at + 2] << 8));
    input.operations.push_back({data[at], value});
    at += kOperationSize;
  }
  input.image.assign(data + at, data + size);
  return input;
}

// Inverse of split_input for up to 255 operations, the most its one-byte count can hold.
std::vector<std::uint8_t> join_input(const Input& input) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(input.operations.size())};
  for (const Operation& op : input.operations) {
    bytes.push_back(op.code);
    bytes.push_back(static_cast<std::uint8_t>(op.value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(op.value >> 8));
  }
  bytes.insert(bytes.end(), input.image.begin(), input.image.end());
  return bytes;
}

const std::string& fresh_folder() {
  if (folder_path().empty()) prepare_process();
  for (const auto& entry : std::filesystem::directory_iterator(folder_path())) {
    std::filesystem::remove(entry.path());
  }
  output_sink.clear();
  return folder_path();
}

const std::string& engine_output() {
  return output_sink;
}

void engine_reset() {
  // Blocks and scan windows held for the files closed here would be taken for the next
  // input's files.
  for (Tree& t : index_slots) {
    if (t.handle != 0) static_cast<void>(host_close(t.handle));
    t.handle = 0;
    block_cache_drop(t);
  }
  for (DataFile& d : data_files) {
    if (d.handle != 0) static_cast<void>(host_close(d.handle));
    d.handle = 0;
    d.header = DataFileHeader{};
    block_cache_drop(d);
    window_release(d.window);
  }
  for (OpenFile& f : open_files) {
    // data_slot tells whether a buffer is owned only once the tables are ready, so this test must
    // come before both are reset below.
    if (tables_ready && f.data_slot != -1) host_free(f.record_buffer);
    f.record_buffer = nullptr;
    f.data_slot = -1;
    f.current_record = 0;
  }
  tables_ready = false;
  host_clear_faults();
}

void fuzz_fail(const std::string& what) {
  std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
  std::abort();
}

// Pads or cuts on the left: 123 with length 8 gives 00000123, and 12345 with length 3 gives 345.
std::string numbered_key(unsigned v, int key_len) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", v % 100000);
  std::string key(static_cast<std::size_t>(key_len), '0');
  const int n = key_len < 5 ? key_len : 5;
  key.replace(key.size() - static_cast<std::size_t>(n), static_cast<std::size_t>(n),
              digits + 5 - n);
  return key;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzz_fail("cannot write " + path);
}

// Pads with spaces, cuts longer text to the width and adds a zero byte, so a field takes width + 1
// bytes. Element ids start at 1.
void put_field(char* record, FileNo file, ElementId element, const std::string& text) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  char* field = record + field_offset(element, file_layouts[file]);
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
  field[width] = '\0';
}

// Joins the key's elements at full width, padding included and terminators left out, so every key
// of one index has the same length. A 0 ends the element list.
std::string key_value(const char* record, FileNo file, KeyNo k) {
  std::string key;
  for (const ElementId* e = file_keys[file][k - 1]; *e != 0; ++e) {
    const auto width = static_cast<std::size_t>(element_table[*e - 1].length);
    key.append(record + field_offset(*e, file_layouts[file]), width);
  }
  return key;
}

}  // namespace logbook::fuzz
