// What an import changed: each value of a field the log holds that the export of the
// stored record would not give back as it was read. The comparison is made against
// the exporter itself (adif_contact_fields), field by field, so that no change made
// anywhere on the way to the stored record (a rule, a default filled in, a start time
// moved) can go unreported.
//
// Equal are values that differ only in case or padding: blanks around a value, the
// leading zeros and a zero fraction of a number (CQZ 05 and 5, TX_PWR 100.0 and 100),
// the seconds 00 of a time (TIME_ON 1200 and 120000), and a former mode the ADIF
// standard reads as a submode of its mode (MODE USB and MODE SSB, SUBMODE USB).
// A field read empty or absent has no value to lose; fields the log does not hold
// (FREQ, NAME, ...) are the caller's to count.
#ifndef LOGBOOK_LOG_ADIF_CHANGES_H_
#define LOGBOOK_LOG_ADIF_CHANGES_H_

#include <map>
#include <string>
#include <vector>

#include "log/adif_reader.h"

namespace logbook {

struct AdifChange {
  std::string field;  // the ADIF name of the value read, e.g. "TX_PWR"
  std::string line;   // the field and what became of its value, e.g. "TX_PWR 5.5 stored as 6"
};

// The changes of read in record (a LOGBOOK record, record_size(0) bytes), in the order
// of the fields export writes. A field with an entry in reasons (its ADIF name to the
// words that follow the name: "moved: a contact with ...") is said so; any other is
// said as "FIELD value stored as value" or "FIELD value left out". An entry in reasons
// for a field the log does not hold ("FREQ": "14.074 lies on 20m, not on BAND 40m: ...")
// is a change of its own, said after the others.
std::vector<AdifChange> adif_changes(const AdifRecord& read, const char* record,
                                     const std::map<std::string, std::string>& reasons);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_CHANGES_H_
