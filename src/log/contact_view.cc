/*
 * Turns a stored contact into display texts and writes lists of them as a table, CSV or JSON.
 * contact_view fills a view through the field table, and the writing functions pick their columns
 * from the same table, so the three forms agree on order. A ContactWriter carries the form, the
 * column widths and the counts from call to call. A table needs widen for each contact before the
 * first next_contact; contacts_end comes last and relies on the count of contacts written.
 */
#include "log/contact_view.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <logbook/logbook.h>

#include "log/contact_fields.h"
#include "log/shown_text.h"

namespace logbook {

std::string csv_value(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Only ever sets replaced, never clears it, so a caller can pass one flag through several values.
std::string json_value(const std::string& value, bool& replaced) {
  std::string text = "\"";
  for (std::size_t at = 0; at < value.size();) {
    const auto [cp, length] = character_at(value, at);
    const char c = value[at];
    // A valid character from U+0080 up takes at least two bytes in UTF-8, so a length of 1 with
    // such a value marks a stray byte.
    if (length == 1 && cp >= 0x80) {
      text += "\xEF\xBF\xBD";  // U+FFFD
      replaced = true;
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (cp < 32) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
      text += escaped;
    } else {
      text.append(value, at, length);
    }
    at += length;
  }
  return text + "\"";
}

namespace {

// The list's columns, in the order every form writes them.
const FieldRow& column(std::size_t c) {
  return field_row(kListOrder[c]);
}
constexpr std::size_t kColumns = kListOrder.size();
// The widths array has its size written as a number in the header; this stops the build when a
// column is added to the list but not there.
static_assert(kColumns == std::tuple_size_v<decltype(ContactWriter::widths)>);

std::string csv_heading() {
  std::string text;
  for (std::size_t c = 0; c < kColumns; ++c) {
    text += std::string(c == 0 ? "" : ",") + column(c).json_name;
  }
  return text + "\n";
}

}  // namespace

ContactView contact_view(const char* record) {
  ContactView v;
  for (const FieldRow& row : kContactFields) {
    const std::string text = contact_field(record, row.field);
    // A field without a shown function is displayed as stored.
    v.*row.view = row.shown != nullptr ? row.shown(text) : text;
  }
  return v;
}

std::string table_text(const std::string& value) {
  std::string shown;
  for (std::size_t at = 0; at < value.size();) {
    const auto [cp, length] = character_at(value, at);
    const bool invalid = length == 1 && cp >= 0x80;
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
    // Doubling keeps a stored backslash followed by t apart from a real tab, which is shown as \t.
    if (cp == '\\') {
      shown += "\\\\";
    } else if (cp == '\t' || cp == '\n' || cp == '\r') {
      shown += cp == '\t' ? "\\t" : cp == '\n' ? "\\n" : "\\r";
    } else if (invalid || control) {
      // Escapes the stored bytes, not the code point: U+0085 is held as C2 85 and shows as
      // \xC2\x85.
      for (std::size_t i = at; i < at + length; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(value[i]));
        shown += escaped;
      }
    } else {
      shown.append(value, at, length);
    }
    at += length;
  }
  return shown;
}

ContactWriter contact_writer(ContactForm form) {
  ContactWriter writer;
  writer.form = form;
  for (std::size_t c = 0; c < kColumns; ++c) {
    writer.widths[c] = std::string(column(c).heading).size();
  }
  return writer;
}

void widen(ContactWriter& writer, const ContactView& v) {
  for (std::size_t c = 0; c < kColumns; ++c) {
    // Measures the escaped text, as that is what next_contact prints; a tab, for one, grows from
    // one byte to two.
    writer.widths[c] = std::max(writer.widths[c], table_text(v.*column(c).view).size());
  }
}

std::string next_contact(ContactWriter& writer, const ContactView& v) {
  std::string text;
  const bool first = writer.written++ == 0;
  if (writer.form == ContactForm::Table) {
    const auto line = [&](auto value_of) {
      std::string row;
      for (std::size_t c = 0; c < kColumns; ++c) {
        const std::string value = value_of(c);
        row += value;
        if (c + 1 < kColumns) {
          // The min keeps the unsigned subtraction from wrapping when a value is wider than its
          // column. With width 5, "20m" gets three blanks; a value that is too wide still gets
          // one.
          row += std::string(writer.widths[c] - std::min(writer.widths[c], value.size()) + 1, ' ');
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      return row + "\n";
    };
    if (first) text = line([](std::size_t c) { return std::string(column(c).heading); });
    return text + line([&](std::size_t c) { return table_text(v.*column(c).view); });
  }
  if (writer.form == ContactForm::Csv) {
    if (first) text = csv_heading();
    for (std::size_t c = 0; c < kColumns; ++c) {
      text += (c == 0 ? "" : ",") + csv_value(v.*column(c).view);
    }
    return text + "\n";
  }
  // The separator goes before each object, so no call needs to know whether another contact
  // follows; contacts_end supplies the last line break.
  text = first ? "[\n  {" : ",\n  {";
  bool replaced = false;
  for (std::size_t c = 0; c < kColumns; ++c) {
    text += std::string(c == 0 ? "" : ", ") + "\"" + column(c).json_name +
            "\": " + json_value(v.*column(c).view, replaced);
  }
  // Adds one for the contact, however many of its values had bytes replaced.
  if (replaced) ++writer.replaced;
  return text + "}";
}

std::string contacts_end(const ContactWriter& writer) {
  if (writer.form == ContactForm::Table) return "";
  // An empty CSV list still gets its heading, which next_contact would otherwise have written.
  if (writer.form == ContactForm::Csv) return writer.written == 0 ? csv_heading() : "";
  return writer.written == 0 ? "[]\n" : "\n]\n";
}

}  // namespace logbook
