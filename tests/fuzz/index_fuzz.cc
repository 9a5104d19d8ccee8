// Fuzz target: the bytes of an index file, opened and then searched, browsed, inserted
// into and removed from by the input's operations.
//
// Whatever the file holds, the engine must refuse it, or act on it within its node
// images, or end with its fatal report. When the opened tree is sound (index_check
// finds nothing), more is promised: no operation reports a fatal error, the tree stays
// sound after every insertion and removal, its entries are those of a model kept
// beside it, and it opens again after closing.
#include <algorithm>
#include <set>
#include <utility>

#include "fuzz/harness.h"
#include "index/index.h"

namespace logbook::fuzz {
namespace {

using Entry = std::pair<std::string, RecNo>;

constexpr int kMaxWalk = 100000;

// Every (key, RecNo) of the tree in key order, by a walk from the first key.
std::vector<Entry> walk(TreeSlot slot, int key_len) {
  std::vector<Entry> entries;
  std::string key(static_cast<std::size_t>(key_len), '\0');
  for (RecNo rec = index_first(slot); rec != 0; rec = index_next(slot)) {
    index_current_key(slot, key.data());
    entries.emplace_back(key, rec);
    if (entries.size() > kMaxWalk) fuzz_fail("the walk does not end");
  }
  return entries;
}

std::string text(const std::vector<Entry>& entries) {
  std::string t;
  for (const Entry& e : entries) t += " " + e.first + ":" + std::to_string(e.second);
  return t;
}

// The two lists of entries, for a report.
std::string difference(const std::vector<Entry>& walked, const std::vector<Entry>& expected) {
  return "walked" + text(walked) + "; model" + text(expected);
}

void check_sound(TreeSlot slot, const char* after) {
  const std::vector<std::string> problems = index_check(slot);
  if (!problems.empty()) fuzz_fail(std::string("after ") + after + ": " + problems.front());
}

// sound tells the caller whether the opened tree was sound.
void run(const Input& input, const std::string& path, bool& sound) {
  const TreeSlot slot = index_open(path.c_str());
  if (slot < 0) return;
  const int key_len = index_slots[static_cast<std::size_t>(slot)].header.key_len;
  sound = index_check(slot).empty();
  std::multiset<Entry> model;
  if (sound) {
    for (const Entry& e : walk(slot, key_len)) model.insert(e);
  }
  std::string dest(static_cast<std::size_t>(key_len), '\0');
  for (const Operation& op : input.operations) {
    const std::string key = numbered_key(op.value, key_len);
    const RecNo rec = 1 + op.value % 64;
    switch (op.code % 10) {
      case 0:
        static_cast<void>(index_find(slot, key.c_str()));
        break;
      case 1:
        static_cast<void>(index_first(slot));
        break;
      case 2:
        static_cast<void>(index_last(slot));
        break;
      case 3:
        static_cast<void>(index_next(slot));
        break;
      case 4:
        static_cast<void>(index_prev(slot));
        break;
      case 5:
        static_cast<void>(index_current(slot));
        index_current_key(slot, dest.data());
        break;
      case 6:
      case 7: {
        const int unique = op.code & 0x10 ? 1 : 0;
        const int rc = index_insert(slot, key.c_str(), rec, unique);
        if (!sound) break;
        const bool taken =
            std::any_of(model.begin(), model.end(), [&](const Entry& e) { return e.first == key; });
        if (rc != (unique && taken ? -1 : 0))
          fuzz_fail("index_insert answered " + std::to_string(rc));
        if (rc == 0) model.insert({key, rec});
        check_sound(slot, "index_insert");
        break;
      }
      default: {
        if (index_remove(slot, key.c_str(), rec) != 0) fuzz_fail("index_remove refused");
        if (!sound) break;
        const auto found = model.find({key, rec});
        if (found != model.end()) model.erase(found);
        check_sound(slot, "index_remove");
        break;
      }
    }
  }
  if (sound) {
    std::vector<Entry> walked = walk(slot, key_len);
    std::sort(walked.begin(), walked.end());
    const std::vector<Entry> expected(model.begin(), model.end());
    if (walked != expected)
      fuzz_fail("the entries differ from the model: " + difference(walked, expected));
  }
  if (index_close(slot) != 0) fuzz_fail("index_close refused an open slot");
  if (!sound) return;
  const TreeSlot again = index_open(path.c_str());
  if (again < 0) fuzz_fail("a sound index does not open again");
  check_sound(again, "reopening");
  static_cast<void>(index_close(again));
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook::fuzz;
  const Input input = split_input(data, size);
  const std::string path = fresh_folder() + "FUZZ.x01";
  write_bytes(path, input.image);
  bool sound = false;
  if (!survives([&] { run(input, path, sound); }) && sound) {
    fuzz_fail("a fatal report on a sound tree:" + engine_output());
  }
  return 0;
}
