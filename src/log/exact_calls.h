// The exact calls of the country file ('=' entries) as the log's folder keeps them:
// each call with its entity's primary prefix and the CQ zone and position it overrides,
// in the file PFX_CALL.bin beside the prefix tables. `logbook prefixes load` makes the
// file whole (written under another name, then renamed over the old one); a lookup
// reads it whole.
//
// PFX_CALL.bin, integers little-endian:
//   Header, 16 bytes
//     0  8 bytes  "LBEXACT1"
//     8  uint32   the number of records
//    12  uint32   FNV-1a (32 bits) of every byte after the header
//   Records, one after the other, in strictly ascending byte order of their calls;
//   the file ends with the last one:
//     uint8 L (1..255), L bytes  the call (A-Z 0-9 /)
//     uint8 P (1..5), P bytes    the entity's primary prefix (PFX of PREFIX)
//     uint8 flags                bit 0: a CQ zone follows; bit 1: a position follows;
//                                no other bit is set
//     uint8 zone (1..40)         when bit 0 is set
//     6 + 6 bytes                when bit 1 is set: latitude and longitude in the form
//                                of prefix_tables.h ("051.5N", "091.9W")
//
// Invariants of a decoded list
//  (1) Calls are non-empty, made of A-Z 0-9 '/', unique and in ascending order.
//  (2) Every entity prefix is 1..5 bytes, without blanks.
//  (3) zone is empty or two digits 01..40; latitude and longitude are both empty or
//      both in the six-character form.
// Decoding never reads outside the bytes it is given: a file that breaks any rule
// above is refused as a whole.
#ifndef LOGBOOK_LOG_EXACT_CALLS_H
#define LOGBOOK_LOG_EXACT_CALLS_H

#include <string>
#include <string_view>
#include <vector>

namespace logbook {

constexpr const char* kExactCallsFile = "PFX_CALL.bin";

struct ExactCall {
  std::string call;
  std::string entity;     // the entity's primary prefix
  std::string zone;       // the call's own CQ zone, two digits; empty: the entity's
  std::string latitude;   // the call's own position; both empty: the entity's
  std::string longitude;  //
};

// The bytes of the file for calls. Requires: calls meet the invariants (1)-(3), in
// any order; they are written in ascending order.
std::string exact_calls_encode(std::vector<ExactCall> calls);

// Decodes bytes into calls. Returns "" when they are a sound file, else what is wrong
// with them (calls is then empty).
[[nodiscard]] std::string exact_calls_decode(std::string_view bytes, std::vector<ExactCall>& calls);

// The record of call in calls (ascending, as decoded), or nullptr.
const ExactCall* exact_call_find(const std::vector<ExactCall>& calls, std::string_view call);

// Writes calls as folder's PFX_CALL.bin: to a file of another name in folder, sent to
// the disk, then renamed over PFX_CALL.bin, so that the file is always the old one or
// the new one whole. Returns 0, or -1 with errno (the other file removed, PFX_CALL.bin
// as it was).
[[nodiscard]] int exact_calls_write(const std::string& folder, const std::vector<ExactCall>& calls);

enum class ExactCallsState { sound, missing, damaged };

// Reads folder's PFX_CALL.bin into calls. missing when there is no such file, damaged
// (with what is wrong in problem) when it cannot be read or decoded; calls is empty
// unless sound.
ExactCallsState exact_calls_read(const std::string& folder, std::vector<ExactCall>& calls,
                                 std::string& problem);

}  // namespace logbook

#endif  // LOGBOOK_LOG_EXACT_CALLS_H
