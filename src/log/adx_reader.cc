/*
 * Streams an ADX document through expat and turns it into the same header, record and problem
 * types as the ADI reader. adx_open sets the parser up; adx_next feeds it pieces until the
 * callbacks have queued a record, then hands one out. The callbacks share one AdxParse, whose
 * state decides what a start tag, an end tag or text means. A bad field becomes a problem and
 * reading goes on, while broken XML or a wrong structure is a refusal that ends the read. The
 * views handed out point into strings the scan owns, not into the input.
 */
#include "log/adx_reader.h"

#include <expat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

#include "log/text.h"

namespace logbook {

namespace {

// A field as read, owning its bytes.
struct OwnedField {
  std::string name;
  std::string key;
  char type = 0;
  std::string value;
};

struct OwnedRecord {
  std::vector<OwnedField> fields;
  std::size_t offset = 0;
  std::size_t repeated = 0;
};

// Where the parse stands in the document's structure.
enum class Where { top, adx, header, records, record, field, skipped, done };

}  // namespace

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// What the callbacks share. expat holds a raw pointer to it, so its address must not change: it
// lives on the heap, and moving the scan that owns it leaves it in place.
struct AdxParse {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser;
  std::string_view input;
  bool ended = false;  // the last piece was handed over
  bool keep = true;    // records are kept (false: the structure is only checked)
  std::string refusal;
  std::vector<AdifProblem> problems;
  Where where = Where::top;
  Where field_of = Where::record;  // the element a field being read belongs to
  OwnedField field;
  std::string field_suffix;       // what follows the text of the field begun
  OwnedRecord record;             // the record begun
  // Counts records without fields too, so it can run ahead of the scan's count of records handed
  // out.
  std::size_t record_number = 0;  // records begun, for problems
  std::deque<OwnedRecord> ready;  // records read, not yet handed out
  // Owns the strings that the caller's AdifRecord views; the next record handed out replaces them.
  OwnedRecord out;                // the record handed out last
  OwnedRecord header_fields;
  AdifHeader header;

