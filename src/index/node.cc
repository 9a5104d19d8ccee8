// Node storage: node numbers checked on the way, images held in the block cache, one
// positioned transfer per node that is not held, and the parent links of children that
// move between nodes.
#include <cstring>
#include <limits>

#include "index/node.h"
#include "storage/block_cache.h"

#include "platform/fatal.h"
#include "platform/scratch.h"

namespace logbook {
namespace {

// Ends the process with INDEX_CORRUPT when n is not a node number of t (1 ..
// next_node - 1). A node beyond the format's last block has the offset every transfer
// refuses.
void check_node_number(const Tree& t, NodeNo n) {
  if (n < 1 || n >= t.header.next_node) tree_corrupt(t);
}

long visits = 0;

// A tree's nodes are the blocks of the block cache's owner the tree is built on.
static_assert(kBlockSize == kCacheBlockSize);

// The writers below are given only owners that are trees: node storage stores nodes
// for no other owner.
const Tree& tree_of(const BlockOwner& owner) {
  return static_cast<const Tree&>(owner);
}

// Writes image as node n of the tree owner in one transfer; false when the host
// refuses.
bool write_quietly(const BlockOwner& owner, NodeNo n, const std::uint8_t* image) {
  return host_write(tree_of(owner).handle, block_offset(n), image, kBlockSize) == kBlockSize;
}

// The same, a refusal ending the process with DISK_ERROR naming that tree's file.
bool write_to_file(const BlockOwner& owner, NodeNo n, const std::uint8_t* image) {
  if (!write_quietly(owner, n, image)) report_fatal(DISK_ERROR, tree_of(owner).name.data());
  return true;
}

// Set by write_until_failure once a write of the flush under way has failed.
bool flush_failed = false;

// write_quietly until one write fails, and nothing after it: a flush then stops where
// a flush whose failure ended the process would have stopped.
bool write_until_failure(const BlockOwner& owner, NodeNo n, const std::uint8_t* image) {
  if (!flush_failed && !write_quietly(owner, n, image)) flush_failed = true;
  return !flush_failed;
}

// How load_node ended: the node copied, the transfer refused or short, or the file's
// image with a key_count outside 0 .. max_keys.
enum class Load { Done, Unread, Impossible };

// Copies node n of t (a node number already checked) into buffer, from the block
// cache or else from the file, holding an image read from the file when it is sound.
Load load_node(Tree& t, NodeNo n, std::uint8_t* buffer) {
  if (const std::uint8_t* held = block_cache_find(t, n)) {
    std::memcpy(buffer, held, kBlockSize);
    return Load::Done;
  }
  if (host_read(t.handle, block_offset(n), buffer, kBlockSize) != kBlockSize) return Load::Unread;
  const int count = node_key_count(buffer);
  if (count < 0 || count > tree_max_keys(t)) return Load::Impossible;
  static_cast<void>(block_cache_store(t, n, buffer, false, write_to_file));
  return Load::Done;
}

}  // namespace

void tree_corrupt(const Tree& t) {
  report_fatal(INDEX_CORRUPT, t.name.data());
}

int find_slot(const Tree& t, const std::uint8_t* img, NodeNo child) {
  const int count = node_key_count(img);
  for (int s = 0; s <= count; ++s) {
    if (node_slot(t, img, s) == child) return s;
  }
  return -1;
}

long node_visits() {
  return visits;
}

void node_read(Tree& t, NodeNo n, std::uint8_t* buffer) {
  ++visits;
  check_node_number(t, n);
  const Load load = load_node(t, n, buffer);
  if (load == Load::Unread) report_fatal(DISK_ERROR, t.name.data());
  if (load == Load::Impossible) tree_corrupt(t);
}

bool node_read_quietly(Tree& t, NodeNo n, std::uint8_t* buffer) {
  ++visits;
  return n >= 1 && n < t.header.next_node && load_node(t, n, buffer) == Load::Done;
}

const std::uint8_t* node_view(Tree& t, NodeNo n, std::uint8_t* buffer) {
  check_node_number(t, n);
  if (const std::uint8_t* held = block_cache_find(t, n)) {
    ++visits;
    return held;
  }
  node_read(t, n, buffer);
  return buffer;
}

void node_write(Tree& t, NodeNo n, const std::uint8_t* buffer) {
  check_node_number(t, n);
  t.written = true;
  ++t.node_writes;
  if (!block_cache_store(t, n, buffer, true, write_to_file)) {
    static_cast<void>(write_to_file(t, n, buffer));
  }
}

std::uint8_t* node_change(Tree& t, NodeNo n) {
  check_node_number(t, n);
  std::uint8_t* held = block_cache_change(t, n, write_to_file);
  if (held != nullptr) {
    t.written = true;
    ++t.node_writes;
  }
  return held;
}

bool node_is_held(Tree& t, NodeNo n) {
  check_node_number(t, n);
  return block_cache_find(t, n) != nullptr;
}

void node_write_back(Tree& t) {
  static_cast<void>(block_cache_flush(t, write_to_file));
}

bool node_write_back_quietly(Tree& t) {
  return block_cache_flush(t, write_quietly);
}

bool node_write_back_until_failure(Tree& t) {
  flush_failed = false;
  static_cast<void>(block_cache_flush(t, write_until_failure));
  return !flush_failed;
}

NodeNo node_alloc(Tree& t) {
  IndexHeader& h = t.header;
  if (h.free_nodes != 0) {
    ScratchBlock block(kBlockSize);
    const NodeNo n = h.free_nodes;
    node_read(t, n, block.data());
    const NodeNo next = node_parent(block.data());
    if (next < 0 || next >= h.next_node || next == n) tree_corrupt(t);
    h.free_nodes = next;
    return n;
  }
  // Past this the file could not be addressed at all.
  if (h.next_node == std::numeric_limits<NodeNo>::max()) report_fatal(DISK_ERROR, t.name.data());
  return h.next_node++;
}

void node_release(Tree& t, NodeNo n, std::uint8_t* img) {
  set_node_parent(img, t.header.free_nodes);
  t.header.free_nodes = n;
}

int find_child_entry(Tree& t, NodeNo child, const std::uint8_t* parent) {
  const int slot = find_slot(t, parent, child);
  if (slot < 0 || slot >= node_key_count(parent)) tree_corrupt(t);
  return slot + 1;
}

void set_children_parent(Tree& t, const std::uint8_t* slots, int count, NodeNo parent) {
  ScratchBlock child(kBlockSize);
  const int e = tree_entry_size(t);
  for (int i = 0; i < count; ++i) {
    const NodeNo n = get_i32(slots + i * e);
    node_read(t, n, child.data());
    set_node_parent(child.data(), parent);
    node_write(t, n, child.data());
  }
}

}  // namespace logbook
