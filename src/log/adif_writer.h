// Writing ADI, the text form of the ADIF standard: a header and records of fields, each
// field as <NAME:LEN>value or <NAME:LEN:T>value.
//
// Invariants of what is written
//  (1) Names and type indicators are upper case; LEN is the value's byte count, without
//      leading zeros.
//  (2) A field with an empty value is left out; nothing else is changed, so reading what
//      was written (adif_read) gives back every other field, its value byte for byte.
//  (3) A field whose name fails adif_name_ok, or whose type is neither 0 nor a letter, is
//      never written: the call that holds it writes nothing and returns false.
// The functions append to a string the caller owns; they keep no state.
#ifndef LOGBOOK_LOG_ADIF_WRITER_H_
#define LOGBOOK_LOG_ADIF_WRITER_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "log/adif_reader.h"

namespace logbook {

struct AdifHeaderOut {
  std::string_view text = "ADIF export";  // the free-text line
  std::string_view version = "3.1.8";     // ADIF_VER; empty: left out
  std::string_view program_id;            // PROGRAMID; empty: left out
  std::string_view program_version;       // PROGRAMVERSION; empty: left out
  std::string_view created;               // CREATED_TIMESTAMP; empty: left out
};

// Appends the header: its text on a line of its own (each '<' in it written as '(', and
// "ADIF export" when it is empty, so that the output starts with text), then its fields
// on one line, then <EOH> and a newline.
void adif_write_header(std::string& out, const AdifHeaderOut& header);

// Appends <NAME:LEN>value or, when type is not 0, <NAME:LEN:T>value, then a space; appends
// nothing for an empty value. Type indicators belong to application-defined (APP_...)
// and user-defined fields; the ADIF standard's own fields are written without one.
// Returns false, appending nothing, when name or type cannot be written (see (3)).
[[nodiscard]] bool adif_write_field(std::string& out, std::string_view name, std::string_view value,
                                    char type = 0);

// Appends fields (by name, type and value) and <EOR> and a newline. Returns false,
// appending nothing, when one of them cannot be written.
[[nodiscard]] bool adif_write_record(std::string& out, const std::vector<AdifField>& fields);

// t in UTC as CREATED_TIMESTAMP wants it: "YYYYMMDD HHMMSS".
std::string adif_timestamp(std::chrono::system_clock::time_point t);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_WRITER_H_
