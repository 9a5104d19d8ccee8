/*
 * Turns a finished DataScan into a repaired data file in two steps. plan_data_file touches no
 * file: it settles the header, the state and link of every slot, and the counts. write_data_file
 * then copies the old records chunk by chunk, replacing those the plan does not keep live, so it
 * must be given the scan its plan was made from.
 */
#include "recovery/data_rewrite.h"

#include <algorithm>
#include <cstring>

namespace logbook {
namespace {

std::size_t at(RecNo r) {
  return static_cast<std::size_t>(r - 1);
}

// The head of the one chain the marked records' links form over all of them, or -1
// when they form none. 0 when nothing is marked.
RecNo one_chain_head(const DataScan& s) {
  // 0 still counts as a kept chain in plan_data_file; only -1 makes it chain the marks anew.
  if (s.freed == 0) return 0;
  std::vector<bool> named(static_cast<std::size_t>(s.slots), false);
  for (RecNo r = 1; r <= s.slots; ++r) {
    if (s.at(r) != SlotState::Freed || s.link_of(r) == 0) continue;
    const RecNo next = s.link_of(r);
    // Once no link leaves the file, reaches an unmarked slot or shares its target, the links can
    // be followed below without bounds tests.
    if (next < 1 || next > s.slots || s.at(next) != SlotState::Freed || named[at(next)]) return -1;
    named[at(next)] = true;
  }
  RecNo head = 0;
  for (RecNo r = 1; r <= s.slots && head == 0; ++r) {
    if (s.at(r) == SlotState::Freed && !named[at(r)]) head = r;
  }
  if (head == 0) return -1;  // every mark is named: the links go round
  long reached = 0;
  // Marks the head does not lead to show up in the count: with 1 -> 2 -> 0 and 3 -> 3, the head is
  // 1 and reached is 2, but freed is 3, so the result is -1.
  for (RecNo r = head; r != 0 && reached <= s.freed; r = s.link_of(r)) ++reached;
  return reached == s.freed ? head : -1;
}

}  // namespace

DataPlan plan_data_file(const DataScan& scan, const std::vector<RecNo>& set_aside) {
  DataPlan p;
  p.state = scan.state;
  p.link.assign(static_cast<std::size_t>(scan.slots), 0);
  RecNo head = one_chain_head(scan);
  p.chain_kept = head >= 0;
  if (p.chain_kept) {
    for (RecNo r = head; r != 0; r = scan.link_of(r)) p.link[at(r)] = scan.link_of(r);
  } else {
    head = 0;
    // Pushing from the last slot down leaves ascending order: marks 2 and 5 give 5 -> 0, then 2 ->
    // 5, with head 2.
    for (RecNo r = scan.slots; r >= 1; --r) {
      if (scan.at(r) != SlotState::Freed) continue;
      p.link[at(r)] = head;
      head = r;
    }
  }
  std::vector<RecNo> to_free = set_aside;
  for (RecNo r = 1; r <= scan.slots; ++r) {
    if (scan.at(r) == SlotState::Damaged) to_free.push_back(r);
  }
  std::sort(to_free.begin(), to_free.end());
  // With head 2 and slots 4 and 7 to free, 4 links to 2, 7 links to 4, and the head becomes 7.
  for (const RecNo r : to_free) {
    p.state[at(r)] = SlotState::Freed;
    p.link[at(r)] = head;
    head = r;
  }
  p.damaged_freed = scan.damaged;
  p.freed = scan.freed + static_cast<long>(to_free.size());
  p.live = scan.slots - p.freed;

  p.header.free_head = head;
  p.header.record_limit = scan.slots + 1;
  p.header.rec_size = scan.rec_size;
  const RecNo old_limit =
      scan.has_header && scan.header.record_limit >= 1 ? scan.header.record_limit : 1;
  // An old limit of 4 with 6 slots examines records 4, 5 and 6; a limit beyond the slots examines
  // none.
  for (RecNo r = old_limit; r <= scan.slots; ++r) {
    if (p.live_at(r)) ++p.recovered;
  }
  const DataFileHeader& old = scan.header;
  p.changes = !scan.has_header || old.free_head != p.header.free_head ||
              old.record_limit != p.header.record_limit || old.rec_size != p.header.rec_size ||
              scan.tail > 0 || !to_free.empty() || !p.chain_kept;
  return p;
}

int write_data_file(Handle from, Handle to, const DataScan& scan, const DataPlan& plan,
                    Progress& progress) {
  std::uint8_t image[kDataHeaderSize];
  encode_data_header(plan.header, image);
  if (write_all(to, 0, image, sizeof image) != 0) return -1;
  const auto size = static_cast<std::size_t>(scan.rec_size);
  int rc = 0;
  std::vector<std::uint8_t> out;
  const int read = for_each_record_chunk(
      from, scan.rec_size, scan.slots, [&](RecNo first, const std::uint8_t* bytes, RecNo count) {
        // The chunk reader cannot be told to stop, so after a failed write later chunks are read
        // but skipped, and rc keeps the failure.
        if (rc != 0) return;
        out.assign(bytes, bytes + static_cast<std::size_t>(count) * size);
        for (RecNo i = 0; i < count; ++i) {
          const RecNo r = first + i;
          if (plan.live_at(r)) continue;
          std::uint8_t* record = out.data() + static_cast<std::size_t>(i) * size;
          make_freed(record, size, plan.link[at(r)]);
        }
        rc = write_all(to, record_offset(scan.rec_size, first), out.data(), out.size());
        progress.at(first + count - 1);
      });
  return read != 0 ? -1 : rc;
}

}  // namespace logbook
