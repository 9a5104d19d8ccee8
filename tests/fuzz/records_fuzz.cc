// Fuzz target: a sequence of record operations, decoded from the input, against a real
// database of LOGBOOK, PREFIX and PFX_TRANS files created empty, beside a model of what
// each file holds and which record is current.
//
// Every result must be the model's: success or the right code in errno, and every
// record read must be one the model holds. After every operation, until a fault is
// armed, index_check finds nothing wrong with any open index, and at the end a walk of
// every key yields exactly the model's records. An operation may arm a host fault;
// until one is armed no fatal report may occur; after one, one may end the input.
#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>

#include "fuzz/harness.h"
#include "index/index.h"
#include "platform/host.h"
#include "records/database.h"
#include "records/operations.h"
#include "storage/create.h"
#include "storage/naming.h"
#include "support/engine_settings.h"

namespace logbook::fuzz {
namespace {

using Record = std::vector<char>;

constexpr FileNo kFiles[] = {0, 1, 2, 3, 21};  // three used, one never opened, one outside
constexpr int kUsedFiles = 3;
constexpr std::size_t kRecordRoom = 128;  // more than any record of the schema

struct Model {
  std::array<std::map<std::string, Record>, kUsedFiles> records;
  std::array<std::optional<std::string>, kUsedFiles> current;
};

Record blank(FileNo f) {
  Record r(static_cast<std::size_t>(record_size(f)));
  record_clear(f, r.data());
  return r;
}

// A record of file f named by v; small value ranges make keys repeat.
Record make_record(FileNo f, std::uint16_t v) {
  Record r = blank(f);
  if (f == 0) {
    put_field(r.data(), 0, 1, "26010" + std::to_string(v % 5));
    put_field(r.data(), 0, 2, "10:0" + std::to_string((v / 5) % 5) + ":00");
    put_field(r.data(), 0, 4, "K" + std::to_string((v / 25) % 5) + "AB");
    put_field(r.data(), 0, 10, "v" + std::to_string(v));
    put_field(r.data(), 0, 13, "K" + std::to_string((v / 25) % 5));
    put_field(r.data(), 0, 19, std::to_string(v % 3));
  } else if (f == 1) {
    put_field(r.data(), 1, 12, "P" + std::to_string(v % 6));
    put_field(r.data(), 1, 15, "country " + std::to_string(v));
  } else {
    put_field(r.data(), 2, 11, "W" + std::to_string(v % 6));
    const int pfx = (v / 6) % 7;
    put_field(r.data(), 2, 12, pfx == 6 ? "" : "P" + std::to_string(pfx));
  }
  return r;
}

void expect(bool holds, const std::string& what) {
  if (!holds) fuzz_fail(what);
}

// The code a call must leave: 0 for success, else the errno of its -1.
void expect_result(int rc, int code, const char* op) {
  if (code == 0) {
    expect(rc == 0, std::string(op) + " failed with errno " + std::to_string(errno));
  } else {
    expect(rc == -1 && errno == code, std::string(op) + " gave " + std::to_string(rc) + " errno " +
                                          std::to_string(errno) + ", expected " +
                                          std::to_string(code));
  }
}

class Session {
 public:
  explicit Session(const std::string& folder) : folder_(folder) {}

