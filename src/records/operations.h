// Record operations: whole records of open schema files, stored once in the data file
// and entered, as (key value, RecNo), in the index of every key of the file.
//
// Invariants, between operations
//  (1) Every live record of an open file has exactly one entry per key, whose value is
//      built from the stored record; freed records have none.
//  (2) Key 1 values are unique within a file.
//  (3) A non-blank field that holds the single-element primary key of another file
//      names a record of that file (checked before a record is stored or rewritten).
//  (4) The current_record of an open file is 0 or the RecNo read last; update and
//      delete act on it only when it is a live record below the file's record_limit.
// Single-threaded and not re-entrant.
#ifndef LOGBOOK_RECORDS_OPERATIONS_H_
#define LOGBOOK_RECORDS_OPERATIONS_H_

#include <logbook/logbook.h>

namespace logbook {

// The value of key x (from 0, KeyNo x + 1) of file, built from record into key
// (kKeyBufferSize bytes): the buffer is cleared, then the texts of the key's fields are
// appended, each up to its terminator and never past its element's length.
void build_key(FileNo file, int x, const char* record, char* key);

}  // namespace logbook

#endif  // LOGBOOK_RECORDS_OPERATIONS_H_
