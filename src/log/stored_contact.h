// Whether a record read back from LOGBOOK.dat is a contact the log can take as it
// stands: its key fields as the rules of contact_rules.h would have stored them. The
// engine stores any bytes; a record damaged on disk can hold a DT that is no date or
// an empty call sign, which the log's walks and views cannot place. `logbook check`
// and `logbook repair` judge every live record by this rule (the engine's RecordRule),
// so that such a record is reported and set aside, never walked past.
//
// Rules, for a LOGBOOK record
//  (1) DT is a real day of 1930 to 2029 as YYMMDD.
//  (2) TIME is a time of day as HH:MM:SS.
//  (3) CALLSIGN is a call sign as call_sign_text leaves it: not empty, upper case,
//      letters, digits and '/'.
//  (4) Every field of a key (DT, TIME, CALLSIGN, PF1, ZON3) holds its text and then
//      blanks to its width, as field_set writes it: the index enters the whole width,
//      so bytes after a NUL inside the field would give a key that the text, which
//      every view shows and every search names, does not.
// A record of another schema file is not judged. Pure function; no state.
#ifndef LOGBOOK_LOG_STORED_CONTACT_H_
#define LOGBOOK_LOG_STORED_CONTACT_H_

#include <string>

#include <logbook/logbook.h>

namespace logbook {

// What is wrong with record (record_size(file) bytes, as the data file holds them) by
// the rules above, as a phrase naming the field ("its DT is not a date of 1930 to
// 2029"; the repair rejects file shows its bytes); "" when nothing is, and for every
// file but LOGBOOK.
std::string stored_contact_fault(FileNo file, const char* record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_STORED_CONTACT_H_
