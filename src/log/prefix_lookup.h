// Looking up a call sign in the stored prefix tables: its entity, primary prefix, CQ
// zone and position as PREFIX, PFX_TRANS, OFFSET and the exact calls of PFX_CALL.bin
// (exact_calls.h) hold them.
//
// The call is taken apart with the call rules of call_parts.h and matched by the rules
// of the country-file lookup (call_lookup.h), with the prefixes of PFX_TRANS and the
// calls of PFX_CALL.bin in place of the file's entries:
//  - The whole call as an exact call first (=4U1UN, =W1AW/KG4, =N2NL/MM).
//  - /MM and /AM: in no entity.
//  - Of two or more parts, the shortest that matches a prefix names the place (the
//    first on a tie).
//  - A call-area digit (W1AW/6): the home call's entity (its exact call, else its
//    prefix), with the values of the home prefix moved to the new area (W6) when that
//    prefix is the same entity's.
//  - The part chosen, when it is the station's own call, as an exact call; else the
//    longest prefix of PFX_TRANS it starts with (10 characters down to 1). The
//    entity of what matched gives the values; the exact call's own zone and position,
//    or the OFFSET record of the prefix when there is one, replace its entity's.
// Award-only entities are not stored, as in the country-file lookup's DXCC scope. A
// prefix whose override OFFSET cannot hold (prefix_tables.h) gives its entity's zone
// and position. ITU zones, continents and UTC offsets are not stored at all. Without
// a sound PFX_CALL.bin (tables loaded by an older version, or a damaged file) calls
// are matched by their prefixes alone; an exact call whose entity PREFIX does not hold
// (a PFX_CALL.bin left from an earlier load) is passed over.
// Single-threaded, on the engine's open files and the exact calls read last; a lookup
// changes no record.
#ifndef LOGBOOK_LOG_PREFIX_LOOKUP_H
#define LOGBOOK_LOG_PREFIX_LOOKUP_H

#include <string>
#include <string_view>

#include "log/call_lookup.h"
#include "log/exact_calls.h"

namespace logbook {

// The stored values that hold for a call, texts as the fields hold them without their
// trailing blanks.
struct StoredLookup {
  CallStatus status = CallStatus::unknown;  // found, maritime_mobile, aeronautical_mobile, unknown
  std::string entity;                       // CTY
  std::string prefix;                       // the entity's primary prefix (PFX)
  std::string zone;                         // CQ zone, two digits: ZON, or ZON_OFF of an override
  std::string latitude;                     // in the form of prefix_tables.h: LAT, or LAT_OFF
  std::string longitude;                    // LON, or LON_OFF
  std::string matched;      // the PFX_TRANS prefix that matched, or "=" and the exact call
  bool overridden = false;  // zone and position come from matched: its OFFSET record or
                            // the exact call's own values
};

// Looks call up in the open tables and the exact calls read last. Requires: PREFIX,
// PFX_TRANS and OFFSET are open.
StoredLookup stored_lookup(std::string_view call);

// Reads folder's PFX_CALL.bin for the lookups that follow, in place of the exact
// calls read before; when it is missing or damaged (problem says how), lookups use
// none. Returns the state of the file.
ExactCallsState prefix_exact_calls_read(const std::string& folder, std::string& problem);

// Opens the prefix tables in folder for reading only (beside other readers), reads its
// exact calls, looks call up and closes the tables. Returns 0 with result set; 1 when
// the tables are missing from folder or hold no entity (result is then unknown). Requires: nothing
// is open in the process.
int prefixes_lookup(const std::string& folder, std::string_view call, StoredLookup& result);

}  // namespace logbook

#endif  // LOGBOOK_LOG_PREFIX_LOOKUP_H
