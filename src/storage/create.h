// Creating empty database files by name: a data file with no records, and an index
// file with an empty tree. Whatever existed under the name before is deleted first, so
// a new file replaces an old one completely, whatever its size. Making the files of a
// schema file under a prefix (create_database and its two steps) is in the public
// header.
//
// A new data file is its header alone, with no record handed out; a new index file is
// its header block alone, with an empty tree and in_use 0 (both layouts in
// storage/format.h).
//
// Every operation returns 0, or -1 with the reason in errno: the host's own for a
// failed create, write or close, EIO for a short write, EINVAL for an impossible
// argument, ENAMETOOLONG for a name that does not fit. A file whose creation failed is
// left as the file system left it.
#ifndef LOGBOOK_STORAGE_CREATE_H_
#define LOGBOOK_STORAGE_CREATE_H_

#include <cstdint>

#include <logbook/logbook.h>

namespace logbook {

// Creates name as an empty data file for records of rec_size bytes (at least 8).
[[nodiscard]] int datafile_create(const char* name, std::int16_t rec_size);

// Creates name as an empty index for keys of key_len bytes (1 to 76). Obtains its
// block as scratch memory first; when that is refused the program ends with the fatal
// NO_MEMORY report and the file is not touched.
[[nodiscard]] int index_create(const char* name, std::int16_t key_len);

}  // namespace logbook

#endif  // LOGBOOK_STORAGE_CREATE_H_
