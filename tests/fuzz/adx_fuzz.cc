// Fuzz target: the input bytes read as an ADX document.
//
// Whatever the bytes are, the reader must end (refused or not) without a fault, keep its
// invariants (each record holds at least one field and each key once, offsets inside the
// input and rising), and never read beyond the input; the check an import makes before it
// stores anything (adx_check) must refuse exactly what the read refuses, with the same
// reason, so that no import stores part of a document. A document it takes in whole must
// write back: every record the writer takes, written as ADX and read again, gives the
// same keys, type indicators and value bytes, in the same order, empty values left out.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "log/adx_reader.h"
#include "log/adx_writer.h"

namespace logbook::fuzz {
namespace {

struct Field {
  std::string key;
  char type;
  std::string value;
};

// Reads all of input, checking the invariants; the records read, as owned fields.
std::vector<std::vector<Field>> read_checked(std::string_view input, std::string& refusal) {
  AdxScan scan = adx_open(input);
  AdifRecord record;
  std::vector<std::vector<Field>> records;
  std::size_t last = 0;
  while (adx_next(scan, record)) {
    if (record.fields.empty()) fuzz_fail("a record without fields");
    if (record.offset >= input.size()) fuzz_fail("a record offset beyond the input");
    if (!records.empty() && record.offset <= last) fuzz_fail("record offsets do not rise");
    last = record.offset;
    std::vector<Field>& fields = records.emplace_back();
    for (const AdifField& f : record.fields) {
      if (!adif_name_ok(f.name)) fuzz_fail("a field name that is not allowed: " + f.key);
      for (const Field& seen : fields) {
        if (seen.key == f.key) fuzz_fail("field " + f.key + " twice in one record");
      }
      fields.push_back({f.key, f.type, std::string(f.value)});
    }
    static_cast<void>(adx_take_problems(scan));
  }
  refusal = scan.refusal;
  return records;
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string refusal;
  const std::vector<std::vector<Field>> records = read_checked(input, refusal);
  if (adx_check(input) != refusal) fuzz_fail("the check and the read disagree: " + refusal);
  if (!refusal.empty()) return 0;
  std::string out;
  adx_write_header(out, {});
  std::vector<std::vector<const Field*>> expected;
  for (const std::vector<Field>& r : records) {
    std::vector<AdifField> fields;
    std::vector<const Field*> kept;
    for (const Field& f : r) {
      fields.push_back({f.key, f.key, f.type, f.value});
      if (!f.value.empty()) kept.push_back(&f);
    }
    if (!adx_write_record(out, fields) || kept.empty()) continue;
    expected.push_back(kept);
  }
  adx_write_end(out);
  std::string again_refusal;
  const std::vector<std::vector<Field>> again = read_checked(out, again_refusal);
  if (!again_refusal.empty()) fuzz_fail("written ADX is refused: " + again_refusal);
  if (again.size() != expected.size()) fuzz_fail("written records read back as another count");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (again[i].size() != expected[i].size()) fuzz_fail("a written record reads back changed");
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      const Field& e = *expected[i][j];
      const Field& g = again[i][j];
      if (g.key != e.key || g.type != e.type || g.value != e.value) {
        fuzz_fail("field " + e.key + " reads back changed");
      }
    }
  }
  return 0;
}