  void step(const Operation& op) {
    const FileNo f = kFiles[(op.code >> 4) % 5];
    const bool open = file_is_open(f);
    const int keys = f < kUsedFiles || f == 3 ? key_count(f) : kMaxKeys;
    const auto k = static_cast<KeyNo>(1 + (op.value >> 8) % (keys + 1));
    const Record r = f < kUsedFiles ? make_record(f, op.value) : Record(kRecordRoom, ' ');
    Record buffer = f < kUsedFiles ? blank(f) : Record(kRecordRoom, ' ');
    const int closed = open ? 0 : EBADF;
    const int keyed = closed != 0 ? closed : (k > keys ? EINVAL : 0);
    switch (op.code % 16) {
      case 0:
      case 1: {
        const int code = closed != 0 ? closed : add_code(f, r);
        expect_result(record_add(f, r.data()), code, "add");
        if (code == 0) put(f, r);
        break;
      }
      case 2:
        if (!file_is_open(1)) {
          const FileNo list[] = {1, -1};
          expect(open_database(folder_.c_str(), list) == 0, "opening PREFIX");
        }
        break;
      case 3:
        find(f, k, r, buffer, keyed);
        break;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
        browse(f, k, op.code % 16, buffer, keyed);
        break;
      case 9:
      case 10:
        update(f, r, closed);
        break;
      case 11:
        remove(f, closed);
        break;
      case 12: {
        const int rc = record_scan_next(f, buffer.data());
        if (closed != 0) {
          expect_result(rc, closed, "scan");
        } else if (rc == 0) {
          read_ok(f, buffer, "scan");
        } else {
          expect_result(rc, AT_END, "scan");
          // At its end the scan leaves a RecNo at or past record_limit current, which
          // a later add may fill; starting over keeps the current record one the
          // model can name.
          expect_result(record_scan_reset(f), 0, "scan reset");
          model_.current[static_cast<std::size_t>(f)].reset();
        }
        break;
      }
      case 13:
        expect_result(record_scan_reset(f), closed, "scan reset");
        if (closed == 0) model_.current[static_cast<std::size_t>(f)].reset();
        break;
      case 14: {
        const std::string key = keyed == 0 ? key_value(r.data(), f, k) : std::string(80, ' ');
        const int code = keyed != 0 ? keyed : (holds_key(f, k, key) ? 0 : NOT_FOUND);
        expect_result(record_exists(f, k, key.c_str()), code, "exists");
        break;
      }
      default:
        host_fail_nth(static_cast<HostCall>(op.value % static_cast<int>(HostCall::Count)),
                      1 + (op.value >> 4) % 64,
                      (op.value >> 10) & 1 ? FaultMode::Short : FaultMode::Fail);
        faults_armed_ = true;
        break;
    }
    check_indexes();
  }

  void check_walks() const {
    for (FileNo f = 0; f < kUsedFiles; ++f) {
      if (!file_is_open(f)) continue;
      std::vector<Record> expected;
      for (const auto& [key, r] : model_.records[static_cast<std::size_t>(f)])
        expected.push_back(r);
      std::sort(expected.begin(), expected.end());
      for (int k = 1; k <= key_count(f); ++k) {
        std::vector<Record> walked;
        Record r = blank(f);
        for (int rc = record_first(f, static_cast<KeyNo>(k), r.data()); rc == 0;
             rc = record_next(f, static_cast<KeyNo>(k), r.data())) {
          walked.push_back(r);
          expect(walked.size() <= expected.size(), "a walk yields more records than stored");
        }
        std::sort(walked.begin(), walked.end());
        expect(walked == expected, "a walk differs from the model");
      }
    }
  }

  bool faults_armed() const { return faults_armed_; }

 private:
  std::map<std::string, Record>& records(FileNo f) {
    return model_.records[static_cast<std::size_t>(f)];
  }

  void put(FileNo f, const Record& r) { records(f)[key_value(r.data(), f, 1)] = r; }

  bool holds_key(FileNo f, KeyNo k, const std::string& key) {
    return std::any_of(records(f).begin(), records(f).end(), [&](const auto& entry) {
      return key_value(entry.second.data(), f, k) == key;
    });
  }

  // The reference check, then the unique primary key.
  int add_code(FileNo f, const Record& r) {
    if (f == 2) {
      const std::string pfx(r.data() + field_offset(12, file_layouts[2]), 5);
      if (pfx != "     " && records(1).count(pfx) == 0) return NOT_FOUND;
    }
    return records(f).count(key_value(r.data(), f, 1)) != 0 ? DUPLICATE : 0;
  }

  // A record read must be one the model holds; it becomes current.
  void read_ok(FileNo f, const Record& buffer, const char* op) {
    const std::string key = key_value(buffer.data(), f, 1);
    const auto found = records(f).find(key);
    expect(found != records(f).end() && found->second == buffer,
           std::string(op) + " read a record the model does not hold");
    model_.current[static_cast<std::size_t>(f)] = key;
  }

