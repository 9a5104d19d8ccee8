// Taking a call sign apart at its slashes.
#include "log/call_parts.h"

#include <algorithm>
#include <array>

namespace logbook {
namespace {

// Parts after the call that say how the station operates, not where (R: a rover).
constexpr std::array<std::string_view, 13> kDesignators = {"P", "M", "R",  "QRP", "QRPP", "A", "B",
                                                           "J", "E", "LH", "LGT", "AG",   "AE"};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_letter(char c) {
  return c >= 'A' && c <= 'Z';
}

bool is_designator(std::string_view part) {
  return std::find(kDesignators.begin(), kDesignators.end(), part) != kDesignators.end();
}

}  // namespace

CallParts call_parts(std::string_view call) {
  CallParts p;
  for (const char c : call) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    p.whole.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Runs once more when at equals the size, so a closing '/' gives an empty part, which is
  // skipped. An empty part before the first slash still uses up first: in "/P" the P is then
  // judged as a designator and parts stays empty.
  std::size_t at = 0;
  for (bool first = true; at <= p.whole.size(); first = false) {
    const std::size_t slash = std::min(p.whole.find('/', at), p.whole.size());
    std::string part = p.whole.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    if (first) {
      p.parts.push_back(std::move(part));
    } else if (part == "MM") {
      p.mobile = CallMobile::maritime;
    } else if (part == "AM") {
      p.mobile = CallMobile::aeronautical;
    } else if (part.size() == 1 && is_digit(part[0])) {
      p.area = part[0];
    } else if (!is_designator(part)) {
      p.parts.push_back(std::move(part));
    }
  }
  return p;
}

std::vector<std::string> parts_by_length(std::vector<std::string> parts) {
  // wpx_prefix takes the front element, so a plain std::sort, free to swap parts of equal length,
  // could change its result on a tie.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  return parts;
}

std::string opening_prefix(std::string_view call) {
  while (!call.empty() && is_letter(call.back())) call.remove_suffix(1);
  // Only A to Z are stripped, so call must already be upper case. A call of letters alone, such as
  // XEFTJW, is stripped to nothing and gives an empty result.
  if (call.empty() || !is_digit(call.back())) return {};
  return std::string(call);
}

std::string moved_prefix(std::string_view call, char area) {
  std::string p = opening_prefix(call);
  if (p.empty()) return {};
  while (!p.empty() && is_digit(p.back())) p.pop_back();
  // The whole run of digits has gone, not just one: LY1000X with area '4' passes through LY1000
  // and LY to become LY4.
  return p + area;
}

}  // namespace logbook
