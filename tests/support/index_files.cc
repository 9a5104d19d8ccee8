/*
 * Builds index file images in memory and turns their blocks back into text, through the engine's
 * own codec and field offsets. write_index joins the header block and one block per NodeFields, so
 * node n starts at byte n * kBlockSize, which is where block_of looks for it and node_text reads
 * it. Links, root and counts are written as given, with no check that they form a tree, so a test
 * can also build a damaged one.
 */
#include "support/index_files.h"

#include <cstdio>

#include "index/node.h"
#include "storage/codec.h"
#include "support/temp_dir.h"

namespace logbook::testing {
namespace {

// Only the padding at the end is dropped. A space inside the key is escaped, so "A B" padded to 5
// bytes reads A\x20B, and an all-blank key gives an empty text.
std::string key_text(const std::uint8_t* key, int key_len) {
  int n = key_len;
  while (n > 0 && key[n - 1] == ' ') --n;
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t c = key[i];
    if (c > 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

// Text longer than key_len is cut to it: "ABCDE" at length 3 gives "ABC".
std::string pad_key(const std::string& text, int key_len) {
  std::string key = text;
  key.resize(static_cast<std::size_t>(key_len), ' ');
  return key;
}

IndexHeader empty_header(int key_len) {
  IndexHeader h;
  h.key_len = static_cast<std::int16_t>(key_len);
  h.max_keys = max_keys_for(key_len);
  return h;
}

// Fields that TreeShape does not name, such as in_use, keep the values empty_header gives them.
IndexHeader tree_header(int key_len, const TreeShape& shape) {
  IndexHeader h = empty_header(key_len);
  h.root = shape.root;
  h.next_node = shape.next_node;
  h.first_leaf = shape.first_leaf;
  h.last_leaf = shape.last_leaf;
  h.free_nodes = shape.free_nodes;
  return h;
}

std::vector<std::uint8_t> header_block(const IndexHeader& header) {
  std::vector<std::uint8_t> block(kBlockSize, 0);
  encode_index_header(header, block.data());
  return block;
}

std::vector<std::uint8_t> node_block(int key_len, const NodeFields& node) {
  std::vector<std::uint8_t> b(kBlockSize, 0);
  // An entry is the key followed by its int32 slot, so a 76-byte key makes entries of 80 bytes.
  const int e = key_len + 4;
  put_i16(b.data() + kNodeIsBranch, node.branch ? 1 : 0);
  put_i32(b.data() + kNodeParent, node.parent);
  put_i32(b.data() + kNodeLeft, node.left);
  put_i32(b.data() + kNodeRight, node.right);
  put_i16(b.data() + kNodeKeyCount, static_cast<std::int16_t>(node.entries.size()));
  put_i32(b.data() + kNodeSlot0, node.slot0);
  int at = kNodeEntries;
  for (const auto& [text, slot] : node.entries) {
    if (at + e > kBlockSize) break;  // counted in key_count, but beyond the block
    const std::string key = pad_key(text, key_len);
    for (int i = 0; i < key_len; ++i)
      b[static_cast<std::size_t>(at + i)] =
          static_cast<std::uint8_t>(key[static_cast<std::size_t>(i)]);
    put_i32(b.data() + at + key_len, slot);
    at += e;
  }
  return b;
}

void write_index(const std::string& path, const IndexHeader& header,
                 const std::vector<NodeFields>& nodes) {
  std::vector<std::uint8_t> file = header_block(header);
  for (const NodeFields& n : nodes) {
    const std::vector<std::uint8_t> block = node_block(header.key_len, n);
    file.insert(file.end(), block.begin(), block.end());
  }
  write_file(path, file);
}

IndexHeader header_of(const std::vector<std::uint8_t>& file) {
  // An image too short for a header gives a default IndexHeader, so the decoder does not read past
  // its end.
  if (file.size() < static_cast<std::size_t>(kIndexHeaderSize)) return IndexHeader{};
  return decode_index_header(file.data());
}

std::vector<std::uint8_t> block_of(const std::vector<std::uint8_t>& file, NodeNo n) {
  const auto start = static_cast<std::size_t>(n) * kBlockSize;
  // The whole block must be present: with 512-byte blocks, block 2 needs an image of at least 1536
  // bytes. A negative n makes start meaningless, but it is turned away here before start is used.
  if (n < 0 || file.size() < start + kBlockSize) return {};
  return {file.begin() + static_cast<std::ptrdiff_t>(start),
          file.begin() + static_cast<std::ptrdiff_t>(start + kBlockSize)};
}

std::string node_text(const std::vector<std::uint8_t>& file, NodeNo n, int key_len) {
  const std::vector<std::uint8_t> b = block_of(file, n);
  if (b.empty()) return "missing";
  const int e = key_len + 4;
  const int count = get_i16(b.data() + kNodeKeyCount);
  const int max = kEntryArea / e;
  std::string out = get_i16(b.data() + kNodeIsBranch) != 0 ? "B" : "L";
  out += " p" + std::to_string(get_i32(b.data() + kNodeParent));
  out += " l" + std::to_string(get_i32(b.data() + kNodeLeft));
  out += " r" + std::to_string(get_i32(b.data() + kNodeRight));
  out += " [" + std::to_string(get_i32(b.data() + kNodeSlot0)) + "]";
  // A count the entry area cannot hold ends the text here, after the links, because the loops
  // below trust count and would read beyond the block.
  if (count < 0 || count > max) return out + " count " + std::to_string(count);
  for (int k = 1; k <= count; ++k) {
    const int at = kNodeEntries + (k - 1) * e;
    out += " " + key_text(b.data() + at, key_len) + ":" +
           std::to_string(get_i32(b.data() + at + key_len));
  }
  // The tail begins right after the last counted entry, or at kNodeEntries itself when count is 0,
  // so bytes left behind by a removed entry show up in a comparison.
  for (std::size_t i = static_cast<std::size_t>(kNodeEntries + count * e); i < b.size(); ++i) {
    if (b[i] != 0) return out + " +tail";
  }
  return out;
}

std::string header_text(const IndexHeader& h) {
  return "root " + std::to_string(h.root) + " free " + std::to_string(h.free_nodes) + " next " +
         std::to_string(h.next_node) + " use " + std::to_string(h.in_use) + " first " +
         std::to_string(h.first_leaf) + " last " + std::to_string(h.last_leaf);
}

}  // namespace logbook::testing
