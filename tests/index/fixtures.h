// Shared set-up of the index suites: a temporary folder, index files written from
// node descriptions, every slot closed again after each test, and death tests that read the
// status line (standard output is sent to standard error inside the dying child).
#ifndef LOGBOOK_TESTS_INDEX_FIXTURES_H_
#define LOGBOOK_TESTS_INDEX_FIXTURES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/index.h"
#include "platform/host.h"
#include "support/engine_settings.h"
#include "support/fatal_output.h"
#include "support/index_files.h"
#include "support/temp_dir.h"

namespace logbook::testing {

// The tests of node storage look at the file while the index is open: nodes go
// straight to it (no node cache) unless a test sets the cache itself.
class IndexTest : public ::testing::Test {
 protected:
  IndexTest() { set_cache_limit(0); }

  // Faults are cleared before the files are closed, so that closing writes for real.
  void TearDown() override {
    host_clear_faults();
    for (int s = 0; s < kMaxTrees; ++s) {
      if (index_slots[static_cast<std::size_t>(s)].handle != 0)
        index_close(static_cast<TreeSlot>(s));
    }
  }

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::vector<std::uint8_t> bytes(const std::string& name) const { return read_file(path(name)); }

  // Writes an index file from a header and nodes 1, 2, ... and opens it.
  TreeSlot open_index(const std::string& name, const IndexHeader& header,
                      const std::vector<NodeFields>& nodes = {}) {
    write_index(path(name), header, nodes);
    return index_open(path(name).c_str());
  }

  // The node text of node n of an open or closed file, with the file's key length.
  std::string node(const std::string& name, NodeNo n) const {
    const std::vector<std::uint8_t> file = bytes(name);
    return node_text(file, n, header_of(file).key_len);
  }

  static std::string cursor(TreeSlot slot) {
    return "(" + std::to_string(index_slots[static_cast<std::size_t>(slot)].cursor_node) + "," +
           std::to_string(index_slots[static_cast<std::size_t>(slot)].cursor_pos) + ")";
  }

 private:
  EngineDefaults defaults_;
  TempDir dir_;
};

// Entries from space-separated key texts; each key's RecNo is the number of its first
// letter in the alphabet (AA 1, BB 2, ...), unless given as KEY:REC.
inline std::vector<std::pair<std::string, std::int32_t>> entries(const std::string& list) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  std::size_t i = 0;
  while (i < list.size()) {
    const std::size_t end = std::min(list.find(' ', i), list.size());
    const std::string item = list.substr(i, end - i);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      out.emplace_back(item, item[0] - 'A' + 1);
    } else {
      out.emplace_back(item.substr(0, colon), std::stoi(item.substr(colon + 1)));
    }
    i = end + 1;
  }
  return out;
}

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_INDEX_FIXTURES_H_
