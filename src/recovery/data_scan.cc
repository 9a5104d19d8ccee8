/*
 * Loads a data file into a DataScan in one pass and turns the result into problem lines.
 * scan_data_file takes the file's size and header, derives the slot count from the size and the
 * schema's record length, and fills the per-slot columns from the blocks that
 * for_each_record_chunk hands it. report_faulted and check_data_file look only at the scan, not at
 * the file, so they belong after a scan that returned 0. A bad header value does not fail the
 * scan; it is stored as found and judged in check_data_file.
 */
#include "recovery/data_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "records/operations.h"

namespace logbook {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

std::string slots_text(RecNo slots) {
  return std::to_string(slots) + (slots == 1 ? " record slot" : " record slots");
}

// A wrong rec_size does not end the checks, because s.slots was counted with the schema's length
// and can still be held against record_limit.
void check_header(const DataScan& s, const std::string& name, ProblemList& problems) {
  const DataFileHeader& h = s.header;
  if (h.rec_size != s.rec_size) {
    problems.add(name, "header problems",
                 "rec_size " + std::to_string(h.rec_size) + ", but " + file_table[s.file] +
                     " records are " + std::to_string(s.rec_size) + " bytes");
  }
  // Going on with a limit of 0 would make counted -1, and even an empty file would seem to hold
  // one slot too many.
  if (h.record_limit < 1) {
    problems.add(name, "header problems",
                 "record_limit " + std::to_string(h.record_limit) + " cannot be (at least 1)");
    return;
  }
  // The limit is one past the last record: 6 stands for 5 records, so a file of 7 slots is
  // reported as 2 past it.
  const std::int64_t counted = static_cast<std::int64_t>(h.record_limit) - 1;
  if (s.slots > counted) {
    problems.add(name, "header problems",
                 "record_limit " + std::to_string(h.record_limit) + " but the file holds " +
                     slots_text(s.slots) + " (" + std::to_string(s.slots - counted) +
                     " past record_limit: records added by a run that did not close)");
  } else if (s.slots < counted) {
    problems.add(name, "header problems",
                 "record_limit " + std::to_string(h.record_limit) + " but the file holds only " +
                     slots_text(s.slots) + " (it has been cut short)");
  }
}

// Follows the chain from free_head; every freed record it does not reach is named.
void check_chain(const DataScan& s, const std::string& name, ProblemList& problems) {
  // The extra element lets a RecNo index the vector directly; element 0 stays unused.
  std::vector<bool> on_chain(static_cast<std::size_t>(s.slots) + 1, false);
  RecNo from = 0;
  // from trails r by one step so that a problem line can name the link that led to r; 0 stands for
  // the header's free_head. The walk ends at link 0 or at the first problem.
  for (RecNo r = s.header.free_head; r != 0; from = r, r = s.link_of(r)) {
    const std::string via = from == 0 ? "free_head" : "freed record " + std::to_string(from);
    // This test must come before the others, since on_chain, at and link_of index by r without
    // checking it.
    if (r < 1 || r > s.slots) {
      problems.add(name, "freed chain problems",
                   "the freed chain names record " + std::to_string(r) + " (from " + via +
                       "), outside the file's " + slots_text(s.slots));
      break;
    }
    // Without this test a cycle would never end: 3 -> 5 -> 3 stops on the second arrival at 3,
    // reported as coming from freed record 5.
    if (on_chain[static_cast<std::size_t>(r)]) {
      problems.add(name, "freed chain problems",
                   "the freed chain comes back to record " + std::to_string(r) + " (from " + via +
                       "): it has a cycle");
      break;
    }
    // The scan leaves link 0 in slots that are not freed, so stepping onto one and going on would
    // look like a proper end of the chain.
    if (s.at(r) != SlotState::Freed) {
      problems.add(name, "freed chain problems",
                   "the freed chain reaches record " + std::to_string(r) + " (from " + via +
                       "), which is not marked freed (FF FF FF FF)");
      break;
    }
    on_chain[static_cast<std::size_t>(r)] = true;
  }
  for (RecNo r = 1; r <= s.slots; ++r) {
    // When the walk broke off early, the marked records it had not reached are listed here too.
    if (s.at(r) == SlotState::Freed && !on_chain[static_cast<std::size_t>(r)]) {
      problems.add(
          name, "freed records off the chain",
          "record " + std::to_string(r) + " is marked freed but is not on the freed chain");
    } else if (s.at(r) == SlotState::Damaged) {
      problems.add(name, "damaged records",
                   "record " + std::to_string(r) +
                       " starts FF FF but is not marked freed (FF FF FF FF): neither a live "
                       "record nor a freed one");
    }
  }
}

}  // namespace

