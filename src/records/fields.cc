// Fields of record buffers by element: setting one from a text and reading one without
// its padding, always within the field's width and its terminator; and the value of a
// key built from a record, as the record operations build it.
#include <cerrno>
#include <cstring>

#include <logbook/logbook.h>

#include "index/search.h"
#include "records/operations.h"

namespace logbook {
namespace {

// True when element is a field of file; EINVAL otherwise.
bool is_field(FileNo file, ElementId element) {
  if (file_in_schema(file) && element >= 1 && element <= kElementCount &&
      layout_has(file_layouts[file], element)) {
    return true;
  }
  errno = EINVAL;
  return false;
}

std::size_t width_of(ElementId element) {
  return static_cast<std::size_t>(element_table[element - 1].length);
}

}  // namespace

int field_set(FileNo file, char* record, ElementId element, const char* text) {
  if (!is_field(file, element)) return -1;
  const std::size_t width = width_of(element);
  const std::size_t n = strnlen(text, width + 1);
  if (n > width) {
    errno = ERANGE;
    return -1;
  }
  char* field = record + field_offset(element, file_layouts[file]);
  std::memcpy(field, text, n);
  std::memset(field + n, ' ', width - n);
  field[width] = '\0';
  return 0;
}

int field_get(FileNo file, const char* record, ElementId element, char* dest,
              std::size_t capacity) {
  if (!is_field(file, element)) return -1;
  const char* field = record + field_offset(element, file_layouts[file]);
  std::size_t n = strnlen(field, width_of(element));
  while (n > 0 && field[n - 1] == ' ') --n;
  if (n >= capacity) {
    if (capacity > 0) dest[0] = '\0';
    errno = ERANGE;
    return -1;
  }
  std::memcpy(dest, field, n);
  dest[n] = '\0';
  return 0;
}

int record_key(FileNo file, KeyNo k, const char* record, char* key) {
  if (!file_in_schema(file) || k < 1 || k > key_count(file)) {
    errno = EINVAL;
    return -1;
  }
  build_key(file, k - 1, record, key);
  return key_length(file_keys[file][k - 1]);
}

int key_order(const char* a, const char* b, int length) {
  return compare_keys(reinterpret_cast<const std::uint8_t*>(a),
                      reinterpret_cast<const std::uint8_t*>(b), length);
}

}  // namespace logbook
