// Small pieces of text handling that the log's readers of outside text share: cutting
// blanks from the ends of a value, comparing names without regard to case and writing
// them in upper case. Pure
// functions over string views; case is ASCII's, so bytes of UTF-8 text compare as bytes.
#ifndef LOGBOOK_LOG_TEXT_H_
#define LOGBOOK_LOG_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace logbook {

// s without the characters of blanks at either end (a view into s).
constexpr std::string_view trim(std::string_view s, std::string_view blanks = " ") {
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// True when a and b are the same but for the case of ASCII letters.
constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// c in upper case, for an ASCII letter; any other byte as it is.
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// s with its ASCII letters in upper case.
inline std::string upper_copy(std::string_view s) {
  std::string copy(s);
  for (char& c : copy) c = upper_ascii(c);
  return copy;
}

}  // namespace logbook

#endif  // LOGBOOK_LOG_TEXT_H_
