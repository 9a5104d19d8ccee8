// Fuzz target: the bytes of a data file (header and records), opened by the data-file
// manager and read, written, extended and freed; then, when its records have the
// length of a LOGBOOK record, opened as the LOGBOOK database (with empty indexes) and
// scanned, added to, updated and deleted from by the record layer.
//
// Whatever the file holds, the engine must refuse it or act on it within its buffers,
// or end with its fatal report. Three promises hold besides: a file the manager opened
// keeps a header it can open again after closing, a step of a scan finds what reading
// record by record finds, and the record layer's indexes, which start empty and sound,
// stay sound after every change.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "index/index.h"
#include "records/database.h"
#include "storage/create.h"
#include "storage/datafile.h"

namespace logbook::fuzz {
namespace {

// A record of rec_size bytes that is not freed, with v in its first bytes.
std::vector<char> raw_record(std::size_t rec_size, std::uint16_t v) {
  std::vector<char> r(rec_size, static_cast<char>('a' + v % 26));
  std::snprintf(r.data(), rec_size, "%05u", static_cast<unsigned>(v));
  return r;
}

// One step of a scan from rec on (datafile_next_live), held against the same step
// made record by record with datafile_read: the same record found, or none, and the
// same number reached.
void check_scan_step(DataSlot slot, RecNo rec, std::vector<char>& buffer) {
  if (rec < 1) return;
  std::vector<char> want(buffer.size());
  RecNo by_reads = rec;
  bool found = false;
  for (; by_reads < datafile_record_limit(slot); ++by_reads) {
    static_cast<void>(datafile_read(slot, by_reads, want.data()));
    found = slot_state(want.data()) == SlotState::Live;
    if (found) break;
  }
  RecNo scanned = rec;
  if (datafile_next_live(slot, scanned, buffer.data()) != found || scanned != by_reads ||
      (found && buffer != want)) {
    fuzz_fail("a scan step disagrees with reading record by record from " + std::to_string(rec));
  }
}

void run_manager(const Input& input, const std::string& path) {
  const DataSlot slot = datafile_open(path.c_str());
  if (slot < 0) return;
  const auto rec_size =
      static_cast<std::size_t>(data_files[static_cast<std::size_t>(slot)].header.rec_size);
  std::vector<char> buffer(rec_size);
  for (const Operation& op : input.operations) {
    const RecNo rec = static_cast<RecNo>(op.value % 40) - 2;
    switch (op.code % 4) {
      case 0:
        static_cast<void>(datafile_read(slot, rec, buffer.data()));
        check_scan_step(slot, rec, buffer);
        break;
      case 1:
        static_cast<void>(datafile_write(slot, rec, raw_record(rec_size, op.value).data()));
        break;
      case 2:
        static_cast<void>(datafile_insert(slot, raw_record(rec_size, op.value).data()));
        break;
      default:
        // Only a live record may be freed; freeing one twice is the caller's fault.
        if (datafile_read(slot, rec, buffer.data()) == 0 &&
            !(static_cast<unsigned char>(buffer[0]) == 0xFF &&
              static_cast<unsigned char>(buffer[1]) == 0xFF)) {
          static_cast<void>(datafile_free(slot, rec));
        }
        break;
    }
  }
  static_cast<void>(datafile_close(slot));
  const DataSlot again = datafile_open(path.c_str());
  if (again < 0) fuzz_fail("a data file does not open again after closing");
  static_cast<void>(datafile_close(again));
}

std::vector<char> contact(std::uint16_t v) {
  std::vector<char> r(static_cast<std::size_t>(record_size(0)));
  record_clear(0, r.data());
  put_field(r.data(), 0, 1, "26010" + std::to_string(v % 7));
  put_field(r.data(), 0, 2, "10:00:0" + std::to_string((v / 7) % 7));
  put_field(r.data(), 0, 4, "K" + std::to_string((v / 49) % 9) + "AB");
  put_field(r.data(), 0, 19, std::to_string(v % 3));
  return r;
}

void check_indexes(const char* after) {
  for (int k = 1; k <= key_count(0); ++k) {
    const std::vector<std::string> problems = index_check(tree_for_key(0, static_cast<KeyNo>(k)));
    if (!problems.empty()) fuzz_fail(std::string("after ") + after + ": " + problems.front());
  }
}

void run_records(const Input& input, const std::string& folder) {
  const FileNo files[] = {0, -1};
  static_cast<void>(open_database(folder.c_str(), files));
  std::vector<char> buffer(static_cast<std::size_t>(record_size(0)));
  for (const Operation& op : input.operations) {
    switch (op.code % 5) {
      case 0:
        static_cast<void>(record_scan_next(0, buffer.data()));
        break;
      case 1:
        static_cast<void>(record_add(0, contact(op.value).data()));
        check_indexes("record_add");
        break;
      case 2:
        static_cast<void>(record_update(0, contact(op.value).data()));
        check_indexes("record_update");
        break;
      case 3:
        static_cast<void>(record_delete(0));
        check_indexes("record_delete");
        break;
      default:
        static_cast<void>(record_scan_reset(0));
        break;
    }
  }
  close_database();
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const Input input = split_input(data, size);
  const std::string& folder = fresh_folder();
  const std::string path = folder + "LOGBOOK.dat";
  write_bytes(path, input.image);
  if (!survives([&] { run_manager(input, path); })) return 0;
  // The input's image, as it came, becomes the data file of a LOGBOOK database.
  write_bytes(path, input.image);
  if (input.image.size() < 10 || input.image[8] != record_size(0) || input.image[9] != 0) return 0;
  const bool created = survives([&] {
    if (create_file_indexes(folder.c_str(), 0) != 0) fuzz_fail("cannot create the indexes");
  });
  if (!created) fuzz_fail("creating the indexes was fatal");
  static_cast<void>(survives([&] { run_records(input, folder); }));
  return 0;
}