  void find(FileNo f, KeyNo k, const Record& r, Record& buffer, int keyed) {
    const std::string key = keyed == 0 ? key_value(r.data(), f, k) : std::string(80, ' ');
    const int rc = record_find(f, k, key.c_str(), buffer.data());
    if (keyed != 0) return expect_result(rc, keyed, "find");
    expect_result(rc, holds_key(f, k, key) ? 0 : NOT_FOUND, "find");
    if (rc == 0) {
      expect(key_value(buffer.data(), f, k) == key, "find read another key");
      read_ok(f, buffer, "find");
    }
  }

  void browse(FileNo f, KeyNo k, int how, Record& buffer, int keyed) {
    int rc = 0;
    int miss = NOT_FOUND;
    switch (how) {
      case 4:
        rc = record_first(f, k, buffer.data());
        miss = AT_END;
        break;
      case 5:
        rc = record_last(f, k, buffer.data());
        miss = AT_BEGINNING;
        break;
      case 6:
        rc = record_next(f, k, buffer.data());
        miss = AT_END;
        break;
      case 7:
        rc = record_prev(f, k, buffer.data());
        miss = AT_BEGINNING;
        break;
      default:
        rc = record_current(f, k, buffer.data());
        break;
    }
    if (keyed != 0) return expect_result(rc, keyed, "browse");
    if (rc == 0) return read_ok(f, buffer, "browse");
    expect_result(rc, miss, "browse");
    if (how == 4 || how == 5) expect(records(f).empty(), "first or last missed a stored record");
  }

  void update(FileNo f, const Record& r, int closed) {
    const int rc = record_update(f, r.data());
    if (closed != 0) return expect_result(rc, closed, "update");
    auto& current = model_.current[static_cast<std::size_t>(f)];
    if (!current) return expect_result(rc, NO_CURRENT, "update");
    const std::string old_key = *current;
    const Record old = records(f)[old_key];
    records(f).erase(old_key);
    const int code = add_code(f, r);
    expect_result(rc, code, "update");
    if (code == 0) {
      put(f, r);
      current = key_value(r.data(), f, 1);
    } else {
      records(f)[old_key] = old;
    }
  }

  void remove(FileNo f, int closed) {
    const int rc = record_delete(f);
    if (closed != 0) return expect_result(rc, closed, "delete");
    auto& current = model_.current[static_cast<std::size_t>(f)];
    if (!current) return expect_result(rc, NO_CURRENT, "delete");
    expect_result(rc, 0, "delete");
    records(f).erase(*current);
    current.reset();
  }

  // Once a fault is armed the checker's own reads could meet it, so the trees are
  // checked only while none is.
  void check_indexes() const {
    if (faults_armed_) return;
    for (FileNo f = 0; f < kUsedFiles; ++f) {
      if (!file_is_open(f)) continue;
      for (int k = 1; k <= key_count(f); ++k) {
        const std::vector<std::string> problems =
            index_check(tree_for_key(f, static_cast<KeyNo>(k)));
        expect(problems.empty(), std::string(file_table[f]) + " key " + std::to_string(k) + ": " +
                                     (problems.empty() ? "" : problems.front()));
      }
    }
  }

  const std::string& folder_;
  Model model_;
  bool faults_armed_ = false;
};

void create_database(const std::string& folder) {
  for (FileNo f = 0; f < kUsedFiles; ++f) {
    const std::string name = data_file_name(f, folder.c_str());
    expect(name_fits(name), "naming a file");
    expect(datafile_create(name.c_str(), record_size(f)) == 0, "creating a data file");
    expect(create_file_indexes(folder.c_str(), f) == 0, "creating indexes");
  }
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const Input input = split_input(data, size);
  const std::string& folder = fresh_folder();
  testing::clear_current_records();
  create_database(folder);
  Session session(folder);
  const bool finished = survives([&] {
    const FileNo files[] = {0, 2, -1};
    expect(open_database(folder.c_str(), files) == 0, "opening the database");
    for (const Operation& op : input.operations) session.step(op);
    host_clear_faults();
    session.check_walks();
    close_database();
  });
  if (!finished && !session.faults_armed()) fuzz_fail("a fatal report with no fault armed");
  return 0;
}
