// A small real database for record-layer tests: the four schema files created empty in
// a temporary folder, with helpers to fill record fields the way a program does.
#ifndef LOGBOOK_TESTS_SUPPORT_RECORDS_DB_H_
#define LOGBOOK_TESTS_SUPPORT_RECORDS_DB_H_

#include <logbook/logbook.h>

#include <string>
#include <vector>

namespace logbook::testing {

constexpr FileNo kLogbook = 0;
constexpr FileNo kPrefix = 1;
constexpr FileNo kPfxTrans = 2;
constexpr FileNo kOffset = 3;

// Creates the data file and every index of each file under prefix (which may name a
// folder, ending in '/'). Fails the test when a file cannot be created.
void create_files(const std::string& prefix, const std::vector<FileNo>& files);

// Writes text into the field of element in a record of file, blank-padded to its width.
void set_field(char* record, FileNo file, ElementId element, const std::string& text);
// The text of the field of element, blanks included.
std::string get_field(const char* record, FileNo file, ElementId element);

// A blanked LOGBOOK record with date, time and call sign, and optionally more fields.
std::vector<char> contact(const std::string& dt, const std::string& time, const std::string& call,
                          const std::string& comment = "", const std::string& zone = "");

// The value of a key from the record's fields, as the engine builds it.
std::string key_of(const char* record, FileNo file, KeyNo k);

// The int16 at offset of a file's first bytes (e.g. in_use of an index header at 16).
int file_i16(const std::string& path, int offset);

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_RECORDS_DB_H_
