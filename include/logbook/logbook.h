// logbook: a small embedded record database with a compiled-in logbook schema.
//
// This is the one header a program built on the engine includes. It gives the
// schema's numbering types and tables, the error codes the engine leaves in errno,
// and the console operations with which the engine reports errors.
//
// Conventions
//  - Results are 0 for success and -1 for failure, or a RecNo / NodeNo / slot where
//    0 (or -1 for slots) means none; the reason for a failure is left in errno.
//  - Codes 1 to 5 are refusals the caller may show with report_error(). Codes 2, 6, 7
//    and 8 are fatal: reporting them shows the message on line 25 and ends the
//    process with exit status 1, without closing any open file.
//  - Single-threaded: every table is process-wide and unguarded.
#ifndef LOGBOOK_LOGBOOK_H_
#define LOGBOOK_LOGBOOK_H_

#include <cstdint>

namespace logbook {

// Numbering of the schema and of open files.
using ElementId = std::int16_t;  // element catalogue row, from 1; 0 ends a list
using FileNo = std::int16_t;     // schema file, from 0
using KeyNo = std::int16_t;      // key of a file, from 1; key 1 is the primary key
using DataSlot = std::int16_t;   // open data file, 0 to 20
using TreeSlot = std::int16_t;   // open index file, 0 to 39
using RecNo = std::int32_t;      // record slot of a data file, from 1; 0 = none
using NodeNo = std::int32_t;     // node block of an index file, from 1; 0 = none

// The codes the engine leaves in errno.
enum ErrorCode : int {
  NOT_FOUND = 1,
  NO_CURRENT,
  AT_END,
  AT_BEGINNING,
  DUPLICATE,
  NO_MEMORY,
  INDEX_CORRUPT,
  DISK_ERROR,
};

// ---- Schema -------------------------------------------------------------------

struct Element {
  const char* name;
  char type;            // 'A' text, 'N' numeric text
  std::int16_t length;  // characters; the field holds length + 1 bytes
  const char* mask;     // as many underscores as the length
};

constexpr int kElementCount = 25;
constexpr int kFileCount = 4;
constexpr int kMaxFiles = 21;  // FileNo 0 to 20
constexpr int kMaxKeys = 5;    // keys per file
constexpr int kMaxKeyLength = 76;
constexpr int kKeyBufferSize = 80;

// Row e - 1 describes ElementId e.
extern const Element element_table[kElementCount];
// The type letters of the elements, in element order.
extern const char element_types[kElementCount + 1];
// The schema file names in FileNo order, ended by nullptr.
extern const char* const file_table[kFileCount + 1];
// Per file: the 0-terminated ElementIds of its records, in field order.
extern const ElementId* const file_layouts[kFileCount];
// Per file: its keys in KeyNo order, ended by nullptr; each a 0-terminated ElementId list.
extern const ElementId* const* const file_keys[kFileCount];

// Bytes before the field of element in layout; element 0 gives the record length.
// Requires: element is 0 or occurs in layout.
std::int16_t field_offset(ElementId element, const ElementId* layout);
// Length in bytes of a record of file.
std::int16_t record_size(FileNo file);
// Length in bytes of a key value: the sum of its elements' lengths.
std::int16_t key_length(const ElementId* key);
// Number of keys of file.
int key_count(FileNo file);

// ---- Console and error reporting ---------------------------------------------

// Shows the message of the code in errno on line 25 after the bell; for a fatal code
// ends the process with exit status 1. A code outside 1 to 8 shows "Unknown error".
void report_error();
// Rings the bell, then shows text on the status line.
void show_alert(const char* text);
// Shows text on line 25 (unprintable bytes as '.') and returns the cursor.
void show_status(const char* text);
// Blanks 50 columns of the status line when a message is showing.
void clear_status();
// Moves the cursor to column x, row y (0-based).
void move_cursor(int x, int y);
// Writes one character; 200 moves the cursor up and 205 forward.
void put_char(int c);
// Erases the display.
void clear_screen();
// Reads one key without echo: a plain key gives its code, an extended key 128 plus
// its scan code (arrow up 200, arrow right 205).
std::int16_t read_key();

}  // namespace logbook

#endif  // LOGBOOK_LOGBOOK_H_
