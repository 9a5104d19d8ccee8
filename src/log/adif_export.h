// A LOGBOOK record as an ADIF record: each field that holds a value written as the
// field of the ADIF standard it stands for, in the forms that standard asks for (the
// names, forms and order of the field table, contact_fields.h).
//
//   DT        QSO_DATE   YYMMDD to YYYYMMDD: 30-99 are 19yy, 00-29 are 20yy
//   TIME      TIME_ON    HH:MM:SS to HHMMSS
//   TIME1     TIME_OFF   HH:MM to HHMM
//   CALLSIGN  CALL
//   HRST      RST_SENT   the report given
//   MRST      RST_RCVD   the report received
//   BAND      BAND       the stored form back to the band's ADIF name
//   MODE      MODE, SUBMODE   by the submode table (a stored submode gives its mode)
//   POWER     TX_PWR     watts
//   COMMENT   COMMENT
//   CFM       QSL_RCVD Y for Y (a card), LOTW_QSL_RCVD Y for L, EQSL_QSL_RCVD Y for E,
//             QSL_RCVD as stored for N, R, I
//   ZON3      CQZ        without its leading zero
//   PF1       APP_LOGBOOK_PF1, an application field of type S
// Invariants
//  (1) A blank field writes nothing; every other field writes exactly one ADIF field.
//  (2) Text is written as stored; nothing is cut.
#ifndef LOGBOOK_LOG_ADIF_EXPORT_H_
#define LOGBOOK_LOG_ADIF_EXPORT_H_

#include <chrono>
#include <string>
#include <vector>

namespace logbook {

struct ExportedField {
  const char* name;  // the ADIF name
  std::string value;
  char type = 0;  // the type indicator written; 0 for the ADIF standard's own fields
};

// The fields export writes for a LOGBOOK record (record_size(0) bytes), in the order
// written, each blank one left out.
std::vector<ExportedField> adif_contact_fields(const char* record);

// The two forms of an ADIF file: ADI, the text form, and ADX, the XML form.
enum class AdifForm { adi, adx };

// Appends the header of the ADIF this program writes: text, the ADIF version, the
// program's name (LOGBOOK) and version, and created (adif_timestamp) unless it is "".
void adif_append_header(std::string& out, const std::string& text, const std::string& created);
// Appends the header of an export made at created: "Exported by logbook VERSION" and the
// fields of adif_append_header, stamped with created, in form (ADX: adx_writer.h).
void adif_append_export_header(std::string& out, std::chrono::system_clock::time_point created,
                               AdifForm form = AdifForm::adi);

// Appends the ADIF record of a LOGBOOK record (record_size(0) bytes) to out: in ADI the
// fields, <EOR> and a newline; in ADX the <RECORD> line.
void adif_append_contact(std::string& out, const char* record, AdifForm form = AdifForm::adi);

// Appends what closes an export of form: nothing for ADI; </RECORDS> and </ADX> for ADX.
void adif_append_end(std::string& out, AdifForm form);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_EXPORT_H_
