// The table of open index files: opening with the in_use guard, closing.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "index/index.h"
#include "index/node.h"
#include "storage/block_cache.h"

#include "console/console.h"

namespace logbook {

std::array<Handle, kMaxTrees> index_handles{};
std::array<IndexHeader, kMaxTrees> index_headers{};
std::array<IndexHeader, kMaxTrees> index_opened{};
std::array<bool, kMaxTrees> index_written{};
std::array<bool, kMaxTrees> index_readonly{};
std::array<std::array<char, 64>, kMaxTrees> index_names{};
std::array<NodeNo, kMaxTrees> cursor_node{};
std::array<std::int16_t, kMaxTrees> cursor_pos{};
TreeSlot current_tree = 0;
std::array<std::uint8_t, kNodeBufSize> node_buf{};

namespace {

bool node_number_ok(NodeNo n, NodeNo next_node) {
  return n >= 0 && n < next_node;
}

// Writes the header image of slot at offset 0; false unless all of it is written.
bool write_header(std::size_t slot) {
  std::array<std::uint8_t, kIndexHeaderSize> image{};
  encode_index_header(index_headers[slot], image.data());
  return host_seek(index_handles[slot], 0) == 0 &&
         host_write(index_handles[slot], 0, image.data(), image.size()) == kIndexHeaderSize;
}

TreeSlot refuse(std::size_t slot, FileState state, FileState* why) {
  host_close(index_handles[slot]);
  index_handles[slot] = 0;
  if (why != nullptr) *why = state;
  return -1;
}

std::size_t free_slot() {
  std::size_t slot = 0;
  while (slot < kMaxTrees && index_handles[slot] != 0) ++slot;
  return slot;
}

// Takes handle h of the file name into slot and reads its header; false when the file
// is shorter than its header. A header that cannot be read is the fatal DISK_ERROR
// report, or for a read-only slot a refusal (false).
bool take_slot(std::size_t slot, Handle h, const char* name, bool read_only) {
  index_handles[slot] = h;
  std::strncpy(index_names[slot].data(), name, index_names[slot].size() - 1);
  index_names[slot].back() = '\0';
  if (host_file_size(h) < kIndexHeaderSize) return false;
  std::array<std::uint8_t, kIndexHeaderSize> image{};
  if (host_seek(h, 0) != 0 || host_read(h, 0, image.data(), image.size()) != kIndexHeaderSize) {
    if (read_only) return false;
    report_fatal(DISK_ERROR, name);
  }
  index_headers[slot] = decode_index_header(image.data());
  index_written[slot] = false;
  cursor_node[slot] = 0;
  cursor_pos[slot] = 0;
  return true;
}

bool slot_open(TreeSlot slot) {
  return slot >= 0 && slot < kMaxTrees && index_handles[static_cast<std::size_t>(slot)] != 0;
}

}  // namespace

bool header_is_sound(const IndexHeader& h) {
  if (h.key_len < 1 || h.key_len > kMaxKeyLength) return false;
  if (h.max_keys != max_keys_for(h.key_len)) return false;
  if (h.next_node < 1) return false;
  return node_number_ok(h.root, h.next_node) && node_number_ok(h.free_nodes, h.next_node) &&
         node_number_ok(h.first_leaf, h.next_node) && node_number_ok(h.last_leaf, h.next_node);
}

TreeSlot index_open(const char* name, FileState* why) {
  if (why != nullptr) *why = FileState::Unknown;
  const std::size_t slot = free_slot();
  if (slot == kMaxTrees) return -1;

  const Handle h = host_open(name);
  if (h <= 0) {
    if (why != nullptr && errno == ENOENT) *why = FileState::MissingIndex;
    return -1;
  }
  index_handles[slot] = h;
  // The lock makes the test and set of in_use below one step across processes.
  if (host_lock(h) != 0) {
    return refuse(slot, errno == EAGAIN ? FileState::OpenElsewhere : FileState::LocksRefused, why);
  }
  if (!take_slot(slot, h, name, false)) return refuse(slot, FileState::Damaged, why);
  if (index_headers[slot].in_use != 0) return refuse(slot, FileState::LeftOpen, why);
  if (!header_is_sound(index_headers[slot])) return refuse(slot, FileState::Damaged, why);

  index_opened[slot] = index_headers[slot];
  index_readonly[slot] = false;
  index_headers[slot].in_use = 1;
  if (!write_header(slot)) report_fatal(DISK_ERROR, name);
  return static_cast<TreeSlot>(slot);
}

TreeSlot index_open_readonly(const char* name) {
  const std::size_t slot = free_slot();
  if (slot == kMaxTrees) return -1;
  const Handle h = host_open_readonly(name);
  if (h <= 0) return -1;
  if (!take_slot(slot, h, name, true)) return refuse(slot, FileState::Damaged, nullptr);
  index_opened[slot] = index_headers[slot];
  index_readonly[slot] = true;
  return static_cast<TreeSlot>(slot);
}

int index_close(TreeSlot slot) {
  if (!slot_open(slot)) return -1;
  const auto s = static_cast<std::size_t>(slot);
  node_write_back(slot);
  if (!index_readonly[s]) {
    index_headers[s].in_use = 0;
    if (!write_header(s)) report_fatal(DISK_ERROR, index_names[s].data());
  }
  host_close(index_handles[s]);
  index_handles[s] = 0;
  return 0;
}

bool index_changed(TreeSlot slot) {
  if (!slot_open(slot)) return false;
  const auto s = static_cast<std::size_t>(slot);
  IndexHeader now = index_headers[s];
  now.in_use = index_opened[s].in_use;
  std::array<std::uint8_t, kIndexHeaderSize> a{};
  std::array<std::uint8_t, kIndexHeaderSize> b{};
  encode_index_header(now, a.data());
  encode_index_header(index_opened[s], b.data());
  return index_written[s] || a != b;
}

int index_release(TreeSlot slot, bool clear_in_use) {
  if (!slot_open(slot)) return -1;
  const auto s = static_cast<std::size_t>(slot);
  int rc = 0;
  if (clear_in_use && !node_write_back_quietly(slot)) {
    clear_in_use = false;
    rc = -1;
  }
  block_cache_drop(slot);
  if (clear_in_use && !index_readonly[s]) {
    index_headers[s].in_use = 0;
    if (!write_header(s)) rc = -1;
  }
  host_close(index_handles[s]);
  index_handles[s] = 0;
  return rc;
}

}  // namespace logbook
