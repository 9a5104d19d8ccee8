// Names of database files. A path prefix (possibly empty) goes directly in front, with
// no separator added, and the schema name is cut to its first eight characters:
//   data file          prefix + name[0..8) + ".dat"            LOGBOOK.dat, PFX_TRAN.dat
//   index of key k     prefix + name[0..8) + ".x" + two digits  LOGBOOK.x01
// A name that does not fit its buffer is refused whole, never cut short.
#ifndef LOGBOOK_STORAGE_NAMING_H_
#define LOGBOOK_STORAGE_NAMING_H_

#include <cstddef>

namespace logbook {

// The buffer size the engine uses for a prefixed file name.
constexpr std::size_t kNameSize = 64;

// Writes the data-file name into dest. False, with dest an empty string, when the name
// needs more than capacity bytes including its terminator.
[[nodiscard]] bool data_file_name(char* dest, std::size_t capacity, const char* prefix,
                                  const char* schema_name);

// Writes the name of the index file of key into dest; false as for data_file_name, and
// also for a key outside 1 to 99.
[[nodiscard]] bool index_file_name(char* dest, std::size_t capacity, const char* prefix,
                                   const char* schema_name, int key);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_NAMING_H_
