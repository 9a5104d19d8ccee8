// Index files for tests, built and read field by field: a header block and node
// blocks laid out as the engine stores them, and a readable one-line text of a node
// so that tests compare whole nodes (links, slot0, entries and the zero tail) at once.
//
// Node text: "L" (leaf) or "B" (branch), then "p<parent> l<left> r<right> [<slot0>]"
// and one "<key>:<slot>" per entry, e.g. "L p3 l0 r2 [0] E:1 H:2". Keys are shown
// without trailing spaces, other bytes outside 0x21..0x7E as \xNN. A node whose
// bytes after its last entry are not all zero ends in " +tail".
#ifndef LOGBOOK_TESTS_SUPPORT_INDEX_FILES_H_
#define LOGBOOK_TESTS_SUPPORT_INDEX_FILES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/format.h"

namespace logbook::testing {

struct NodeFields {
  bool branch = false;
  NodeNo parent = 0;
  NodeNo left = 0;
  NodeNo right = 0;
  std::int32_t slot0 = 0;
  std::vector<std::pair<std::string, std::int32_t>> entries;  // key text, slot
};

// A key of key_len bytes: text followed by spaces.
std::string pad_key(const std::string& text, int key_len);

// The header of a new, empty index of key_len.
IndexHeader empty_header(int key_len);
// Where the nodes of a tree built by hand sit: the fields of an index header that name
// nodes, each as a new, empty index has it unless given.
struct TreeShape {
  NodeNo root = 0;
  NodeNo next_node = 1;
  NodeNo first_leaf = 0;
  NodeNo last_leaf = 0;
  NodeNo free_nodes = 0;
};
// The header of an index of key_len whose nodes sit as shape says, e.g. two leaves under
// a root: tree_header(76, {.root = 3, .next_node = 4, .first_leaf = 1, .last_leaf = 2}).
IndexHeader tree_header(int key_len, const TreeShape& shape);
// Block 0: the header image followed by zeros.
std::vector<std::uint8_t> header_block(const IndexHeader& header);
// One node block; keys are padded to key_len. Entries beyond the block are counted in
// key_count but not written, which makes a damaged node.
std::vector<std::uint8_t> node_block(int key_len, const NodeFields& node);
// Writes the header block and then nodes[i] as node i + 1.
void write_index(const std::string& path, const IndexHeader& header,
                 const std::vector<NodeFields>& nodes);

// The header stored in block 0 of a file image.
IndexHeader header_of(const std::vector<std::uint8_t>& file);
// The 512 bytes of block n of a file image (empty when the file is shorter).
std::vector<std::uint8_t> block_of(const std::vector<std::uint8_t>& file, NodeNo n);
// The node text of block n of a file image, or "missing".
std::string node_text(const std::vector<std::uint8_t>& file, NodeNo n, int key_len);

// "root 3 free 0 next 4 use 0 first 1 last 2"
std::string header_text(const IndexHeader& h);

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_INDEX_FILES_H_
