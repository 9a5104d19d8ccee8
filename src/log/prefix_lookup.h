// Looking up a call sign in the stored prefix tables: its entity, primary prefix, CQ
// zone and position as PREFIX, PFX_TRANS and OFFSET hold them.
//
// The call is taken apart with the call rules of call_parts.h and matched by the rules
// of the country-file lookup (call_lookup.h), with the prefixes of PFX_TRANS in place
// of the file's prefix entries:
//  - /MM and /AM: in no entity.
//  - Of two or more parts, the shortest that matches a prefix names the place (the
//    first on a tie).
//  - A call-area digit (W1AW/6): the home call's entity, with the values of the home
//    prefix moved to the new area (W6) when that prefix is the same entity's.
//  - The part chosen matches the longest prefix of PFX_TRANS it starts with (10
//    characters down to 1); that prefix's entity gives the values, and the OFFSET
//    record of that prefix, when there is one, its zone and position.
// What differs from the country-file lookup: the tables hold no exact calls, so a call
// the file lists whole (=N2NL/MM, =VE2EM/M, =G4XYZ) is looked up by its prefix like
// any other, and an /MM or /AM call is never in an entity. Award-only entities are not
// stored, as in the country-file lookup's DXCC scope. A prefix whose override OFFSET
// cannot hold (prefix_tables.h) gives its entity's zone and position. ITU zones,
// continents and UTC offsets are not stored at all.
// Single-threaded, on the engine's open files; a lookup changes no record.
#ifndef LOGBOOK_LOG_PREFIX_LOOKUP_H
#define LOGBOOK_LOG_PREFIX_LOOKUP_H

#include <string>
#include <string_view>

#include "log/call_lookup.h"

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
  std::string matched;                      // the PFX_TRANS prefix that matched
  bool overridden = false;                  // zone and position come from matched's OFFSET record
};

// Looks call up in the open tables. Requires: PREFIX, PFX_TRANS and OFFSET are open.
StoredLookup stored_lookup(std::string_view call);

// Opens the prefix tables in folder, looks call up and closes them. Returns 0 with
// result set; 1 when the tables are missing from folder or hold no entity (result is
// then unknown). Requires: nothing is open in the process.
int prefixes_lookup(const std::string& folder, std::string_view call, StoredLookup& result);

}  // namespace logbook

#endif  // LOGBOOK_LOG_PREFIX_LOOKUP_H
