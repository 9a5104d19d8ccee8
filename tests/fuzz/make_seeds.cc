// Writes the seed corpora of the fuzz targets into <folder>/index, /datafile, /records
// and /recovery: index and data files that the engine itself built (trees of several
// key lengths and depths with released nodes; data files with live and freed records),
// each behind a fixed list of operations, operation lists for the record layer, and
// for recovery operation lists with the damage a killed run or a bad disk leaves.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/harness.h"
#include "index/index.h"
#include "records/database.h"
#include "storage/create.h"
#include "storage/datafile.h"

namespace logbook::fuzz {
namespace {

// The same pseudo-random operations on every run.
std::vector<Operation> operations(std::uint32_t seed, int count, unsigned values) {
  std::vector<Operation> ops;
  std::uint32_t x = seed;
  for (int i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    const auto code = static_cast<std::uint8_t>(x >> 24);
    x = x * 1103515245u + 12345u;
    const auto value = static_cast<std::uint16_t>((x >> 8) % values);
    ops.push_back({code, value});
  }
  return ops;
}

std::vector<std::uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_seed(const std::filesystem::path& folder, const std::string& name, const Input& input) {
  std::filesystem::create_directories(folder);
  write_bytes((folder / name).string(), join_input(input));
}

// An index of key_len holding keys 0 .. n - 1, every third of them taken out again.
std::vector<std::uint8_t> built_index(const std::string& work, int key_len, int n) {
  const std::string path = work + "SEED.x01";
  if (index_create(path.c_str(), static_cast<std::int16_t>(key_len)) != 0)
    fuzz_fail("index_create");
  const TreeSlot slot = index_open(path.c_str());
  if (slot < 0) fuzz_fail("index_open");
  for (int v = 0; v < n; ++v) {
    const std::string key = numbered_key(static_cast<unsigned>(v), key_len);
    if (index_insert(slot, key.c_str(), 1 + v % 64, 0) != 0) fuzz_fail("index_insert");
  }
  for (int v = 0; v < n; v += 3) {
    const std::string key = numbered_key(static_cast<unsigned>(v), key_len);
    static_cast<void>(index_remove(slot, key.c_str(), 1 + v % 64));
  }
  if (!index_check(slot).empty()) fuzz_fail("a seed index is not sound");
  static_cast<void>(index_close(slot));
  return read_all(path);
}

void index_seeds(const std::filesystem::path& out, const std::string& work) {
  int seed = 0;
  for (int key_len : {2, 5, 11, 25, 76}) {
    for (int n : {0, 9, 80, 400}) {
      if (key_len * n > 12000) continue;
      Input input{operations(static_cast<std::uint32_t>(++seed), 80, static_cast<unsigned>(n + 10)),
                  built_index(work, key_len, n)};
      write_seed(out, "k" + std::to_string(key_len) + "-n" + std::to_string(n), input);
    }
  }
}

std::vector<std::uint8_t> built_logbook_data(const std::string& work, int adds) {
  if (create_file_indexes(work.c_str(), 0) != 0) fuzz_fail("create_file_indexes");
  const std::string path = work + "LOGBOOK.dat";
  if (datafile_create(path.c_str(), record_size(0)) != 0) fuzz_fail("datafile_create");
  const FileNo files[] = {0, -1};
  static_cast<void>(open_database(work.c_str(), files));
  std::vector<char> r(static_cast<std::size_t>(record_size(0)));
  for (int i = 0; i < adds; ++i) {
    record_clear(0, r.data());
    put_field(r.data(), 0, 1, "26010" + std::to_string(i % 7));
    put_field(r.data(), 0, 2, "10:00:0" + std::to_string((i / 7) % 7));
    put_field(r.data(), 0, 4, "K" + std::to_string(i / 49) + "AB");
    static_cast<void>(record_add(0, r.data()));
  }
  // Every fourth record freed: a chain through the file.
  for (int i = 0; i < adds; i += 4) {
    static_cast<void>(record_scan_reset(0));
    for (int s = 0; s <= i / 4; ++s) static_cast<void>(record_scan_next(0, r.data()));
    static_cast<void>(record_delete(0));
  }
  close_database();
  return read_all(path);
}

std::vector<std::uint8_t> built_small_data(const std::string& work) {
  const std::string path = work + "SMALL.dat";
  if (datafile_create(path.c_str(), 8) != 0) fuzz_fail("datafile_create");
  const DataSlot slot = datafile_open(path.c_str());
  const char record[8] = {'r', 'e', 'c', 'o', 'r', 'd', '0', '\0'};
  for (int i = 0; i < 12; ++i) static_cast<void>(datafile_insert(slot, record));
  for (RecNo rec : {3, 8, 5}) static_cast<void>(datafile_free(slot, rec));
  static_cast<void>(datafile_close(slot));
  return read_all(path);
}

void datafile_seeds(const std::filesystem::path& out, const std::string& work) {
  write_seed(out, "logbook-empty", {operations(101, 60, 40), built_logbook_data(work, 0)});
  write_seed(out, "logbook-30", {operations(102, 120, 40), built_logbook_data(work, 30)});
  write_seed(out, "logbook-120", {operations(103, 200, 40), built_logbook_data(work, 120)});
  write_seed(out, "small-records", {operations(104, 80, 40), built_small_data(work)});
}

void records_seeds(const std::filesystem::path& out) {
  int seed = 200;
  for (int count : {30, 100, 255}) {
    std::vector<Operation> ops = operations(static_cast<std::uint32_t>(++seed), count, 60000);
    // Mostly adds at first, so that later reads and deletes find records.
    for (int i = 0; i < count / 3; ++i) ops[static_cast<std::size_t>(i)].code &= 0xF0;
    // Arming faults (opcode 15) only where a seed asks for it.
    for (Operation& op : ops) {
      if ((op.code & 0x0F) == 15 && count != 255) op.code = 0;
    }
    write_seed(out, "ops-" + std::to_string(count), {ops, {}});
  }
}

// One byte of damage for the recovery target: byte offset of file (0 the data file,
// k index k) changed, or the file cut there when cut is set.
void add_damage(std::vector<std::uint8_t>& image, int file, unsigned offset, bool cut = false) {
  image.push_back(static_cast<std::uint8_t>(file | (cut ? 0x80 : 0)));
  image.push_back(static_cast<std::uint8_t>(offset & 0xFF));
  image.push_back(static_cast<std::uint8_t>(offset >> 8 & 0x3F));
}

void recovery_seeds(const std::filesystem::path& out) {
  const std::vector<Operation> ops = operations(301, 200, 600);
  write_seed(out, "sound", {ops, {}});
  std::vector<std::uint8_t> left_open;
  for (int k = 1; k <= 4; ++k) add_damage(left_open, k, 16);
  write_seed(out, "left-open", {ops, left_open});
  std::vector<std::uint8_t> stale_header;
  add_damage(stale_header, 0, 4);   // record_limit
  add_damage(stale_header, 0, 0);   // free_head
  add_damage(stale_header, 1, 12);  // next_node of x01
  write_seed(out, "stale-headers", {ops, stale_header});
  std::vector<std::uint8_t> cut;
  add_damage(cut, 0, 10 + 98 * 20 + 40, true);  // a partial record after record 20
  add_damage(cut, 3, 512 * 2, true);
  write_seed(out, "cut-files", {ops, cut});
  std::vector<std::uint8_t> nodes;
  for (unsigned at : {520u, 600u, 1100u, 1540u}) add_damage(nodes, 2, at);
  add_damage(nodes, 0, 10 + 98 * 5);  // the first byte of record 6
  write_seed(out, "damaged-nodes", {ops, nodes});
}

}  // namespace
}  // namespace logbook::fuzz

int main(int argc, char** argv) {
  using namespace logbook::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  index_seeds(out / "index", fresh_folder());
  datafile_seeds(out / "datafile", fresh_folder());
  records_seeds(out / "records");
  recovery_seeds(out / "recovery");
  return 0;
}
