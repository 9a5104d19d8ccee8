#include "storage/naming.h"

#include "platform/host.h"

namespace logbook {

bool data_file_name(char* dest, std::size_t capacity, const char* prefix, const char* schema_name) {
  return format_bounded(dest, capacity, "%s%.8s.dat", prefix, schema_name);
}

bool index_file_name(char* dest, std::size_t capacity, const char* prefix, const char* schema_name,
                     int key) {
  if (key < 1 || key > 99) {
    if (capacity > 0) dest[0] = '\0';
    return false;
  }
  return format_bounded(dest, capacity, "%s%.8s.x%02d", prefix, schema_name, key);
}

}  // namespace logbook
