// Names of database files: the one place that forms them, for open_database, the file
// makers, check, repair, their reports and the programs (logbook.h declares the two
// functions). A path prefix (possibly empty) goes directly in front, with no separator
// added, and the schema name is cut to its first eight characters:
//   data file          prefix + name[0..8) + ".dat"            LOGBOOK.dat, PFX_TRAN.dat
//   index of key k     prefix + name[0..8) + ".x" + two digits  LOGBOOK.x01
// A name is formed whole, however long; one that does not fit the engine's name
// buffers (name_fits) is refused by whoever would use it, never cut short.
#ifndef LOGBOOK_STORAGE_NAMING_H_
#define LOGBOOK_STORAGE_NAMING_H_

#include <cstddef>
#include <string>

#include <logbook/logbook.h>

namespace logbook {

// The buffer size the engine uses for a prefixed file name, terminator included.
constexpr std::size_t kNameSize = 64;

// True when name, with its terminator, fits in kNameSize bytes.
[[nodiscard]] inline bool name_fits(const std::string& name) {
  return name.size() < kNameSize;
}

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_NAMING_H_
