// Fuzz target: the input bytes read as an ADI file.
//
// Whatever the bytes are, the reader must finish within the input (every view it hands
// out lies inside it) and keep its invariants; and every record it reads, written again
// by the writer and read back, must give the same fields: the same keys, type indicators
// and value bytes, in the same order, with the empty values left out, and no problem; so
// must the header's text (with '<' written as '(') and its four standard fields. A value
// the reader keeps but says may hide a record reads back so too (the only problem the
// written file may give). Then one length of the written records is made wrong (0, one
// short, one or many too long, huge, negative, not a number; which and how from the
// input's hash): the records read from that fall short of those written by no more than
// the problems that say they may cost records.
#include <algorithm>
#include <functional>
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

// The fields of fields with a value, which are the ones the writer writes.
std::vector<const AdifField*> written(const std::vector<AdifField>& fields) {
  std::vector<const AdifField*> kept;
  for (const AdifField& f : fields) {
    if (!f.value.empty()) kept.push_back(&f);
  }
  return kept;
}

void check_same(const std::vector<AdifField>& got, const std::vector<const AdifField*>& expected) {
  if (got.size() != expected.size()) fuzz_fail("a written record reads back with other fields");
  for (std::size_t i = 0; i < got.size(); ++i) {
    const AdifField& e = *expected[i];
    if (got[i].key != e.key || got[i].type != e.type || got[i].value != e.value) {
      fuzz_fail("field " + e.key + " reads back changed");
    }
  }
}

std::string_view header_value(const AdifHeader& header, std::string_view key) {
  const AdifField* f = adif_find(header.fields, key);
  return f == nullptr ? std::string_view() : f->value;
}

// The problems of file that do not say they may cost records.
std::size_t plain_problems(const AdifFile& file) {
  return static_cast<std::size_t>(
      std::count_if(file.problems.begin(), file.problems.end(),
                    [](const AdifProblem& p) { return !p.may_cost_records; }));
}

// Writes records with the length of field f of record r made wrong (as seed says), reads
// them back and checks that no more records are missing than problems own to.
void check_damaged_length(const std::vector<std::vector<const AdifField*>>& records,
                          std::size_t seed) {
  if (records.empty()) return;
  const std::size_t r = seed % records.size();
  const std::size_t f = seed / 7 % records[r].size();
  const std::size_t len = records[r][f]->value.size();
  const std::string lengths[] = {"0",
                                 std::to_string(len - 1),
                                 std::to_string(len + 1),
                                 std::to_string(len + 1 + seed / 13 % 300),
                                 "99999999999",
                                 "-1",
                                 "x"};
  const std::string& wrong = lengths[seed / 31 % std::size(lengths)];
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = 0; j < records[i].size(); ++j) {
      const AdifField& field = *records[i][j];
      if (i != r || j != f) {
        static_cast<void>(adif_write_field(out, field.key, field.value, field.type));
        continue;
      }
      out += "<" + field.key + ":" + wrong;
      if (field.type != 0) out += std::string(":") + field.type;
      out += ">" + std::string(field.value) + " ";
    }
    out += "<EOR>\n";
  }
  const AdifFile damaged = adif_read(out);
  const std::size_t owned = damaged.problems.size() - plain_problems(damaged);
  if (damaged.records.size() + owned < records.size()) {
    fuzz_fail("a length made " + wrong + " cost records no problem owns to");
  }
}

// Writes the header's text and standard fields and every record, reads the output back
// and compares.
void check_round_trip(const AdifFile& file, std::size_t seed) {
  const char* const kHeaderKeys[] = {"ADIF_VER", "PROGRAMID", "PROGRAMVERSION",
                                     "CREATED_TIMESTAMP"};
  const AdifHeaderOut header{file.header.text, header_value(file.header, kHeaderKeys[0]),
                             header_value(file.header, kHeaderKeys[1]),
                             header_value(file.header, kHeaderKeys[2]),
                             header_value(file.header, kHeaderKeys[3])};
  std::string out;
  adif_write_header(out, header);
  std::vector<std::vector<const AdifField*>> expected;
  for (const AdifRecord& r : file.records) {
    if (!adif_write_record(out, r.fields)) fuzz_fail("a field read cannot be written");
    if (!written(r.fields).empty()) expected.push_back(written(r.fields));
  }
  const AdifFile again = adif_read(out);
  if (plain_problems(again) != 0) fuzz_fail("written file reads with: " + again.problems[0].text);
  if (!again.header.present) fuzz_fail("a written header does not read back");
  std::string text(header.text.empty() ? "ADIF export" : header.text);
  std::replace(text.begin(), text.end(), '<', '(');
  if (again.header.text != text + "\n") fuzz_fail("the header text reads back changed");
  for (const char* key : kHeaderKeys) {
    if (header_value(again.header, key) != header_value(file.header, key)) {
      fuzz_fail(std::string("header field ") + key + " reads back changed");
    }
  }
  if (again.records.size() != expected.size()) {
    fuzz_fail("written records do not read back as as many records");
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!again.records[i].terminated) fuzz_fail("a written record reads back unterminated");
    check_same(again.records[i].fields, expected[i]);
  }
  check_damaged_length(expected, seed);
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
  }
  check_round_trip(file, std::hash<std::string_view>()(input));
  for (const AdifProblem& p : file.problems) {
    if (p.offset >= size) fuzz_fail("a problem beyond the input");
  }
  return 0;
}
