// A call sign taken apart at its slashes: the parts that may say who the station is or
// where it is, a call-area digit, and whether it is mobile at sea or in the air. The
// rules that decide between the parts (call lookup, the WPX prefix) build on this.
//
// Invariants of CallParts
//  (1) whole holds no blank and no lower-case letter.
//  (2) parts holds no empty part and none of the designators below; its first element,
//      when there is one, is the part before the first slash (which is never dropped:
//      M, B and R are prefixes of their own).
//  (3) area is '\0' or a digit.
#ifndef LOGBOOK_LOG_CALL_PARTS_H
#define LOGBOOK_LOG_CALL_PARTS_H

#include <string>
#include <string_view>
#include <vector>

namespace logbook {

enum class CallMobile { none, maritime, aeronautical };

struct CallParts {
  std::string whole;                     // the call, blanks removed, upper case
  std::vector<std::string> parts;        // in call order
  char area = '\0';                      // a single digit after the first part (W1AW/4)
  CallMobile mobile = CallMobile::none;  // MM or AM after the first part
};

// Takes call apart. After the first part, these are dropped as saying how the station
// operates, not where: P M R QRP QRPP A B J E LH LGT (R a rover, LH a lighthouse), the
// licence-class marks AG AE, and
// MM and AM (which set mobile). A lone digit sets area (the last one wins).
CallParts call_parts(std::string_view call);

// Returns parts ordered shortest first, parts of equal length in call order: the order
// in which they are tried as the place a station operates from.
std::vector<std::string> parts_by_length(std::vector<std::string> parts);

// Returns the prefix that opens call: all before its last letters, when that ends in a
// digit (N8BJQ -> N8, 2E0ABC -> 2E0, LY1000X -> LY1000); empty when it does not.
std::string opening_prefix(std::string_view call);

// Returns call's opening prefix with its last digits replaced by area (W1AW, '4' -> W4);
// empty when call has no opening prefix.
std::string moved_prefix(std::string_view call, char area);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CALL_PARTS_H