int for_each_record_chunk(
    Handle h, int rec_size, RecNo slots,
    const std::function<void(RecNo first, const std::uint8_t* bytes, RecNo count)>& chunk) {
  const auto size = static_cast<std::size_t>(rec_size);
  // Rounding down keeps records whole: at 100 bytes each, 1048576 / 100 gives 10485 records, a
  // read of 1048500 bytes. The max still allows one record per chunk if a record is longer than
  // kChunkBytes. rec_size must be above 0.
  const auto per_chunk = static_cast<RecNo>(std::max<std::size_t>(1, kChunkBytes / size));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(per_chunk) * size);
  for (RecNo first = 1; first <= slots; first += per_chunk) {
    // The last chunk may be smaller: with 10 per chunk and 25 slots, the counts are 10, 10 and 5.
    const RecNo count = std::min(per_chunk, slots - first + 1);
    const std::int64_t offset = record_offset(rec_size, first);
    const std::size_t bytes = static_cast<std::size_t>(count) * size;
    const long got = host_read(h, offset, buffer.data(), bytes);
    if (got < 0) return -1;
    // A short read returns a count rather than a failure, so errno is set here for the caller.
    if (static_cast<std::size_t>(got) != bytes) {
      errno = EIO;
      return -1;
    }
    // The next read overwrites the buffer, so chunk must use or copy the bytes before it returns.
    chunk(first, buffer.data(), count);
  }
  return 0;
}

int scan_data_file(Handle h, FileNo file, DataScan& scan, const ProgressFn& progress_fn,
                   const RecordRule& rule) {
  // The counts, keys and faulted are added to below, so results of an earlier scan must go first.
  scan = DataScan{};
  scan.file = file;
  scan.rec_size = record_size(file);
  scan.size = host_file_size(h);
  if (scan.size < 0) return -1;
  scan.has_header = scan.size >= kDataHeaderSize;
  if (scan.has_header) {
    std::uint8_t image[kDataHeaderSize];
    const long got = host_read(h, 0, image, sizeof image);
    if (got < 0) return -1;
    if (got != kDataHeaderSize) {
      errno = EIO;
      return -1;
    }
    scan.header = decode_data_header(image);
  }
  // A file shorter than the header gets no slots and no tail, and the scan still succeeds;
  // check_data_file reports the size.
  const std::int64_t body = scan.has_header ? scan.size - kDataHeaderSize : 0;
  const std::int64_t slots = body / scan.rec_size;
  // The largest RecNo itself is refused too, because the planned record_limit is slots + 1 and
  // must fit.
  if (slots >= std::numeric_limits<RecNo>::max()) {
    errno = EFBIG;
    return -1;
  }
  scan.slots = static_cast<RecNo>(slots);
  // A body of 230 bytes with 50-byte records gives 4 slots and a tail of 30.
  scan.tail = body % scan.rec_size;
  const auto n = static_cast<std::size_t>(scan.slots);
  // Full size from the start lets the callback store by slot index, and the slots it skips keep
  // link 0 and zeroed keys.
  scan.state.assign(n, SlotState::Live);
  scan.link.assign(n, 0);
  for (int x = 0; x < key_count(file); ++x) {
    KeyColumn column;
    column.key_len = key_length(file_keys[file][x]);
    column.bytes.assign(n * static_cast<std::size_t>(column.key_len), 0);
    scan.keys.push_back(std::move(column));
  }
  Progress progress(progress_fn, "reading " + schema_names(file).data, scan.slots);
  char key[kKeyBufferSize];
  return for_each_record_chunk(
      h, scan.rec_size, scan.slots, [&](RecNo first, const std::uint8_t* bytes, RecNo count) {
        for (RecNo i = 0; i < count; ++i) {
          const std::uint8_t* record =
              bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(scan.rec_size);
          const RecNo r = first + i;
          const SlotState state = slot_state(record);
          scan.state[static_cast<std::size_t>(r - 1)] = state;
          if (state == SlotState::Freed) {
            scan.link[static_cast<std::size_t>(r - 1)] = freed_link(record);
            ++scan.freed;
            continue;
          }
          if (state == SlotState::Damaged) {
            ++scan.damaged;
            continue;
          }
          ++scan.live;
          // A faulted record still counts as live and still gets its key values; only the reason
          // is noted. An empty reason means no fault.
          if (rule) {
            std::string reason = rule(file, reinterpret_cast<const char*>(record));
            if (!reason.empty()) scan.faulted.push_back({r, std::move(reason)});
          }
          for (int x = 0; x < static_cast<int>(scan.keys.size()); ++x) {
            KeyColumn& column = scan.keys[static_cast<std::size_t>(x)];
            build_key(file, x, reinterpret_cast<const char*>(record), key);
            // Only key_len bytes leave the scratch buffer, so a key cannot run into the next
            // slot's place in the column.
            std::memcpy(column.at(r), key, static_cast<std::size_t>(column.key_len));
          }
        }
        progress.at(first + count - 1);
      });
}

void report_faulted(const DataScan& scan, const std::string& name, ProblemList& problems) {
  for (const Faulted& f : scan.faulted) {
    problems.add_with(name, "records the program cannot take", [&] {
      return "record " + std::to_string(f.rec) + " cannot be taken as it stands (" + f.reason +
             "); `logbook repair` sets it aside";
    });
  }
}

void check_data_file(const DataScan& scan, const std::string& name, ProblemList& problems) {
  // With no header decoded, scan.header holds only defaults, and the checks below would report
  // values the file does not contain.
  if (!scan.has_header) {
    problems.add(name, "header problems",
                 std::to_string(scan.size) + " bytes, shorter than its " +
                     std::to_string(kDataHeaderSize) + "-byte header");
    return;
  }
  check_header(scan, name, problems);
  if (scan.tail > 0) {
    problems.add(name, "header problems",
                 std::to_string(scan.tail) + " bytes after record " + std::to_string(scan.slots) +
                     " are a partial record");
  }
  check_chain(scan, name, problems);
}

}  // namespace logbook
