/*
 * Decodes text one character at a time, falling back to a single byte's own number where no valid
 * UTF-8 sequence starts. shown_text and character_count both step by the length character_at
 * returns, so they agree on where characters lie, and as that length is at least 1 their loops
 * end.
 */
#include "log/shown_text.h"

#include <cstdio>

namespace logbook {
namespace {

void append_utf8(std::string& out, char32_t cp) {
  const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::pair<char32_t, std::size_t> character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t cp = 0;
  // C0 and C1 could begin only overlong forms, and F5 and above only numbers past U+10FFFF, so
  // they keep length 0 and stand alone, as ASCII and stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  }
  if (length == 0 || at + length > text.size()) return {lead, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return {lead, 1};
    cp = (cp << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length: the least number that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, so E0 is returned alone.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {lead, 1};
  return {cp, length};
}

std::string shown_text(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto [cp, length] = character_at(text, at);
    append_utf8(out, cp);
    at += length;
  }
  return out;
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) at += character_at(text, at).second;
  return n;
}

std::string character_shown(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  // Control characters come back as the code only, since printed raw they could act on the
  // terminal.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return code;
  std::string text = "'";
  append_utf8(text, cp);
  text += "'";
  return cp < 0x80 ? text : text + " (" + code + ")";
}

}  // namespace logbook
