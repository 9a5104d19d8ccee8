// The records repair sets aside, as a person reads them: one line per record naming
// its file, its RecNo and every field, so that a record taken out of the log can be
// looked at and entered again by hand.
//
// A line: "LOGBOOK record 9: DT=261222 TIME=09:15:00 CALLSIGN=DL1ABC ...", fields in
// layout order under their element names. A field shows its text up to its
// terminator, trailing blanks left out (or, when bytes other than blanks and NULs come
// after a NUL inside its width, up to the last of them, the NUL as \x00); a text that is empty or
// holds a blank, a quote, a backslash or a byte outside 0x21..0x7E is shown in double quotes, with
// \", \\ and \xNN for those. Single-threaded.
#ifndef LOGBOOK_RECOVERY_REJECTS_H_
#define LOGBOOK_RECOVERY_REJECTS_H_

#include <cstdint>
#include <string>

#include <logbook/logbook.h>

namespace logbook {

// The file every repair appends its set-aside records to, in the database folder.
inline constexpr const char* kRejectsFile = "repair-rejects.txt";

// The line of record rec of file, whose record_size(file) bytes are record.
std::string record_line(FileNo file, RecNo rec, const std::uint8_t* record);

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_REJECTS_H_
