// Writing ADX, the XML form of the ADIF standard (its layout is drawn in adx_reader.h):
// the XML declaration, <ADX>, a <HEADER> and <RECORDS> of <RECORD>s, one a line.
//
// Invariants of what is written
//  (1) The output is a well-formed UTF-8 XML document once adx_write_end has closed it,
//      whatever the bytes of the values: '&', '<' and '>' are written as entities and
//      CR as &#13; (XML would read it as a line end), so that reading what was written
//      (adx_reader.h) gives back every value byte for byte, as long as it is UTF-8 and
//      holds no control character but tab, LF and CR. Of a value that is not, each
//      byte that begins no UTF-8 character is read as Latin-1 and each other control
//      character written as a space: XML can carry neither.
//  (2) APP_P_F is written as <APP PROGRAMID="P" FIELDNAME="F" TYPE="T">; any other
//      field as the element of its name, upper case, with TYPE="T" when it has a type.
//      A field with an empty value is left out.
//  (3) A field whose name is no XML name (letters, digits, '_', '.' and '-', starting
//      with a letter or '_'), or whose type is neither 0 nor a letter, is never written:
//      the call that holds it writes nothing and returns false.
// The functions append to a string the caller owns; they keep no state.
#ifndef LOGBOOK_LOG_ADX_WRITER_H_
#define LOGBOOK_LOG_ADX_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "log/adif_reader.h"
#include "log/adif_writer.h"

namespace logbook {

// Appends the XML declaration, <ADX>, the header's text as an XML comment, <HEADER>
// with its fields on one line, and <RECORDS>, each on a line of its own.
void adx_write_header(std::string& out, const AdifHeaderOut& header);

// Appends <RECORD>, the fields, </RECORD> and a newline. Returns false, appending
// nothing, when one of them cannot be written (see (3)).
[[nodiscard]] bool adx_write_record(std::string& out, const std::vector<AdifField>& fields);

// Appends </RECORDS> and </ADX>, which close the document.
void adx_write_end(std::string& out);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADX_WRITER_H_
