// The country file: reading the text of a cty.dat file into entities, each with its
// values and the prefixes and exact calls that belong to it.
//
// The text is a list of records. A record opens with an entity line in column 1 of
// eight fields, each ended by ':' and padded with spaces:
//   name: CQ zone: ITU zone: continent: latitude: longitude: UTC offset: primary prefix:
// and goes on with indented lines of entries separated by commas, ended by ';'. An entry
// is a prefix, or with a leading '=' a complete call, followed by any of the markers
// (cq) [itu] <lat/lon> {continent} ~utc~ that override the entity's values for it.
//
// Signs: the file gives west longitudes and the UTC offsets of places west of Greenwich
// as positive numbers (local time = UTC - value). Here both take the usual sign instead:
// east longitudes are positive and local time = UTC + utc_offset (USA -5, Japan +9).
// Marker values are converted the same way.
//
// Invariants of a parsed CtyFile
//  (1) Every entity has a non-empty name and primary prefix, zones in 1..40 (CQ) and
//      1..90 (ITU), a continent of AF AN AS EU NA OC SA, latitude in -90..90 and
//      longitude in -180..180; so has every override.
//  (2) Every entry's text is non-empty and made of A-Z, 0-9 and '/' only.
//  (3) Entities and their entries keep the order of the file.
// Reading never fails as a whole: a malformed record or entry is left out and named in
// problems, with the line it stands on (lines count from 1).
#ifndef LOGBOOK_LOG_CTY_FILE_H
#define LOGBOOK_LOG_CTY_FILE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logbook {

// Where a station is and what it counts as: the values an entity gives all its calls,
// or those of one entry once its markers are applied.
struct CtyPlace {
  int cq_zone = 0;
  int itu_zone = 0;
  std::string continent;  // two letters: AF AN AS EU NA OC SA
  double latitude = 0;    // degrees, north positive
  double longitude = 0;   // degrees, east positive
  double utc_offset = 0;  // hours; local time = UTC + utc_offset
};

// One prefix or exact call of an entity and the markers written after it.
struct CtyEntry {
  std::string text;    // without the '=' and the markers
  bool exact = false;  // written with '=': matches only the whole call
  std::optional<int> cq_zone;
  std::optional<int> itu_zone;
  std::optional<std::string> continent;
  std::optional<double> latitude;  // set together with longitude
  std::optional<double> longitude;
  std::optional<double> utc_offset;
  int line = 0;  // where the entry stands in the file
};

struct CtyEntity {
  std::string name;
  std::string prefix;  // the primary prefix, a label, without the leading '*'
  // The prefix was written with '*': the entity counts for some awards (CQ, WAE) only,
  // not as a DXCC entity.
  bool award_only = false;
  CtyPlace place;
  std::vector<CtyEntry> entries;
  int line = 0;  // of the entity line
};

struct CtyProblem {
  int line = 0;
  std::string message;
};

struct CtyFile {
  std::vector<CtyEntity> entities;
  std::vector<CtyProblem> problems;
};

// Parses the text of a country file. Never fails: what cannot be read is named in
// problems. An entity whose entity line is malformed is left out with all its entries;
// a malformed entry is left out alone; a record cut short (by the end of the text or by
// the next entity line) keeps the entries read before the cut. Accepts LF and CRLF.
CtyFile cty_parse(std::string_view text);

// Reads the country file at path and parses it. A file that cannot be read gives no
// entities and one problem at line 0 that names the path.
CtyFile cty_read(const std::string& path);

// Whether call is one of the marks of the file's release listed as exact calls
// (=VERSION, =VER followed by digits), which no station uses.
bool cty_release_mark(std::string_view call);

// Returns the values of entity's place with entry's markers applied.
CtyPlace cty_entry_place(const CtyEntity& entity, const CtyEntry& entry);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CTY_FILE_H
