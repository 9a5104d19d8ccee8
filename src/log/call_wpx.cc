// The WPX prefix of a call sign, from its parts.
#include "log/call_wpx.h"

#include <algorithm>

#include "log/call_parts.h"

namespace logbook {
namespace {

bool has_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The prefix a part without a digit stands for: its first two characters and a '0'.
std::string with_zero(std::string_view part) {
  return std::string(part.substr(0, 2)) + '0';
}

}  // namespace

std::string wpx_prefix(std::string_view call) {
  const CallParts p = call_parts(call);
  if (p.parts.empty()) return {};
  if (p.parts.size() > 1) {
    const std::string place = parts_by_length(p.parts).front();
    return has_digit(place) ? place : with_zero(place);
  }
  const std::string& own = p.parts[0];
  if (!has_digit(own)) return with_zero(own);
  if (p.area != '\0') {
    std::string moved = moved_prefix(own, p.area);
    if (!moved.empty()) return moved;
  }
  std::string prefix = opening_prefix(own);
  return prefix.empty() ? own : prefix;
}

}  // namespace logbook
