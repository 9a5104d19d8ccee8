/*
 * Forms data and index file names from the schema's name for a file, and answers an empty string
 * when the file or key number is out of range.
 */
#include "storage/naming.h"

#include <cstring>

namespace logbook {
namespace {

constexpr std::size_t kStemLength = 8;

// prefix + the first eight characters of the schema name of file.
std::string stem(FileNo file, const char* prefix) {
  const char* name = file_table[file];
  return std::string(prefix) + std::string(name, strnlen(name, kStemLength));
}

}  // namespace

std::string data_file_name(FileNo file, const char* prefix) {
  if (!file_in_schema(file)) return "";
  return stem(file, prefix) + ".dat";
}

std::string index_file_name(FileNo file, KeyNo k, const char* prefix) {
  if (!file_in_schema(file) || k < 1 || k > 99) return "";
  // The limit of 99 keeps the tens to one digit: key 7 gives .x07.
  const char digits[] = {static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10), '\0'};
  return stem(file, prefix) + ".x" + digits;
}

}  // namespace logbook
