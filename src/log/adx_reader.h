// Reading ADX, the XML form of the ADIF standard, into the records the ADI reader gives
// (adif_reader.h), so that an import treats both alike.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ADX>
//     <HEADER><ADIF_VER>3.1.8</ADIF_VER><USERDEF FIELDID="1" TYPE="E"
//     ENUM="{S,M}">SIZE</USERDEF></HEADER> <RECORDS>
//       <RECORD><CALL>DL1ABC</CALL><USERDEF FIELDNAME="SIZE">M</USERDEF>
//               <APP PROGRAMID="LOGBOOK" FIELDNAME="PF1" TYPE="S">DL</APP></RECORD>
//     </RECORDS>
//   </ADX>
//
// A field element gives the field of its name (upper-cased as the key; a TYPE attribute
// gives its type indicator); <APP PROGRAMID="P" FIELDNAME="F"> gives APP_P_F and a
// record's <USERDEF FIELDNAME="F"> gives F, as ADI names them; the header's <USERDEF
// FIELDID="n"> gives USERDEFn with its ENUM or RANGE after a comma. Element names are
// compared without regard to case. A value is the field's text as XML gives it (entities
// and character references resolved, line ends as XML reads them), not trimmed.
//
// What the reader refuses outright, with the line, is a document that is not ADX: no
// well-formed XML, a root other than <ADX>, an element where ADX has none (inside a
// field, or other than <HEADER> and <RECORDS> in <ADX>, other than <RECORD> in
// <RECORDS>), and any DOCTYPE that brings a DTD: a SYSTEM or PUBLIC identifier, an
// internal subset, an entity declaration. No entity is ever expanded but XML's five
// and character references, and nothing outside the input is ever read. Within a
// well-formed ADX document it goes on as the ADI reader does: a field given twice in a
// record (the first kept), a header field in a record, a name the ADIF standard does not
// allow or an APP without its PROGRAMID or FIELDNAME are problems, and left out.
//
// Invariants
//  (1) The parse is streamed: the input is handed to the XML parser in pieces of
//      kAdxPiece bytes, and what the reader holds is the records of at most one piece
//      and the record begun, never the whole document.
//  (2) The views of a record handed out point into the scan; they stay valid until the
//      next adx_next on it. The views of the header stay valid while the scan lives.
//  (3) A record holds each key at most once and at least one field; its offset is the
//      byte offset of its <RECORD>.
// Single-threaded; one scan per input; not copyable.
#ifndef LOGBOOK_LOG_ADX_READER_H_
#define LOGBOOK_LOG_ADX_READER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/adif_reader.h"

namespace logbook {

constexpr std::size_t kAdxPiece = std::size_t{1} << 16;

struct AdxParse;  // the XML parser and what it has read, inside adx_reader.cc

// Where a read of an ADX document stands. Made by adx_open, advanced by adx_next.
struct AdxScan {
  AdxScan();
  AdxScan(AdxScan&&) noexcept;
  AdxScan& operator=(AdxScan&&) noexcept;
  ~AdxScan();

  std::unique_ptr<AdxParse> parse;
  std::size_t pos = 0;      // the bytes of the input handed to the parser so far
  std::size_t records = 0;  // records handed out so far
  std::string refusal;      // why the document is no ADX, with its line; "" while it may be
};

// True when input reads as an XML document rather than ADI: after white space and a
// UTF-8 byte order mark it starts with "<?xml" or "<ADX" followed by white space or '>'.
bool adx_looks_like(std::string_view input);

// Starts reading input. Requires: input outlives the scan.
AdxScan adx_open(std::string_view input);

// Reads the next record into record (replacing what it held; its views point into scan)
// and returns true; returns false at the end of the document or once it is refused
// (scan.refusal says why). Problems met on the way wait in the scan, each with its line.
bool adx_next(AdxScan& scan, AdifRecord& record);

// The header read so far (complete once a record has been handed out or the read ended).
const AdifHeader& adx_header(const AdxScan& scan);

// Hands over the problems met so far and leaves the scan without them.
std::vector<AdifProblem> adx_take_problems(AdxScan& scan);

// Reads all of input, checking its structure alone (no record is kept); "" when it is
// an ADX document, else why not ("line 3: the root element is <html>, not <ADX>").
// passed, when given, is told after each piece how many bytes the check has passed.
std::string adx_check(std::string_view input, const std::function<void(std::size_t)>& passed = {});

}  // namespace logbook

#endif  // LOGBOOK_LOG_ADX_READER_H_
