// Reading ADI, the text form of the ADIF standard, at the level of its syntax: a header
// (free text and fields, closed by <EOH>) and records (fields closed by <EOR>). What a
// field means is not known here.
//
// A field is a tag <NAME:LEN> or <NAME:LEN:T> followed by LEN bytes of data.
// Names, type indicators, <EOH> and <EOR> are case-insensitive; LEN counts bytes (leading
// zeros allowed); everything between two tags is ignored. The input has a header
// exactly when its first byte is not '<'. Real files break the rules, so the reader
// never gives up on an input: each malformed tag becomes a problem with its byte
// offset and reading goes on at the next '<'. Header fields (ADIF_VER, PROGRAMID, ...)
// are never read as a record's: inside a record they are problems and left out, and
// header fields closed by <EOH> at the start of a file that begins with '<' are read as
// its header (a problem too).
//
// Invariants
//  (1) Every view in a result (header text, names, values) points into the input; the
//      caller keeps the input alive while it uses them. Values are never copied.
//  (2) A record holds each name (compared upper-cased) at most once: the first occurrence
//      is kept, later ones are counted in `repeated` and reported as problems.
//  (3) Every field's name passes adif_name_ok, and its type is 0 or an upper-case letter.
//  (4) A record has at least one field; only the last record of an input can be
//      unterminated (the input ended before its <EOR>), and that is a problem.
// Single-threaded; a scan is plain data that one caller advances.
#ifndef LOGBOOK_LOG_ADIF_READER_H_
#define LOGBOOK_LOG_ADIF_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace logbook {

struct AdifField {
  std::string_view name;   // as read
  std::string key;         // the name upper-cased
  char type = 0;           // the type indicator upper-cased; 0 when none
  std::string_view value;  // the data bytes; empty for <NAME:0>
};

struct AdifRecord {
  std::vector<AdifField> fields;  // in input order
  std::size_t offset = 0;         // byte offset of the '<' of the first field
  std::size_t repeated = 0;       // occurrences of a name already in the record, dropped
  bool terminated = true;         // false when the input ended before this record's <EOR>
};

struct AdifHeader {
  bool present = false;           // a header closed by <EOH> was read
  std::string_view text;          // the bytes before the first '<' (the whole free text)
  std::vector<AdifField> fields;  // the header's fields, in input order
  std::size_t repeated = 0;       // as in AdifRecord
};

// A piece of the input that a reader of the ADIF standard would call wrong: where it
// starts and a readable line about it that ends with what was done with it, for
// example "length is not a number: <CALL:5x>; skipped to the next '<'" or "field CALL
// given twice in record 12; the first kept".
struct AdifProblem {
  std::size_t offset;
  std::string text;
};

// Where a streaming read stands. Made by adif_open, advanced by adif_next.
struct AdifScan {
  std::string_view input;
  std::size_t pos = 0;  // the next byte to read
  AdifHeader header;
  std::vector<AdifProblem> problems;  // every problem met so far, in input order
  std::size_t records = 0;            // records read so far
};

// The whole of an input read at once.
struct AdifFile {
  AdifHeader header;
  std::vector<AdifRecord> records;
  std::vector<AdifProblem> problems;
};

// True when name can be a field name: not empty, printable ASCII without any of
// , : < > { }, and neither starting nor ending with a space.
bool adif_name_ok(std::string_view name);

// Reads the header of input, if it has one, and returns a scan standing at the first
// record. Text followed by fields that reach <EOR> or the end before any <EOH> is no
// header: header.present is false, its text is kept, its fields are read again as
// records and the problem is reported once.
AdifScan adif_open(std::string_view input);

// Reads the next record into record (replacing what it held) and returns true; returns
// false, with record emptied, when the input holds no more fields. Problems met on the
// way are appended to scan.problems. A length that runs past the end of the input ends
// it: the fields before it still form a last record.
bool adif_next(AdifScan& scan, AdifRecord& record);

// Reads all of input: adif_open, then adif_next until it returns false.
AdifFile adif_read(std::string_view input);

// The line (from 1) of input on which each problem starts; one pass when the problems
// are in input order.
std::vector<std::size_t> adif_lines(std::string_view input,
                                    const std::vector<AdifProblem>& problems);

// The field of fields whose key is key (upper case), or nullptr.
const AdifField* adif_find(const std::vector<AdifField>& fields, std::string_view key);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_READER_H_
