// Node storage: node numbers checked on the way, images held in the block cache, one
// positioned transfer per node that is not held.
#include <cstring>
#include <limits>

#include "index/node.h"
#include "storage/block_cache.h"

#include "console/console.h"
#include "console/scratch.h"

namespace logbook {
namespace {

IndexHeader& tree_header() {
  return index_headers[static_cast<std::size_t>(current_tree)];
}
Handle tree_handle() {
  return index_handles[static_cast<std::size_t>(current_tree)];
}

const char* tree_name() {
  return index_names[static_cast<std::size_t>(current_tree)].data();
}

}  // namespace

void tree_corrupt() {
  report_fatal(INDEX_CORRUPT, tree_name());
}

int find_slot(const std::uint8_t* img, NodeNo child) {
  const int count = node_key_count(img);
  for (int s = 0; s <= count; ++s) {
    if (node_slot(img, s) == child) return s;
  }
  return -1;
}

// Index slot t is owner t of the block cache.
static_assert(kMaxTrees <= kDataOwnerBase && kBlockSize == kCacheBlockSize);

namespace {

// The byte offset of node n, a 32-bit quantity of the file format; beyond it the host
// refuses.
std::int32_t node_offset(NodeNo n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(n - 1) *
                                       static_cast<std::uint32_t>(kBlockSize) +
                                   static_cast<std::uint32_t>(kBlockSize));
}

// Writes image as node n of tree in one transfer; false when the host refuses.
bool write_quietly(int tree, NodeNo n, const std::uint8_t* image) {
  const Handle h = index_handles[static_cast<std::size_t>(tree)];
  const std::int32_t offset = node_offset(n);
  return host_seek(h, offset) == 0 && host_write(h, offset, image, kBlockSize) == kBlockSize;
}

// The same, a refusal ending the process with DISK_ERROR naming that tree's file.
bool write_to_file(int tree, NodeNo n, const std::uint8_t* image) {
  if (!write_quietly(tree, n, image)) {
    report_fatal(DISK_ERROR, index_names[static_cast<std::size_t>(tree)].data());
  }
  return true;
}

}  // namespace

std::int64_t node_seek(NodeNo n) {
  if (n < 1 || n >= tree_header().next_node) tree_corrupt();
  const std::int32_t offset = node_offset(n);
  if (host_seek(tree_handle(), offset) != 0) report_fatal(DISK_ERROR, tree_name());
  return offset;
}

void node_read(NodeNo n, std::uint8_t* buffer) {
  if (n < 1 || n >= tree_header().next_node) tree_corrupt();
  if (const std::uint8_t* held = block_cache_find(current_tree, n)) {
    std::memcpy(buffer, held, kBlockSize);
    return;
  }
  const std::int64_t offset = node_seek(n);
  if (host_read(tree_handle(), offset, buffer, kBlockSize) != kBlockSize) {
    report_fatal(DISK_ERROR, tree_name());
  }
  const int count = node_key_count(buffer);
  if (count < 0 || count > tree_max_keys()) tree_corrupt();
  static_cast<void>(block_cache_store(current_tree, n, buffer, false, write_to_file));
}

void node_write(NodeNo n, const std::uint8_t* buffer) {
  if (n < 1 || n >= tree_header().next_node) tree_corrupt();
  index_written[static_cast<std::size_t>(current_tree)] = true;
  if (!block_cache_store(current_tree, n, buffer, true, write_to_file)) {
    static_cast<void>(write_to_file(current_tree, n, buffer));
  }
}

void node_write_back(TreeSlot tree) {
  static_cast<void>(block_cache_flush(tree, write_to_file));
}

bool node_write_back_quietly(TreeSlot tree) {
  return block_cache_flush(tree, write_quietly);
}

NodeNo node_alloc() {
  IndexHeader& h = tree_header();
  if (h.free_nodes != 0) {
    ScratchBlock block(kBlockSize);
    const NodeNo n = h.free_nodes;
    node_read(n, block.data());
    const NodeNo next = node_parent(block.data());
    if (next < 0 || next >= h.next_node || next == n) tree_corrupt();
    h.free_nodes = next;
    return n;
  }
  // Past this the file could not be addressed at all.
  if (h.next_node == std::numeric_limits<NodeNo>::max()) report_fatal(DISK_ERROR, tree_name());
  return h.next_node++;
}

void node_release(NodeNo n, std::uint8_t* img) {
  IndexHeader& h = tree_header();
  set_node_parent(img, h.free_nodes);
  h.free_nodes = n;
}

}  // namespace logbook
