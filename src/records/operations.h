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

#include <array>

#include <logbook/logbook.h>

namespace logbook {

// The one-file list with which a reference check opens a file on demand.
extern std::array<FileNo, 2> single_file_list;

// The value of key x (from 0, KeyNo x + 1) of file, built from record into key
// (kKeyBufferSize bytes): the buffer is cleared, then the texts of the key's fields are
// appended, each up to its terminator and never past its element's length.
void build_key(FileNo file, int x, const char* record, char* key);
// Enters record rec in every index of file, key 1 first and unique. -1 when key 1's
// value exists; no entry of the record has been made then.
[[nodiscard]] int add_keys(FileNo file, const char* record, RecNo rec);
// Takes the entries of record rec, built from its stored image, out of every index.
void remove_keys(FileNo file, RecNo rec, const char* stored);
// 0 when every value of buffer that refers to another file's primary key is there;
// -1 with NOT_FOUND otherwise. May open the referenced file.
[[nodiscard]] int check_references(FileNo file, const char* buffer);
// True when text holds something other than blanks before its terminator, looking at
// no more than width bytes.
bool has_nonblank(const char* text, int width);
// Reads record rec into buffer and makes it current; -1 with INDEX_CORRUPT when the
// data file does not hold rec.
[[nodiscard]] int read_current(FileNo file, RecNo rec, char* buffer);
// read_current for a scan: -1 with AT_END at or past record_limit, -1 with NOT_FOUND
// for a freed record (the number is current all the same).
[[nodiscard]] int read_live(FileNo file, RecNo rec, char* buffer);

}  // namespace logbook

#endif  // LOGBOOK_RECORDS_OPERATIONS_H_
