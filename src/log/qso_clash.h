// The stored contact a new or changed contact meets in the open LOGBOOK: one that is
// the same QSO (same_qso.h), or one that holds its key 1 value (date, start time and
// call) while being another QSO, and the first free second that contact could move to.
// Every stored contact that can be the same QSO starts in the minute of the contact's
// start, so the search reads key 1 over that minute only; which starts count as given
// to the minute is decided among the contacts of that minute (same_qso.h).
//
// Invariants
//  (1) A same QSO is found before a key clash: a contact that is both is the same QSO.
//  (2) The contact whose key 1 value is self (the contact being changed, as stored) is
//      never met: a contact compared with itself is no clash.
//  (3) A free second meets no stored contact, by either kind of clash.
// Requires: LOGBOOK (FileNo 0) is open. Nothing is written; key 1's cursor and the
// current record move.
#ifndef LOGBOOK_LOG_QSO_CLASH_H_
#define LOGBOOK_LOG_QSO_CLASH_H_

#include <string>
#include <vector>

namespace logbook {

enum class ClashKind {
  none,      // the contact meets no stored one
  same_qso,  // a stored contact is the same QSO
  same_key,  // a stored contact has its date, start time and call but is another QSO
};

struct Clash {
  ClashKind kind = ClashKind::none;
  std::vector<char> stored;  // the stored contact met; empty for none
};

// The stored contact the contact of record meets; self is the key 1 value
// (kKeyBufferSize bytes) of a stored contact to leave out, or nullptr.
Clash find_clash(const char* record, const char* self);

// Sets DT and TIME of record to the first second after its start at which it meets no
// stored contact (self left out as for find_clash). False, record unchanged, when no
// such second comes before 2030.
bool move_to_free_second(char* record, const char* self);

// A stored contact as messages name it: "DL1ABC 2026-12-01 12:00:00 20m CW" (band and
// mode as they are shown, each left out when empty).
std::string qso_named(const char* record);
// Its band and mode as qso_named shows them ("20m CW", "20m", ""), for "stored on ...".
std::string band_and_mode(const char* record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_QSO_CLASH_H_
