// Node storage: one positioned transfer per node, node numbers checked on the way, and
// the parent links of children that move between nodes.
#include <cstring>
#include <limits>

#include "index/node.h"

#include "platform/fatal.h"
#include "platform/scratch.h"

namespace logbook {
namespace {

// The byte offset of node n of t; a node number outside 1 .. next_node - 1 ends the
// process with INDEX_CORRUPT. A node beyond the format's last block gets the offset
// every transfer refuses.
std::int64_t node_offset(const Tree& t, NodeNo n) {
  if (n < 1 || n >= t.header.next_node) tree_corrupt(t);
  return block_offset(n);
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

void node_read(Tree& t, NodeNo n, std::uint8_t* buffer) {
  const std::int64_t offset = node_offset(t, n);
  if (host_read(t.handle, offset, buffer, kBlockSize) != kBlockSize) {
    report_fatal(DISK_ERROR, t.name.data());
  }
  const int count = node_key_count(buffer);
  if (count < 0 || count > tree_max_keys(t)) tree_corrupt(t);
}

void node_write(Tree& t, NodeNo n, const std::uint8_t* buffer) {
  const std::int64_t offset = node_offset(t, n);
  t.written = true;
  if (host_write(t.handle, offset, buffer, kBlockSize) != kBlockSize) {
    report_fatal(DISK_ERROR, t.name.data());
  }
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

int find_child_entry(Tree& t, NodeNo child, NodeNo parent, std::uint8_t* buffer) {
  node_read(t, parent, buffer);
  const int count = node_key_count(buffer);
  for (int j = 1; j <= count; ++j) {
    if (node_slot(t, buffer, j - 1) == child) return j;
  }
  tree_corrupt(t);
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
