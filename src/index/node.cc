// Node storage: one positioned transfer per node, node numbers checked on the way.
#include <cstring>
#include <limits>

#include "index/node.h"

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

std::int64_t node_seek(NodeNo n) {
  if (n < 1 || n >= tree_header().next_node) tree_corrupt();
  // The offset is a 32-bit quantity of the file format; beyond it the host refuses.
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(n - 1) *
                                                    static_cast<std::uint32_t>(kBlockSize) +
                                                static_cast<std::uint32_t>(kBlockSize));
  if (host_seek(tree_handle(), offset) != 0) report_fatal(DISK_ERROR, tree_name());
  return offset;
}

void node_read(NodeNo n, std::uint8_t* buffer) {
  const std::int64_t offset = node_seek(n);
  if (host_read(tree_handle(), offset, buffer, kBlockSize) != kBlockSize) {
    report_fatal(DISK_ERROR, tree_name());
  }
  const int count = node_key_count(buffer);
  if (count < 0 || count > tree_max_keys()) tree_corrupt();
}

void node_write(NodeNo n, const std::uint8_t* buffer) {
  const std::int64_t offset = node_seek(n);
  index_written[static_cast<std::size_t>(current_tree)] = true;
  if (host_write(tree_handle(), offset, buffer, kBlockSize) != kBlockSize) {
    report_fatal(DISK_ERROR, tree_name());
  }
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
