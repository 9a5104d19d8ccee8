// Fuzz target: the input bytes read as an ADI file.
//
// Whatever the bytes are, the reader must finish within the input (every view it hands
// out lies inside it) and keep its invariants; and every record it reads, written again
// by the writer and read back, must give the same fields: the same keys, type indicators
// and value bytes, in the same order, with the empty values left out, and no problem.
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "log/adif_reader.h"
#include "log/adif_writer.h"

namespace logbook::fuzz {
namespace {

void check_inside(std::string_view input, std::string_view part, const char* what) {
  if (part.empty()) return;
  if (part.data() < input.data() || part.data() + part.size() > input.data() + input.size()) {
    fuzz_fail(std::string(what) + " points outside the input");
  }
}

void check_fields(std::string_view input, const std::vector<AdifField>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const AdifField& f = fields[i];
    check_inside(input, f.name, "a name");
    check_inside(input, f.value, "a value");
    if (!adif_name_ok(f.name)) fuzz_fail("a field name that is not allowed: " + f.key);
    if (f.type != 0 && (f.type < 'A' || f.type > 'Z')) fuzz_fail("a type that is not a letter");
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[j].key == f.key) fuzz_fail("field " + f.key + " twice in one record");
    }
  }
}

void check_round_trip(const AdifRecord& record) {
  std::string out;
  if (!adif_write_record(out, record.fields)) fuzz_fail("a field read cannot be written");
  const AdifFile again = adif_read(out);
  if (!again.problems.empty()) fuzz_fail("written record reads with: " + again.problems[0].text);
  std::vector<const AdifField*> expected;
  for (const AdifField& f : record.fields) {
    if (!f.value.empty()) expected.push_back(&f);
  }
  if (expected.empty()) {
    if (!again.records.empty()) fuzz_fail("a record of empty values is written as fields");
    return;
  }
  if (again.records.size() != 1 || !again.records[0].terminated) {
    fuzz_fail("a written record does not read back as one record");
  }
  const std::vector<AdifField>& got = again.records[0].fields;
  if (got.size() != expected.size()) fuzz_fail("a written record reads back with other fields");
  for (std::size_t i = 0; i < got.size(); ++i) {
    const AdifField& e = *expected[i];
    if (got[i].key != e.key || got[i].type != e.type || got[i].value != e.value) {
      fuzz_fail("field " + e.key + " reads back changed");
    }
  }
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const AdifFile file = adif_read(input);
  check_inside(input, file.header.text, "the header text");
  check_fields(input, file.header.fields);
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const AdifRecord& r = file.records[i];
    if (r.fields.empty()) fuzz_fail("a record without fields");
    if (!r.terminated && i + 1 != file.records.size()) fuzz_fail("an unterminated inner record");
    check_fields(input, r.fields);
    check_round_trip(r);
  }
  for (const AdifProblem& p : file.problems) {
    if (p.offset >= size) fuzz_fail("a problem beyond the input");
  }
  return 0;
}
