/*
 * Creates empty data and index files for the schema, and fills and reads records through the
 * engine's own layout tables. set_field and get_field find a field by the same offset and width,
 * and contact and key_of are built on them, so tests carry no offsets of their own.
 */
#include "support/records_db.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/create.h"
#include "storage/naming.h"
#include "support/temp_dir.h"

namespace logbook::testing {

// A failed ASSERT returns from this function only: the remaining files are not created, and the
// calling test runs on unless it checks for the failure.
void create_files(const std::string& prefix, const std::vector<FileNo>& files) {
  for (FileNo f : files) {
    const std::string name = data_file_name(f, prefix.c_str());
    ASSERT_TRUE(name_fits(name));
    ASSERT_EQ(datafile_create(name.c_str(), record_size(f)), 0) << name;
    ASSERT_EQ(create_file_indexes(prefix.c_str(), f), 0) << file_table[f];
  }
}

// Element numbers start at 1, hence the - 1 into element_table. Longer text is cut to the width,
// and a NUL follows the field, so width + 1 bytes are written.
void set_field(char* record, FileNo file, ElementId element, const std::string& text) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  char* field = record + field_offset(element, file_layouts[file]);
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
  field[width] = '\0';
}

std::string get_field(const char* record, FileNo file, ElementId element) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  return std::string(record + field_offset(element, file_layouts[file]), width);
}

std::vector<char> contact(const std::string& dt, const std::string& time, const std::string& call,
                          const std::string& comment, const std::string& zone) {
  std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, r.data());
  set_field(r.data(), kLogbook, 1, dt);
  set_field(r.data(), kLogbook, 2, time);
  set_field(r.data(), kLogbook, 4, call);
  set_field(r.data(), kLogbook, 10, comment);
  set_field(r.data(), kLogbook, 19, zone);
  return r;
}

// A key's elements are a list ended by 0, and keys are numbered from 1. Blanks stay in, which
// keeps each part at a fixed place in the key.
std::string key_of(const char* record, FileNo file, KeyNo k) {
  std::string key;
  for (const ElementId* e = file_keys[file][k - 1]; *e != 0; ++e)
    key += get_field(record, file, *e);
  return key;
}

int file_i16(const std::string& path, int offset) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  // The low byte comes first: 34 12 (hex) reads as 0x1234, or 4660. A file too short gives -1, as
  // do the bytes FF FF.
  if (bytes.size() < static_cast<std::size_t>(offset + 2)) return -1;
  return static_cast<std::int16_t>(bytes[static_cast<std::size_t>(offset)] |
                                   (bytes[static_cast<std::size_t>(offset) + 1] << 8));
}

}  // namespace logbook::testing
