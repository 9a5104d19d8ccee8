// The prefix tables: the country file's entities, prefixes and zone overrides as the
// records of PREFIX, PFX_TRANS and OFFSET, and storing a parsed country file in them.
//
// Records
//   PREFIX     one per entity: PFX its primary prefix (without '*'), CTY its name, ZON
//              its CQ zone as two digits ("05"), LAT and LON its position.
//   PFX_TRANS  one per prefix entry: WPX the prefix, PFX its entity's primary prefix.
//   OFFSET     one per prefix entry whose markers change the CQ zone or the position:
//              PF_OFF+NUM_OFF the prefix, its call-area digit apart when it ends in one
//              (W6 -> "W" + "6", AA0 -> "AA" + "0"), else whole with NUM_OFF blank
//              (R8H -> "R8H" + " "); ZON_OFF the zone, LAT_OFF/LON_OFF the position
//              (the entity's where the entry does not change it), CTY_OFF the entity's
//              name. The key is the prefix's own text (offset_key), so the override of
//              the prefix a call matched is found by that prefix.
//
// Coordinates take six characters: degrees rounded to 0.1, three digits before the
// point, then the hemisphere letter: "051.5N", "037.6N", "091.9W", "012.4E". The value
// reads back as the number, negative for S and W (east and north positive, as
// cty_file.h gives them); zero is written N / E.
//
// Exact calls ('=' entries) have no table of their own: storing gathers them, with the
// CQ zone and position their markers give, for PFX_CALL.bin (exact_calls.h); of a call
// listed twice the first of a DXCC entity is kept. An exact call of an award-only
// entity (=IT9CKA/CA of Sicily) counts for the DXCC entity of the longest stored
// prefix its whole text starts with (I, Italy), with that prefix's zone and position:
// the file says where the station is, and its slashes must not move it (to CA, Chile).
//
// What the tables cannot hold is left out and counted by kind (PrefixCounts):
//  - entities that count for some awards only ('*'): the tables are the DXCC list, as
//    the country-file lookup's default scope (CtyScope::dxcc) is;
//  - entities whose primary prefix is longer than 5 or name longer than 25 characters,
//    and a second entity with a primary prefix stored already; the prefixes of an
//    entity left out go with it;
//  - prefixes longer than 10 characters, and a prefix stored already for an entity
//    before it (the first in the file is kept, as in the country-file index);
//  - zone or position overrides on a prefix too long for PF_OFF (over 6 characters
//    ending in a digit, over 5 otherwise);
//  - ITU zone, continent and UTC offset markers: no table has a field for them (the
//    prefix or call itself is stored);
//  - the release marks of the file (=VERSION, =VER20230502), which name no station.
// Nothing is ever cut short.
// Single-threaded, on the engine's open files.
#ifndef LOGBOOK_LOG_PREFIX_TABLES_H
#define LOGBOOK_LOG_PREFIX_TABLES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <logbook/logbook.h>

#include "log/cty_file.h"
#include "log/exact_calls.h"

namespace logbook {

constexpr FileNo kPrefixFile = 1;
constexpr FileNo kPfxTransFile = 2;
constexpr FileNo kOffsetFile = 3;

constexpr std::size_t kPfxWidth = 5;   // PFX and PF_OFF
constexpr std::size_t kWpxWidth = 10;  // WPX

// What storing a country file put in the tables and what it left out, by kind.
struct PrefixCounts {
  long entities = 0;     // PREFIX records
  long prefixes = 0;     // PFX_TRANS records
  long overrides = 0;    // OFFSET records
  long exact_calls = 0;  // gathered for PFX_CALL.bin
  long award_only_entities = 0;
  long long_entity_prefixes = 0;     // primary prefix over 5 characters
  long long_names = 0;               // entity name over 25 characters
  long repeated_entities = 0;        // primary prefix stored already
  long prefixes_of_left_out = 0;     // prefixes of an entity not stored
  long long_prefixes = 0;            // prefix over 10 characters
  long repeated_prefixes = 0;        // prefix stored already
  long long_overrides = 0;           // zone or position override on a prefix too long for PF_OFF
  long markers_without_field = 0;    // prefixes with an ITU zone, continent or UTC marker
  long exact_calls_of_left_out = 0;  // exact calls of an entity not stored
  long repeated_exact_calls = 0;     // exact call gathered already
  long release_marks = 0;            // =VERSION, =VER followed by digits
  long exact_markers_without_field = 0;  // exact calls with an ITU zone, continent or UTC marker
};

// The six-character form of a coordinate in degrees (positive north / east):
// positive is 'N' or 'E', negative 'S' or 'W'. Requires |degrees| <= 180.
std::string coordinate_text(double degrees, char positive, char negative);
// The degrees that text in that form stands for (trailing blanks allowed); nullopt
// for any other text.
std::optional<double> coordinate_value(std::string_view text);

// The OFFSET key 1 value (PF_OFF + NUM_OFF, blank-padded, 6 characters) of the
// override of prefix; empty when prefix is too long to have one.
std::string offset_key(std::string_view prefix);

// Stores every entity, prefix and override of file that the tables can hold, adding
// to counts, and appends to exact the exact calls of the entities stored. Requires:
// PREFIX, PFX_TRANS and OFFSET are open and empty. Returns 0, or -1 with errno when
// the engine refuses a record for another reason than a repeated key (whatever was
// added stays).
int prefix_tables_store(const CtyFile& file, PrefixCounts& counts, std::vector<ExactCall>& exact);

}  // namespace logbook

#endif  // LOGBOOK_LOG_PREFIX_TABLES_H
