/*
 * Builds the readable line for one record by walking its file's layout and passing each field's
 * bytes through field_text, which decides on quotes and escapes.
 */
#include "recovery/rejects.h"

#include <cstdio>
#include <cstring>

namespace logbook {
namespace {

bool plain(std::uint8_t c) {
  return c > 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// The field's text up to its terminator, or, when bytes other than blanks and NULs
// follow a NUL inside its width, every byte up to the last such one.
std::string field_text(const char* field, std::size_t width) {
  std::size_t n = strnlen(field, width);
  std::size_t last = width;
  while (last > n && (field[last - 1] == ' ' || field[last - 1] == '\0')) --last;
  // Bytes after an early NUL are kept. In a width of 8, "AB", NUL, "C" and four blanks give n = 2
  // and last = 4, shown as "AB\x00C" in quotes.
  if (last > n) n = last;
  while (n > 0 && field[n - 1] == ' ') --n;
  // An empty text is quoted, so that it shows as "" after the equals sign.
  bool quoted = n == 0;
  for (std::size_t i = 0; i < n; ++i)
    quoted = quoted || !plain(static_cast<std::uint8_t>(field[i]));
  if (!quoted) return std::string(field, n);
  std::string text = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>(field[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "\"";
}

}  // namespace

std::string record_line(FileNo file, RecNo rec, const std::uint8_t* record) {
  std::string line = std::string(file_table[file]) + " record " + std::to_string(rec) + ":";
  const char* bytes = reinterpret_cast<const char*>(record);
  // The layout ends at 0; element ids start at 1, hence the - 1 into element_table.
  for (const ElementId* e = file_layouts[file]; *e != 0; ++e) {
    const Element& element = element_table[*e - 1];
    line += std::string(" ") + element.name + "=" +
            field_text(bytes + field_offset(*e, file_layouts[file]),
                       static_cast<std::size_t>(element.length));
  }
  return line;
}

}  // namespace logbook