  std::size_t line() const { return XML_GetCurrentLineNumber(parser.get()); }
  std::size_t offset() const {
    // expat gives -1 when it has no position to tell.
    const XML_Index at = XML_GetCurrentByteIndex(parser.get());
    return at < 0 ? 0 : static_cast<std::size_t>(at);
  }
  // Ends the read for good: the first reason wins, and the parser is stopped with no way to
  // resume, so the XML_Parse call in feed then fails.
  void refuse(const std::string& why) {
    if (refusal.empty()) refusal = "line " + std::to_string(line()) + ": " + why;
    XML_StopParser(parser.get(), XML_FALSE);
  }
  void problem(const std::string& text) { problems.push_back({offset(), text, line(), false}); }
};

namespace {

const char* attribute(const XML_Char** atts, std::string_view name) {
  // atts alternates names and values up to a null pointer, hence the step of 2.
  for (; atts[0] != nullptr; atts += 2) {
    if (same_ignoring_case(atts[0], name)) return atts[1];
  }
  return nullptr;
}

std::string record_name(const AdxParse& p) {
  return p.field_of == Where::header ? "the header" : "record " + std::to_string(p.record_number);
}

// Starts the field of element (name) with its attributes, or skips it with a problem.
void begin_field(AdxParse& p, std::string_view element, const XML_Char** atts) {
  // Saved before where becomes field or skipped: on_end goes back to it, and record_name reads it
  // for the problems below.
  p.field_of = p.where;
  p.field = {};
  const std::string tag = upper_copy(element);
  const char* type = attribute(atts, "TYPE");
  std::string name(element);
  if (tag == "APP") {
    const char* program = attribute(atts, "PROGRAMID");
    const char* field = attribute(atts, "FIELDNAME");
    if (program == nullptr || field == nullptr) {
      p.problem("<APP> without PROGRAMID or FIELDNAME in " + record_name(p) + "; left out");
      p.where = Where::skipped;
      return;
    }
    // PROGRAMID "PROG" and FIELDNAME "X" give APP_PROG_X.
    name = std::string("APP_") + program + "_" + field;
  } else if (tag == "USERDEF" && p.field_of == Where::record) {
    const char* field = attribute(atts, "FIELDNAME");
    if (field == nullptr) {
      p.problem("<USERDEF> without FIELDNAME in " + record_name(p) + "; left out");
      p.where = Where::skipped;
      return;
    }
    name = field;
  } else if (tag == "USERDEF") {
    // FIELDID "1" gives USERDEF1; without a FIELDID the name stays USERDEF, which the check below
    // turns down.
    const char* id = attribute(atts, "FIELDID");
    name = std::string("USERDEF") + (id != nullptr ? id : "");
  }
  if (!adif_name_ok(name) || (tag == "USERDEF" && p.field_of == Where::header &&
                              (name.size() == 7 || !adif_header_field(name)))) {
    p.problem("field name the ADIF standard does not allow: " + name + " in " + record_name(p) +
              "; left out");
    p.where = Where::skipped;
    return;
  }
  if (type != nullptr) {
    const std::string_view t(type);
    if (t.size() != 1 || !((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'))) {
      p.problem("type indicator is not one letter: TYPE=\"" + std::string(t) + "\" of " + name +
                " in " + record_name(p) + "; left out");
      p.where = Where::skipped;
      return;
    }
    p.field.type = upper_ascii(t[0]);
  }
  p.field.key = upper_copy(name);
  p.field.name = std::move(name);
  p.field_suffix.clear();
  if (tag == "USERDEF" && p.field_of == Where::header) {
    // The allowed values or the range follow the name, as in ADI: NAME,{S,M,L}.
    const char* values = attribute(atts, "ENUM");
    // ENUM wins when both are given. With ENUM "{S,M,L}" and the text SIZE, end_field makes the
    // value SIZE,{S,M,L}.
    if (values == nullptr) values = attribute(atts, "RANGE");
    if (values != nullptr) p.field_suffix = std::string(",") + values;
  }
  p.where = Where::field;
}

// Ends the field begun: into the header or the record begun, unless its key is there.
void end_field(AdxParse& p) {
  OwnedRecord& to = p.field_of == Where::header ? p.header_fields : p.record;
  p.where = p.field_of;
  // Added at the end tag because the text before it may arrive in several on_text calls.
  p.field.value += p.field_suffix;
  if (p.field_of == Where::record && adif_header_field(p.field.key)) {
    p.problem("header field " + p.field.key + " in " + record_name(p) + "; left out");
    return;
  }
  for (const OwnedField& f : to.fields) {
    if (f.key == p.field.key) {
      ++to.repeated;
      p.problem("field " + f.key + " given twice in " + record_name(p) + "; the first kept");
      return;
    }
  }
  to.fields.push_back(std::move(p.field));
}

// The views hold as long as owned is neither changed nor destroyed; key and type are copied.
void view_fields(const std::vector<OwnedField>& owned, std::vector<AdifField>& views) {
  views.clear();
  for (const OwnedField& f : owned) views.push_back({f.name, f.key, f.type, f.value});
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  AdxParse& p = *static_cast<AdxParse*>(data);
  const std::string_view element(name);
  switch (p.where) {
    case Where::top:
      if (!same_ignoring_case(element, "ADX")) {
        p.refuse("the root element is <" + std::string(element) + ">, not <ADX>");
        return;
      }
      p.where = Where::adx;
      return;
    case Where::adx:
      if (same_ignoring_case(element, "HEADER")) {
        p.where = Where::header;
      } else if (same_ignoring_case(element, "RECORDS")) {
        p.where = Where::records;
      } else {
        p.refuse("<" + std::string(element) + "> in <ADX>, which holds <HEADER> and <RECORDS>");
      }
      return;
    case Where::records:
      if (!same_ignoring_case(element, "RECORD")) {
        p.refuse("<" + std::string(element) + "> in <RECORDS>, which holds <RECORD> alone");
        return;
      }
      p.where = Where::record;
      p.record = {};
      p.record.offset = p.offset();
      ++p.record_number;
      return;
    case Where::header:
    case Where::record:
      begin_field(p, element, atts);
      return;
    case Where::field:
    case Where::skipped:
      p.refuse("<" + std::string(element) + "> inside a field, which holds text alone");
      return;
    case Where::done:
      return;
  }
}

// expat itself checks that end tags match their start tags, so the state alone tells what is
// closing.
void XMLCALL on_end(void* data, const XML_Char*) {
  AdxParse& p = *static_cast<AdxParse*>(data);
  switch (p.where) {
    case Where::field:
      end_field(p);
      return;
    case Where::skipped:
      p.where = p.field_of;
      return;
    case Where::record:
      p.where = Where::records;
      // A record without fields is dropped, which keeps the rule that a record handed out has at
      // least one.
      if (!p.record.fields.empty() && p.keep) p.ready.push_back(std::move(p.record));
      return;
    case Where::header:
      p.where = Where::adx;
      view_fields(p.header_fields.fields, p.header.fields);
      p.header.present = true;
      p.header.repeated = p.header_fields.repeated;
      return;
    case Where::records:
      p.where = Where::adx;
      return;
    case Where::adx:
      p.where = Where::done;
      return;
    case Where::top:
    case Where::done:
      return;
  }
}

void XMLCALL on_text(void* data, const XML_Char* s, int len) {
  AdxParse& p = *static_cast<AdxParse*>(data);
  // Appends, since expat may split one text over several calls, for example at an entity
  // reference. Text outside a field, such as indentation, is dropped.
  if (p.where == Where::field && p.keep) p.field.value.append(s, static_cast<std::size_t>(len));
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char* sysid, const XML_Char* pubid,
                        int has_internal_subset) {
  AdxParse& p = *static_cast<AdxParse*>(data);
  // A bare DOCTYPE that just names the root element passes.
  if (sysid != nullptr || pubid != nullptr || has_internal_subset != 0) {
    p.refuse("a DOCTYPE with a DTD, which ADX has none of; nothing of it is read");
  }
}

void XMLCALL on_entity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<AdxParse*>(data)->refuse("the entity " + std::string(name) +
                                       " is declared, which ADX has none of; it is not read");
}

// Hands the parser its next piece; false once the document is refused or ended.
bool feed(AdxScan& scan) {
  AdxParse& p = *scan.parse;
  if (p.ended || !p.refusal.empty()) return false;
  const std::size_t n = std::min(kAdxPiece, p.input.size() - scan.pos);
  // An input that is an exact multiple of the piece size has its last full piece marked final. An
  // empty input gets one final call of 0 bytes, which expat reports as an error.
  const bool last = scan.pos + n == p.input.size();
  const XML_Status status = XML_Parse(p.parser.get(), p.input.data() + scan.pos,
                                      static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
  scan.pos += n;
  p.ended = last;
  // A callback's refusal makes the status fail too; its own reason is kept over expat's general
  // one. expat counts columns from 0, hence the + 1.
  if (status != XML_STATUS_OK && p.refusal.empty()) {
    const XML_Error code = XML_GetErrorCode(p.parser.get());
    p.refusal = "line " + std::to_string(XML_GetCurrentLineNumber(p.parser.get())) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(p.parser.get()) + 1) + ": " +
                XML_ErrorString(code);
  }
  if (p.refusal.empty() && last && p.where != Where::done) {
    p.refusal = "the document ends before </ADX>";
  }
  scan.refusal = p.refusal;
  // True even when this piece was refused: the next call is the one that returns false.
  return true;
}

}  // namespace

// Defaulted here because AdxParse is a complete type at this point, which destroying it through
// its owner needs.
AdxScan::AdxScan() = default;
AdxScan::AdxScan(AdxScan&&) noexcept = default;
AdxScan& AdxScan::operator=(AdxScan&&) noexcept = default;
AdxScan::~AdxScan() = default;

bool adx_looks_like(std::string_view input) {
  if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  const std::size_t first = input.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  input.remove_prefix(first);
  if (input.starts_with("<?xml")) return true;
  // The byte after the name tells the root element from an ADI tag: "<ADX:3>" has a ':' there and
  // fails. The size test keeps input[4] in range.
  return input.size() > 4 && same_ignoring_case(input.substr(0, 4), "<ADX") &&
         std::string_view(" \t\r\n>").find(input[4]) != std::string_view::npos;
}

AdxScan adx_open(std::string_view input) {
  AdxScan scan;
  scan.parse = std::make_unique<AdxParse>();
  AdxParse& p = *scan.parse;
  p.input = input;
  // No encoding is forced: the document's declaration (UTF-8 when it has none) holds.
  p.parser.reset(XML_ParserCreate(nullptr));
  XML_Parser parser = p.parser.get();
  XML_SetUserData(parser, &p);
  // Nothing outside the document is read: no external entity handler is set, parameter
  // entities are never parsed, and a DTD or an entity declaration ends the read.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);
  XML_SetEntityDeclHandler(parser, on_entity);
  return scan;
}

bool adx_next(AdxScan& scan, AdifRecord& record) {
  record.fields.clear();
  record.offset = 0;
  record.repeated = 0;
  record.terminated = true;
  AdxParse& p = *scan.parse;
  // One piece can complete several records, so the parser is fed again just when the queue is
  // empty.
  while (p.ready.empty()) {
    if (!feed(scan)) return false;
  }
  // The refusal came with the piece fed last; records completed in that same piece are not handed
  // out.
  if (!p.refusal.empty()) return false;
  p.out = std::move(p.ready.front());
  p.ready.pop_front();
  view_fields(p.out.fields, record.fields);
  record.offset = p.out.offset;
  record.repeated = p.out.repeated;
  ++scan.records;
  return true;
}

// Filled when the header's end tag is parsed, so it is still empty before the first adx_next. The
// reference and its views last as long as the scan's parse state.
const AdifHeader& adx_header(const AdxScan& scan) {
  return scan.parse->header;
}

std::vector<AdifProblem> adx_take_problems(AdxScan& scan) {
  std::vector<AdifProblem> taken = std::move(scan.parse->problems);
  scan.parse->problems.clear();
  return taken;
}

// Runs the input through the same callbacks without queuing records, and returns the refusal, or
// an empty string when there was none. After each piece, a refused one included, passed (if set)
// gets the number of bytes handed over so far.
std::string adx_check(std::string_view input, const std::function<void(std::size_t)>& passed) {
  AdxScan scan = adx_open(input);
  scan.parse->keep = false;
  while (feed(scan)) {
    // Not reported by this call, so they are dropped piece by piece instead of piling up over a
    // long input.
    scan.parse->problems.clear();
    if (passed) passed(scan.pos);
  }
  return scan.refusal;
}

}  // namespace logbook
