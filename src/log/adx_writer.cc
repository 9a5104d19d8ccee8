/*
 * Appends an ADX document to the caller's string in three steps: the header once, then any number
 * of records, then the closing tags. These must come in that order, since each step leaves open
 * the elements the next relies on. A record's fields are all checked before the first is written.
 * From there each value goes through one escaping routine, which walks it character by character
 * and repairs bytes that UTF-8 or XML could not carry.
 */
#include "log/adx_writer.h"
#include "log/text.h"

#include <algorithm>

namespace logbook {
namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ASCII only, and no colon, so a name can't be taken for one with a namespace prefix.
bool xml_name(std::string_view name) {
  if (name.empty() || !(is_letter(name[0]) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
  });
}

// The length of the UTF-8 character at s[i] that XML may carry, or 0 when the bytes
// there begin none (a stray or overlong byte, a surrogate, U+FFFE, U+FFFF, past U+10FFFF).
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
  // such as 0xA9 matches no case and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t point = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (b(k) & 0x3F);
  }
  // The least code point that needs n bytes. The pair C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
      point == 0xFFFE || point == 0xFFFF) {
    return 0;
  }
  return n;
}

// Appends text as XML character data (see (1)); in an attribute, '"' and the white
// space XML would normalise are written as references too.
void put_text(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t n = utf8_length(text, i);
    if (n == 0) {
      // Only bytes from 0x80 up get here, so two output bytes always suffice. A lone 0xE9 becomes
      // C3 A9, and only that byte is consumed.
      const auto byte = static_cast<unsigned char>(c);
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\r') {
      out += "&#13;";
    } else if (attribute && c == '"') {
      out += "&quot;";
    } else if (attribute && (c == '\t' || c == '\n')) {
      out += c == '\t' ? "&#9;" : "&#10;";
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
      out += ' ';
    } else {
      out += c;
    }
    i += n;
  }
}

// Where the program id of an application-defined field APP_P_F ends (the '_' before F),
// or npos when name is no such field.
std::size_t app_cut(std::string_view name) {
  if (name.size() < 4 || !same_ignoring_case(name.substr(0, 4), "APP_")) {
    return std::string_view::npos;
  }
  const std::size_t cut = name.find('_', 4);
  // The first '_' after "APP_" ends the program id, so F may hold more of them: APP_LOGBOOK_PF1 is
  // cut at 11. Both parts must be non-empty. When no '_' is found, either branch gives npos.
  return cut > 4 && cut + 1 < name.size() ? cut : std::string_view::npos;
}

// An APP name ends up in attribute values and needs only to be a valid ADIF name, while any other
// becomes a tag and must be an XML name.
bool writable(const AdifField& f) {
  if (f.type != 0 && !is_letter(f.type)) return false;
  return app_cut(f.name) != std::string_view::npos ? adif_name_ok(f.name) : xml_name(f.name);
}

// Doesn't check the name or type itself: callers pass fixed names or fields that writable has
// accepted.
void put_field(std::string& out, std::string_view name, std::string_view value, char type) {
  if (value.empty()) return;
  std::string element = "APP";
  const std::size_t cut = app_cut(name);
  if (cut != std::string_view::npos) {
    out += "<APP PROGRAMID=\"";
    put_text(out, name.substr(4, cut - 4), true);
    out += "\" FIELDNAME=\"";
    put_text(out, name.substr(cut + 1), true);
    out += '"';
  } else {
    element = upper_copy(name);
    out += '<' + element;
  }
  if (type != 0) {
    out += " TYPE=\"";
    out += upper_ascii(type);
    out += '"';
  }
  out += '>';
  put_text(out, value, false);
  out += "</" + element + '>';
}

}  // namespace

void adx_write_header(std::string& out, const AdifHeaderOut& header) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n<!-- ";
  std::string text;
  put_text(text, header.text.empty() ? "ADIF export" : header.text, false);
  // "--" may not stand in a comment, nor '-' at its end.
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // "a--b" becomes "a- -b". The text is escaped into its own string first, so that this pass
    // can't touch the comment's own delimiters.
    if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-')) out += ' ';
  }
  out += " -->\n<HEADER>";
  put_field(out, "ADIF_VER", header.version, 0);
  put_field(out, "PROGRAMID", header.program_id, 0);
  put_field(out, "PROGRAMVERSION", header.program_version, 0);
  put_field(out, "CREATED_TIMESTAMP", header.created, 0);
  out += "</HEADER>\n<RECORDS>\n";
}

bool adx_write_record(std::string& out, const std::vector<AdifField>& fields) {
  // All fields are checked before anything is appended, so a refusal leaves out as it was.
  if (!std::all_of(fields.begin(), fields.end(), writable)) return false;
  out += "<RECORD>";
  for (const AdifField& f : fields) put_field(out, f.name, f.value, f.type);
  out += "</RECORD>\n";
  return true;
}

void adx_write_end(std::string& out) {
  out += "</RECORDS>\n</ADX>\n";
}

}  // namespace logbook
