// The table of open index files: opening with the in_use guard, closing.
#include <cstdint>

#include "index/index.h"
#include "index/node.h"

#include "console/console.h"

namespace logbook {

std::array<Handle, kMaxTrees> index_handles{};
std::array<IndexHeader, kMaxTrees> index_headers{};
std::array<NodeNo, kMaxTrees> cursor_node{};
std::array<std::int16_t, kMaxTrees> cursor_pos{};
TreeSlot current_tree = 0;
std::array<std::uint8_t, kNodeBufSize> node_buf{};

namespace {

bool node_number_ok(NodeNo n, NodeNo next_node) {
  return n >= 0 && n < next_node;
}

// True when the header can steer no access outside a node image.
bool header_is_sound(const IndexHeader& h) {
  if (h.key_len < 1 || h.key_len > kMaxKeyLength) return false;
  if (h.max_keys != max_keys_for(h.key_len)) return false;
  if (h.next_node < 1) return false;
  return node_number_ok(h.root, h.next_node) && node_number_ok(h.free_nodes, h.next_node) &&
         node_number_ok(h.first_leaf, h.next_node) && node_number_ok(h.last_leaf, h.next_node);
}

// Writes the header image of slot at offset 0; DISK_ERROR unless all of it is written.
void write_header(TreeSlot slot) {
  const auto s = static_cast<std::size_t>(slot);
  std::array<std::uint8_t, kIndexHeaderSize> image{};
  encode_index_header(index_headers[s], image.data());
  if (host_seek(index_handles[s], 0) != 0) report_fatal(DISK_ERROR);
  if (host_write(index_handles[s], 0, image.data(), image.size()) != kIndexHeaderSize) {
    report_fatal(DISK_ERROR);
  }
}

TreeSlot refuse(std::size_t slot) {
  host_close(index_handles[slot]);
  index_handles[slot] = 0;
  return -1;
}

}  // namespace

TreeSlot index_open(const char* name) {
  std::size_t slot = 0;
  while (slot < kMaxTrees && index_handles[slot] != 0) ++slot;
  if (slot == kMaxTrees) return -1;

  const Handle h = host_open(name);
  if (h <= 0) return -1;
  index_handles[slot] = h;
  // The lock makes the test and set of in_use below one step across processes.
  if (host_lock(h) != 0) return refuse(slot);
  if (host_file_size(h) < kIndexHeaderSize) return refuse(slot);

  std::array<std::uint8_t, kIndexHeaderSize> image{};
  if (host_seek(h, 0) != 0) report_fatal(DISK_ERROR);
  if (host_read(h, 0, image.data(), image.size()) != kIndexHeaderSize) report_fatal(DISK_ERROR);
  index_headers[slot] = decode_index_header(image.data());
  if (index_headers[slot].in_use != 0) return refuse(slot);
  if (!header_is_sound(index_headers[slot])) return refuse(slot);

  index_headers[slot].in_use = 1;
  write_header(static_cast<TreeSlot>(slot));
  cursor_node[slot] = 0;
  cursor_pos[slot] = 0;
  return static_cast<TreeSlot>(slot);
}

int index_close(TreeSlot slot) {
  if (slot < 0 || slot >= kMaxTrees) return -1;
  const auto s = static_cast<std::size_t>(slot);
  if (index_handles[s] == 0) return -1;
  index_headers[s].in_use = 0;
  write_header(slot);
  host_close(index_handles[s]);
  index_handles[s] = 0;
  return 0;
}

}  // namespace logbook
