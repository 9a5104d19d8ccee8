// Looking up a call sign in the country file: which entity a station is in and the
// zones, continent, position and UTC offset that hold for it.
//
// A call is matched against the index in this order:
//  1. The whole call, blanks removed and upper-cased, as an exact call ('=' entries), so that
//     calls the file lists with their slashes (=W1AW/KG4, =N2NL/MM) win over any rule.
//  2. The call is cut at each '/' and the parts after the first that do not change
//     where the station is are dropped (P, M, QRP, ...: see call_parts.h).
//  3. MM (maritime mobile) or AM (aeronautical mobile) after the first part: the station
//     is in no entity. Some loggers keep the home entity instead; here a /MM or /AM call
//     has an entity only when the file lists it whole (step 1).
//  4. A single digit after the call (W1AW/4) is a move to another call area of the same
//     country: the entity is the home call's, and the values are those of the home
//     prefix with its last digits replaced by the new one (W1 -> W4, looked up as a
//     prefix). Where that prefix belongs to another entity (KH6ABC/8 -> KH8, American
//     Samoa) practice differs; here the home entity keeps its home values.
//  5. Of two or more parts left, the shortest names the place (DL/G4ABC, KH6/W1AW,
//     VP2E/DL1ABC, VE3ABC/W4); on a tie, the first. Where that part matches no prefix
//     the others are tried in turn, shortest first. Practice differs here too (some
//     programs prefer the part that does not look like a call); the length rule needs
//     nothing but the call. A call-area digit beside such a place is ignored.
//  6. The part chosen is matched as an exact call (only when it is the station's own
//     call, not a place), else by the longest prefix entry it starts with; the markers
//     of that entry apply.
//
// Invariants of a CtyIndex
//  (1) Every key of exact and prefixes is an entry text of file, and names that entry
//      (but see (2)).
//  (2) With CtyScope::dxcc no key names an entry of an award-only ('*') entity: an
//      exact call of one (=IT9CKA/CA of Sicily) names the prefix entry of a DXCC
//      entity that its whole text starts with, the longest (I, Italy), so that the file's
//      word on where the station is holds and its slashes do not move it (to CA,
//      Chile). With CtyScope::all such an entry wins over another of the same text.
//  (3) The release marks (=VERSION, =VER followed by digits) are in no key.
// Single-threaded use only; a lookup changes nothing.
#ifndef LOGBOOK_LOG_CALL_LOOKUP_H
#define LOGBOOK_LOG_CALL_LOOKUP_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "log/cty_file.h"

namespace logbook {

// Which entities a lookup may find: the DXCC entities alone, or also the ones that
// count for some awards only (a call IT9ABC is then in Sicily rather than in Italy).
enum class CtyScope { dxcc, all };

// An entry of the index's file: entities[entity].entries[entry].
struct CtyEntryRef {
  std::size_t entity = 0;
  std::size_t entry = 0;
};

struct CtyIndex {
  CtyFile file;
  std::unordered_map<std::string, CtyEntryRef> exact;     // '=' entries by call
  std::unordered_map<std::string, CtyEntryRef> prefixes;  // the others by prefix
  std::size_t longest_prefix = 0;                         // characters
};

// Builds the index of file's entries for scope. Where two entries of one kind share
// their text (and scope gives neither precedence), the first in the file is kept.
CtyIndex cty_index(CtyFile file, CtyScope scope = CtyScope::dxcc);

enum class CallStatus {
  found,                // entity, entry and place are set
  maritime_mobile,      // /MM: in no entity
  aeronautical_mobile,  // /AM: in no entity
  unknown,              // empty, or no entry matches
};

struct CallLookup {
  CallStatus status = CallStatus::unknown;
  const CtyEntity* entity = nullptr;  // into the index's file; null unless found
  const CtyEntry* entry = nullptr;    // the entry that matched
  CtyPlace place;                     // the entity's values with the entry's markers
};

// Looks call up in index by the rules above. The pointers of the result stay valid as
// long as index lives unchanged.
CallLookup lookup(const CtyIndex& index, std::string_view call);
CallLookup lookup(const CtyIndex&& index, std::string_view call) = delete;  // would dangle

}  // namespace logbook

#endif  // LOGBOOK_LOG_CALL_LOOKUP_H
