// Reading ADI, the text form of the ADIF standard, at the level of its syntax: a header
// (free text and fields, closed by <EOH>) and records (fields closed by <EOR>). What a
// field means is not known here.
//
// A field is a tag <NAME:LEN> or <NAME:LEN:T> followed by LEN bytes of data.
// Names, type indicators, <EOH> and <EOR> are case-insensitive; LEN counts bytes (leading
// zeros allowed); everything between two tags is ignored (the "// text" LoTW writes after
// a value among it). <APP_LoTW_EOF>, the record that closes a LoTW report, is the end
// of the input: nothing after it is read. The input has a header
// exactly when its first byte is not '<'. Real files break the rules, so the reader
// never gives up on an input: each malformed tag becomes a problem with its byte
// offset and reading goes on at the next '<'. Header fields (ADIF_VER, PROGRAMID, ...)
// are never read as a record's: inside a record they are problems and left out, and
// header fields closed by <EOH> at the start of a file that begins with '<' are read as
// its header (a problem too).
//
// A length can be wrong, and a wrong one must not swallow the records after it. A value
// may hold any text, tags and <EOR> included, when its length fits: its end is the end
// of the input or falls before white space or '<'. The reader judges each value that
// holds a '<' (a "well-formed tag" is <EOR>, <EOH> or <NAME:LEN> / <NAME:LEN:T> with a
// name that passes adif_name_ok):
//  - a length that runs past the end of the input, a value whose end falls inside text
//    while a well-formed tag starts in it, and a value that holds a well-formed <EOR>
//    followed (after white space) by a well-formed field tag (the start of a next
//    record, which no field holds in a real file) are cut short: the value is taken up
//    to the first well-formed tag in it (the end of the input when there is none),
//    reading goes on from that tag, and the problem names the tag it was cut at and,
//    once reading has passed what the length took in, how many records it re-found
//    there;
//  - a value that holds a well-formed <EOR> after a well-formed field tag, or ends in
//    one (white space aside), is kept as its length says (a COMMENT may quote a
//    record) but reported: a record may be hidden in it;
//  - a value whose end falls inside text with no tag in it (a length one short) is
//    kept as its length says and reported, the rest of the text left out;
//  - any other value, a COMMENT holding "<EOR>" among its words for one, is kept.
// An <EOR> that closes a record of which no field could be read (after problems) is a
// problem of its own, as a record may be lost there, and so is a header in a file that
// starts with '<' when tags in it could not be read. Those problems alone may have cost
// records (may_cost_records): a wrong length costs no record that none of them owns to.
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
  std::size_t line = 0;           // the line (from 1) on which it starts
  bool may_cost_records = false;  // a length judged wrong or doubtful (see above)
};

// A value cut short whose problem waits for the count of records re-found in what its
// length took in (up to until): problems[problem]; records were read before it, inside
// by the last record that ended within it.
struct AdifCut {
  std::size_t problem;
  std::size_t until;
  std::size_t records;
  std::size_t inside;
};

// Where a streaming read stands. Made by adif_open, advanced by adif_next.
struct AdifScan {
  std::string_view input;
  std::size_t pos = 0;  // the next byte to read
  AdifHeader header;
  std::vector<AdifProblem> problems;  // every problem met so far, in input order
  std::size_t records = 0;            // records read so far
  std::vector<AdifCut> cuts;          // cut values whose count is still open
  std::size_t numbered = 0;           // problems given their line so far
  std::size_t line_at = 0;            // the offset where the line count stands
  std::size_t line = 1;               // the line of line_at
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

// True for the names the ADIF standard gives the header's fields (ADIF_VER,
// CREATED_TIMESTAMP, PROGRAMID, PROGRAMVERSION, USERDEFn), in any case.
bool adif_header_field(std::string_view name);

// Reads the header of input, if it has one, and returns a scan standing at the first
// record. Text followed by fields that reach <EOR> or the end before any <EOH> is no
// header: header.present is false, its text is kept, its fields are read again as
// records and the problem is reported once.
AdifScan adif_open(std::string_view input);

// Reads the next record into record (replacing what it held) and returns true; returns
// false, with record emptied, when the input holds no more fields. Problems met on the
// way are appended to scan.problems, each with its line; a problem of a value cut short
// gets its count of records re-found once reading has passed what the length took in
// (at the latest when adif_next returns false).
bool adif_next(AdifScan& scan, AdifRecord& record);

// Hands over the problems met so far, each with its line, and leaves scan without them,
// so that a long read need not keep them all; none while a cut value waits for its
// count of records re-found (scan.cuts not empty).
std::vector<AdifProblem> adif_take_problems(AdifScan& scan);

// Reads all of input: adif_open, then adif_next until it returns false.
AdifFile adif_read(std::string_view input);

// The field of fields whose key is key (upper case), or nullptr.
const AdifField* adif_find(const std::vector<AdifField>& fields, std::string_view key);

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADIF_READER_H_
