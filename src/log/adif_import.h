// An ADIF record as a LOGBOOK record: each field of the ADIF standard that the log
// holds, taken into its element by the contact rules (the ADIF names and rules of the
// field table, contact_fields.h; the mapping of adif_export.h, read the other way). A record
// without a usable call, date or start time is rejected with the reason; any other value that does
// not fit its element costs the contact nothing: the contact is stored without it, or with the
// documented conversion, and the reason is kept for adif_changes (adif_changes.h), which finds
// every value the stored record does not give back.
//
//   QSO_DATE  YYYYMMDD of 1930 to 2029         TIME_ON  HHMM or HHMMSS ("HH:MM:SS")
//   TIME_OFF  HHMM or HHMMSS ("HH:MM")          CALL     upper case
//   RST_SENT / RST_RCVD  as is, at most 3       BAND     the stored form (FREQ when absent;
//                                                       a FREQ on another band is noted)
//   MODE, SUBMODE  the submode when it fits, else the mode
//   TX_PWR  whole watts ("50W" is 50)           COMMENT  cut at 30 bytes, at a character
//   QSL_RCVD  Y N R I (V is Y)                   CQZ      1 to 40, two digits, zero-padded
//   APP_LOGBOOK_PF1  PF1, a prefix as the prefix tables hold one (prefix_text)
// A value other than of CALL, QSO_DATE and TIME_ON that holds a NUL byte is taken up to
// it, and that is a reason. Every other field is left aside and counted by the caller.
#ifndef LOGBOOK_LOG_ADIF_IMPORT_H_
#define LOGBOOK_LOG_ADIF_IMPORT_H_

#include <map>
#include <string>
#include <vector>

#include "log/adif_reader.h"

namespace logbook {

struct ImportedContact {
  std::vector<char> record;   // the LOGBOOK record, when not rejected
  std::string rejected;       // why the record cannot be a contact; "" when taken
  std::string rejected_kind;  // the reason in short, for counting: "CALL missing"
  // Why a value may not be given back as read, by ADIF name, in the words that follow
  // the name ("left out: report 5999 is 4 characters; at most 3 fit"). A step that
  // changes the record later adds its own ("moved: ...") before adif_changes is asked.
  std::map<std::string, std::string> reasons;
  long unknown = 0;  // fields of the record the log does not hold
};

// The contact an ADIF record gives.
ImportedContact adif_contact(const AdifRecord& record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_IMPORT_H_
