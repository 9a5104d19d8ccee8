// The table of open index files: opening with the in_use guard, closing.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "index/index.h"
#include "index/leaf_map.h"
#include "index/node.h"
#include "storage/block_cache.h"

#include "platform/fatal.h"

namespace logbook {

std::array<Tree, kMaxTrees> index_slots{};
std::array<std::uint8_t, kNodeBufSize> node_buf{};

namespace {

bool node_number_ok(NodeNo n, NodeNo next_node) {
  return n >= 0 && n < next_node;
}

// Writes the header of t at offset 0; false unless all of it is written.
bool write_header(const Tree& t) {
  std::array<std::uint8_t, kIndexHeaderSize> image{};
  encode_index_header(t.header, image.data());
  return host_write(t.handle, 0, image.data(), image.size()) == kIndexHeaderSize;
}

TreeSlot refuse(Tree& t, FileState state, FileState* why) {
  host_close(t.handle);
  t.handle = kFreeSlot;
  if (why != nullptr) *why = state;
  return kNoSlot;
}

// The lowest free slot, or kMaxTrees when every slot is taken.
TreeSlot lowest_free_slot() {
  TreeSlot slot = 0;
  while (slot < kMaxTrees && index_slots[static_cast<std::size_t>(slot)].handle != kFreeSlot) {
    ++slot;
  }
  return slot;
}

// Takes handle h of the file name into t and reads its header; false when the file is
// shorter than its header. A header that cannot be read is the fatal DISK_ERROR
// report, or for a read-only slot a refusal (false).
bool take_slot(Tree& t, Handle h, const char* name, bool read_only) {
  t.handle = h;
  const std::size_t length = std::min(std::strlen(name), t.name.size() - 1);
  std::memcpy(t.name.data(), name, length);
  t.name[length] = '\0';
  if (host_file_size(h) < kIndexHeaderSize) return false;
  std::array<std::uint8_t, kIndexHeaderSize> image{};
  if (host_read(h, 0, image.data(), image.size()) != kIndexHeaderSize) {
    if (read_only) return false;
    report_fatal(DISK_ERROR, name);
  }
  t.header = decode_index_header(image.data());
  t.written = false;
  t.node_writes = 0;
  t.cursor_node = 0;
  t.cursor_pos = 0;
  leaf_map_clear(t);
  t.last_search.held = false;
  t.insert_hints = {};
  // Blocks held for this record are of an earlier file, or read before the lock.
  block_cache_drop(t);
  return true;
}

// Frees the slot of t: the cached header written back with in_use 0 first when
// clear_in_use is set and t is not read-only. False when that write fell short.
bool free_tree(Tree& t, bool clear_in_use) {
  leaf_map_clear(t);
  t.last_search.held = false;
  bool written = true;
  if (clear_in_use && !t.readonly) {
    t.header.in_use = 0;
    written = write_header(t);
  }
  host_close(t.handle);
  t.handle = kFreeSlot;
  return written;
}

}  // namespace

Tree* open_tree(TreeSlot slot) {
  if (slot < 0 || slot >= kMaxTrees) return nullptr;
  Tree& t = index_slots[static_cast<std::size_t>(slot)];
  return t.handle != kFreeSlot ? &t : nullptr;
}

bool header_shape_sound(const IndexHeader& h) {
  return h.key_len >= 1 && h.key_len <= kMaxKeyLength && h.max_keys == max_keys_for(h.key_len) &&
         h.next_node >= 1;
}

bool header_is_sound(const IndexHeader& h) {
  if (!header_shape_sound(h)) return false;
  return node_number_ok(h.root, h.next_node) && node_number_ok(h.free_nodes, h.next_node) &&
         node_number_ok(h.first_leaf, h.next_node) && node_number_ok(h.last_leaf, h.next_node);
}

TreeSlot index_open(const char* name, FileState* why) {
  if (why != nullptr) *why = FileState::Unknown;
  const TreeSlot slot = lowest_free_slot();
  if (slot == kMaxTrees) return kNoSlot;
  Tree& t = index_slots[static_cast<std::size_t>(slot)];

  const Handle h = host_open(name);
  if (h == kNoHandle) {
    if (why != nullptr && errno == ENOENT) *why = FileState::MissingIndex;
    if (why != nullptr && host_not_regular(errno)) *why = FileState::NotRegular;
    return kNoSlot;
  }
  t.handle = h;
  // The lock makes the test and set of in_use below one step across processes.
  if (host_lock(h) != 0) {
    return refuse(t, errno == EAGAIN ? FileState::OpenElsewhere : FileState::LocksRefused, why);
  }
  if (!take_slot(t, h, name, false)) return refuse(t, FileState::Damaged, why);
  if (t.header.in_use != 0) return refuse(t, FileState::LeftOpen, why);
  if (!header_is_sound(t.header)) return refuse(t, FileState::Damaged, why);

  t.opened = t.header;
  t.readonly = false;
  t.header.in_use = 1;
  if (!write_header(t)) report_fatal(DISK_ERROR, name);
  return slot;
}

TreeSlot index_open_shared(const char* name, FileState* why) {
  if (why != nullptr) *why = FileState::Unknown;
  const TreeSlot slot = lowest_free_slot();
  if (slot == kMaxTrees) return kNoSlot;
  Tree& t = index_slots[static_cast<std::size_t>(slot)];

  const Handle h = host_open_readonly(name);
  if (h == kNoHandle) {
    if (why != nullptr && errno == ENOENT) *why = FileState::MissingIndex;
    if (why != nullptr && host_not_regular(errno)) *why = FileState::NotRegular;
    return kNoSlot;
  }
  t.handle = h;
  // Under the shared lock no writer holds the file, so in_use set means a program
  // ended with it open.
  if (host_lock_shared(h) != 0) {
    return refuse(t, errno == EAGAIN ? FileState::OpenElsewhere : FileState::LocksRefused, why);
  }
  if (!take_slot(t, h, name, false)) return refuse(t, FileState::Damaged, why);
  if (t.header.in_use != 0) return refuse(t, FileState::LeftOpen, why);
  if (!header_is_sound(t.header)) return refuse(t, FileState::Damaged, why);
  t.opened = t.header;
  t.readonly = true;
  return slot;
}

TreeSlot index_open_readonly(const char* name) {
  const TreeSlot slot = lowest_free_slot();
  if (slot == kMaxTrees) return kNoSlot;
  Tree& t = index_slots[static_cast<std::size_t>(slot)];
  const Handle h = host_open_readonly(name);
  if (h == kNoHandle) return kNoSlot;
  if (!take_slot(t, h, name, true)) return refuse(t, FileState::Damaged, nullptr);
  t.opened = t.header;
  t.readonly = true;
  return slot;
}

int index_close(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return -1;
  if (t->readonly) {
    block_cache_drop(*t);
  } else {
    node_write_back(*t);
    t->header.in_use = 0;
    if (!write_header(*t)) report_fatal(DISK_ERROR, t->name.data());
  }
  static_cast<void>(free_tree(*t, false));
  return 0;
}

int index_flush(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return -1;
  if (t->readonly) return 0;
  // As at close, the nodes first: the header must never name a node the file lacks.
  if (!node_write_back_until_failure(*t)) return -1;
  return write_header(*t) ? 0 : -1;
}

namespace {

// The writer reread hands the block cache: a changed node it still holds would be lost
// once the file is read again, so the tree in memory no longer agrees with any file.
bool refuse_unwritten(const BlockOwner& owner, NodeNo, const std::uint8_t*) {
  tree_corrupt(static_cast<const Tree&>(owner));
}

}  // namespace

int index_reread(TreeSlot slot) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return -1;
  static_cast<void>(block_cache_flush(*t, refuse_unwritten));
  const std::array<char, 64> name = t->name;
  const bool written = t->written;
  const std::uint64_t node_writes = t->node_writes;
  if (!take_slot(*t, t->handle, name.data(), false)) return -1;
  t->written = written;
  t->node_writes = node_writes;
  return header_is_sound(t->header) ? 0 : -1;
}

bool index_changed(TreeSlot slot) {
  const Tree* t = open_tree(slot);
  if (t == nullptr) return false;
  IndexHeader now = t->header;
  now.in_use = t->opened.in_use;
  std::array<std::uint8_t, kIndexHeaderSize> a{};
  std::array<std::uint8_t, kIndexHeaderSize> b{};
  encode_index_header(now, a.data());
  encode_index_header(t->opened, b.data());
  return t->written || a != b;
}

const Tree* index_open_on(Handle h) {
  for (const Tree& t : index_slots) {
    if (t.handle != kFreeSlot && host_same_file(t.handle, h)) return &t;
  }
  return nullptr;
}

int index_release(TreeSlot slot, bool clear_in_use) {
  Tree* t = open_tree(slot);
  if (t == nullptr) return -1;
  bool written = true;
  // A node that cannot reach the file keeps in_use: the file needs repair.
  if (clear_in_use && !t->readonly && !node_write_back_quietly(*t)) {
    clear_in_use = false;
    written = false;
  }
  block_cache_drop(*t);
  return free_tree(*t, clear_in_use) && written ? 0 : -1;
}

}  // namespace logbook
