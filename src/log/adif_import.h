// An ADIF record as a LOGBOOK record: each field of the ADIF standard that the log
// holds, taken into its element by the contact rules (the mapping of adif_export.h,
// read the other way). A record without a usable call, date or start time is
// rejected with the reason; any other value that does not fit its element costs the
// contact nothing: the contact is stored without it, or with the documented
// conversion, and the change is named.
//
//   QSO_DATE  YYYYMMDD of 1930 to 2029         TIME_ON  HHMM or HHMMSS ("HH:MM:SS")
//   TIME_OFF  HHMM or HHMMSS ("HH:MM")          CALL     upper case
//   RST_SENT / RST_RCVD  as is, at most 3       BAND     the stored form (FREQ when absent)
//   MODE, SUBMODE  the submode when it fits, else the mode
//   TX_PWR  whole watts ("50W" is 50)           COMMENT  cut at 30 bytes, at a character
//   QSL_RCVD  Y N R I (V is Y)                   CQZ      two digits, zero-padded
//   APP_LOGBOOK_PF1  PF1, as this program exports it
// Every other field is left aside and counted by the caller.
#ifndef LOGBOOK_LOG_ADIF_IMPORT_H_
#define LOGBOOK_LOG_ADIF_IMPORT_H_

#include <string>
#include <vector>

#include "log/adif_reader.h"

namespace logbook {

struct ImportedContact {
  std::vector<char> record;                 // the LOGBOOK record, when not rejected
  std::string rejected;                     // why the record cannot be a contact; "" when taken
  std::string rejected_kind;                // the reason in short, for counting: "CALL missing"
  std::vector<std::string> changes;         // each value dropped or changed, with the reason
  std::vector<std::string> fields_changed;  // the ADIF name of each change, for counting
  long unknown = 0;                         // fields of the record the log does not hold
};

// The contact an ADIF record gives.
ImportedContact adif_contact(const AdifRecord& record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_IMPORT_H_
