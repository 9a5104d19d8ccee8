// Record buffer utilities: blanking records and copying the fields two layouts share.
// They work on memory only, through the schema's layouts and element lengths.
#include <cstring>

#include <logbook/logbook.h>

namespace logbook {

namespace {

int width_of(ElementId element) {
  return element_table[element - 1].length;
}

}  // namespace

void fields_clear(char* buffer, const ElementId* layout) {
  for (const ElementId* e = layout; *e != 0; ++e) {
    char* field = buffer + field_offset(*e, layout);
    const auto width = static_cast<std::size_t>(width_of(*e));
    std::memset(field, ' ', width);
    field[width] = '\0';
  }
}

void record_clear(FileNo file, char* buffer) {
  if (file_in_schema(file)) fields_clear(buffer, file_layouts[file]);
}

void fields_copy(const char* source, char* destination, const ElementId* source_layout,
                 const ElementId* destination_layout) {
  for (const ElementId* s = source_layout; *s != 0; ++s) {
    const char* from = source + field_offset(*s, source_layout);
    const auto width = static_cast<std::size_t>(width_of(*s));
    // The text up to its terminator, but never more than the field holds.
    const std::size_t n = strnlen(from, width);
    for (const ElementId* d = destination_layout; *d != 0; ++d) {
      if (*d != *s) continue;
      char* to = destination + field_offset(*d, destination_layout);
      std::memcpy(to, from, n);
      to[n] = '\0';
    }
  }
}

}  // namespace logbook
