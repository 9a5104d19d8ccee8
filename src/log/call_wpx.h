// The WPX prefix of a call sign (the PFX field of a contact): the letters and digits
// that open the call, up to its last digit, or the place it is operated from.
//
// Rules, in order:
//  - /MM, /AM, /M, /P, /A, /E, /J, /QRP and the other parts that call_parts drops never
//    count.
//  - Of two or more parts left, the shortest (the first on a tie) is the designator of
//    the place and becomes the prefix: whole when it holds a digit (N8BJQ/KH9 -> KH9,
//    VP2E/DL1ABC -> VP2E), with a '0' after its first two characters when it holds
//    none (PA/N8BJQ -> PA0).
//  - A call-area digit replaces the last digits of the call's own prefix (W1AW/4 -> W4).
//    This is the common reading in contest software; the rule text does not say it, and
//    some keep the home prefix (W1).
//  - Otherwise the call's own prefix: all before its last letters (N8BJQ -> N8,
//    2E0ABC -> 2E0, LY1000X -> LY1000); a call with no digit takes a '0' after its
//    first two characters (XEFTJW -> XE0).
// The prefix does not depend on the country file.
#ifndef LOGBOOK_LOG_CALL_WPX_H
#define LOGBOOK_LOG_CALL_WPX_H

#include <string>
#include <string_view>

namespace logbook {

// Returns the WPX prefix of call (blanks removed, upper case), or an empty string for a
// call with no part left to take it from.
std::string wpx_prefix(std::string_view call);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CALL_WPX_H
