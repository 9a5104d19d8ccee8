#include "log/adif_reader.h"

#include <algorithm>
#include <utility>

#include "log/text.h"

namespace logbook {
namespace {

constexpr std::size_t kShownBytes = 40;  // at most this much of a tag in a problem
// What was done with a malformed tag.
constexpr const char* kSkipped = "; skipped to the next '<'";
constexpr const char* kRestLeftOut = "; the rest of the file left out";

enum class Tag { kField, kEoh, kEor, kEnd };

// One step of the input: a field, <EOH>, <EOR>, or the end.
struct Item {
  Tag tag = Tag::kEnd;
  std::size_t offset = 0;
  std::string_view name;
  char type = 0;
  std::string_view value;
  std::size_t swallowed = 0;  // where the length said a value cut short ends; 0 if none
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The tag starting at lt as a problem shows it: up to its '>' or kShownBytes, each byte
// outside printable ASCII as \xNN, so that a problem line is safe to print.
std::string shown(std::string_view in, std::size_t lt) {
  const std::size_t gt = in.find('>', lt);
  const std::size_t end = gt == std::string_view::npos ? in.size() : gt + 1;
  std::string s;
  for (const char c : in.substr(lt, std::min(end - lt, kShownBytes))) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) {
      s += c;
    } else {
      s += "\\x";
      s += "0123456789ABCDEF"[u >> 4];
      s += "0123456789ABCDEF"[u & 0xF];
    }
  }
  return s;
}

void report(std::vector<AdifProblem>& problems, std::size_t offset, std::string text,
            bool may_cost_records = false) {
  problems.push_back({offset, std::move(text), 0, may_cost_records});
}

// True when a value may end at e: at the end, or before white space or '<'.
bool good_end(std::string_view in, std::size_t e) {
  return e == in.size() || is_space(in[e]) || in[e] == '<';
}

// Where LEN bytes of data starting at d end. Data that holds bytes >= 0x80 and is not
// followed by white space, '<' or the end was likely counted in UTF-8 code points by its
// writer: then the end after len code points, when that end is followed by one of them.
// Requires: d + len <= in.size().
std::size_t data_end(std::string_view in, std::size_t d, std::size_t len) {
  const std::size_t end = d + len;
  if (good_end(in, end)) return end;
  const std::string_view data = in.substr(d, len);
  if (std::none_of(data.begin(), data.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return end;
  }
  std::size_t e = d;
  for (std::size_t points = 0; points < len && e < in.size(); ++points) {
    ++e;
    while (e < in.size() && is_continuation(in[e])) ++e;
  }
  return good_end(in, e) ? e : end;
}

// What a well-formed tag at in[lt] is, and where it ends (after its '>'): kNone when
// the bytes from lt are no well-formed tag.
enum class Form { kNone, kField, kEor, kEoh };
Form tag_form(std::string_view in, std::size_t lt, std::size_t& after) {
  const std::size_t gt = in.find_first_of("<>", lt + 1);
  if (gt == std::string_view::npos || in[gt] != '>') return Form::kNone;
  const std::string_view tag = in.substr(lt + 1, gt - lt - 1);
  after = gt + 1;
  if (same_ignoring_case(tag, "EOR")) return Form::kEor;
  if (same_ignoring_case(tag, "EOH")) return Form::kEoh;
  const std::size_t colon = tag.find(':');
  if (colon == std::string_view::npos || !adif_name_ok(tag.substr(0, colon))) return Form::kNone;
  std::size_t r = colon + 1;
  while (r < tag.size() && is_digit(tag[r])) ++r;
  if (r == colon + 1) return Form::kNone;
  if (r == tag.size()) return Form::kField;
  return r + 2 == tag.size() && tag[r] == ':' && is_letter(tag[r + 1]) ? Form::kField : Form::kNone;
}

// The first '<' from from on, before limit, that starts a well-formed tag, or limit.
std::size_t next_tag(std::string_view in, std::size_t from,
                     std::size_t limit = std::string_view::npos) {
  limit = std::min(limit, in.size());
  for (std::size_t lt = in.find('<', from); lt < limit; lt = in.find('<', lt + 1)) {
    std::size_t after = 0;
    if (tag_form(in, lt, after) != Form::kNone) return lt;
  }
  return limit;
}

// What a value's bytes d..end say about its length.
enum class Fit {
  kRight,     // nothing in it reads as the tags that follow a value
  kSwallows,  // its length took in what reads as the next tags: cut at the first one
  kHides,     // of right length, but it holds what reads as the end of a record
};

// Judges the value in[d, end) (see the header): kSwallows when its end falls inside
// text (not before white space, '<' or the end) and a well-formed tag starts in it, or
// when it holds a well-formed <EOR> followed, after white space, by a well-formed field
// tag; kHides when it holds a well-formed <EOR> after a well-formed field tag or with
// only white space after it; else kRight.
Fit value_fit(std::string_view in, std::size_t d, std::size_t end) {
  const std::string_view value = in.substr(d, end - d);
  if (value.find('<') == std::string_view::npos) return Fit::kRight;
  if (!good_end(in, end) && next_tag(in, d, end) < end) return Fit::kSwallows;
  bool field_seen = false;
  bool hides = false;
  for (std::size_t lt = in.find('<', d); lt < end; lt = in.find('<', lt + 1)) {
    std::size_t after = 0;
    const Form form = tag_form(in, lt, after);
    if (after > end) break;
    if (form == Form::kField) field_seen = true;
    if (form != Form::kEor) continue;
    std::size_t next = after;
    while (next < end && is_space(in[next])) ++next;
    std::size_t field_end = 0;
    if (next < end && tag_form(in, next, field_end) == Form::kField) return Fit::kSwallows;
    if (field_seen || next == end) hides = true;
  }
  return hides ? Fit::kHides : Fit::kRight;
}

// What a value cut short at the tag at pos (or the end) is said to be.
std::string cut_text(std::string_view in, std::size_t pos) {
  return pos == in.size() ? "the value taken up to the end of the file"
                          : "the value taken up to " + shown(in, pos) + ", read on from there";
}

// Reads from pos to the next field, <EOH>, <EOR> or the end, reporting each malformed
// tag on the way and going on at the next '<' after it. Leaves pos after the item.
Item next_item(std::string_view in, std::size_t& pos, std::vector<AdifProblem>& problems) {
  constexpr auto npos = std::string_view::npos;
  for (;;) {
    const std::size_t lt = in.find('<', pos);
    if (lt == npos) {
      pos = in.size();
      return {};
    }
    pos = lt + 1;  // where reading goes on after a malformed tag
    const std::size_t q = in.find_first_of(":<>", lt + 1);
    if (q == npos || in[q] == '<') {
      if (q == npos) pos = in.size();
      report(problems, lt,
             "tag not closed by '>': " + shown(in, lt) + (q == npos ? kRestLeftOut : kSkipped));
      if (q == npos) return {};
      continue;
    }
    const std::string_view name = in.substr(lt + 1, q - lt - 1);
    if (in[q] == '>') {
      pos = q + 1;
      if (same_ignoring_case(name, "EOR")) return {Tag::kEor, lt, {}, 0, {}};
      if (same_ignoring_case(name, "EOH")) return {Tag::kEoh, lt, {}, 0, {}};
      if (same_ignoring_case(name, "APP_LOTW_EOF")) {
        pos = in.size();
        return {};
      }
      report(problems, lt, "tag without a length: " + shown(in, lt) + kSkipped);
      continue;
    }
    if (!adif_name_ok(name)) {
      report(problems, lt,
             "field name with a character not allowed in it: " + shown(in, lt) + kSkipped);
      continue;
    }
    std::size_t r = q + 1;
    std::size_t len = 0;
    for (; r < in.size() && is_digit(in[r]); ++r) {
      // Capped above the input's size: such a length runs past the end however large.
      if (len <= in.size()) len = len * 10 + static_cast<std::size_t>(in[r] - '0');
    }
    if (r == in.size()) {
      pos = in.size();
      report(problems, lt, "tag not closed by '>': " + shown(in, lt) + kRestLeftOut);
      return {};
    }
    if (r == q + 1 || (in[r] != ':' && in[r] != '>')) {
      report(problems, lt, "length is not a number: " + shown(in, lt) + kSkipped);
      continue;
    }
    char type = 0;
    std::size_t gt = r;
    if (in[r] == ':') {
      gt = in.find_first_of("<>", r + 1);
      if (gt == npos) {
        pos = in.size();
        report(problems, lt, "tag not closed by '>': " + shown(in, lt) + kRestLeftOut);
        return {};
      }
      if (in[gt] == '<' || gt != r + 2 || !is_letter(in[r + 1])) {
        report(problems, lt, "type indicator is not one letter: " + shown(in, lt) + kSkipped);
        continue;
      }
      type = upper_ascii(in[r + 1]);
    }
    const std::size_t d = gt + 1;
    if (len > in.size() - d) {
      pos = next_tag(in, d);
      report(problems, lt,
             "length runs past the end of the file: " + shown(in, lt) + "; " + cut_text(in, pos),
             true);
      return {Tag::kField, lt, name, type, in.substr(d, pos - d), in.size()};
    }
    const std::size_t end = data_end(in, d, len);
    switch (value_fit(in, d, end)) {
      case Fit::kRight:
        if (!good_end(in, end)) {
          report(problems, lt,
                 "length ends inside the text that follows: " + shown(in, lt) +
                     "; the value kept as its length says, the text after it left out");
        }
        break;
      case Fit::kSwallows:
        pos = next_tag(in, d);
        report(problems, lt,
               "length takes in what reads as the tags after the value: " + shown(in, lt) + "; " +
                   cut_text(in, pos),
               true);
        return {Tag::kField, lt, name, type, in.substr(d, pos - d), end};
      case Fit::kHides:
        report(problems, lt,
               "value holds what reads as the end of a record: " + shown(in, lt) +
                   "; kept as its length says, though a record may be hidden in it",
               true);
        break;
    }
    pos = end;
    return {Tag::kField, lt, name, type, in.substr(d, end - d)};
  }
}

// "record N", or "the header" for number 0.
std::string record_name(std::size_t number) {
  return number == 0 ? "the header" : "record " + std::to_string(number);
}

// Appends the field of item to fields unless its name is there already; number is the
// record's (0 for the header), for a problem.
void add_field(std::vector<AdifField>& fields, std::size_t& repeated, const Item& item,
               std::size_t number, std::vector<AdifProblem>& problems) {
  for (const AdifField& f : fields) {
    if (same_ignoring_case(item.name, f.key)) {
      ++repeated;
      report(problems, item.offset,
             "field " + f.key + " given twice in " + record_name(number) + "; the first kept");
      return;
    }
  }
  AdifField& f = fields.emplace_back();
  f.name = item.name;
  f.key = upper_copy(item.name);
  f.type = item.type;
  f.value = item.value;
}

// A header a file that starts with '<' should not have: header fields up to <EOH>
// before any other field or <EOR>. When one is there, it becomes scan's header and
// scan stands after it.
void read_header_without_text(AdifScan& scan) {
  std::size_t pos = 0;
  std::vector<AdifProblem> problems;
  AdifHeader header;
  for (;;) {
    const Item item = next_item(scan.input, pos, problems);
    if (item.tag == Tag::kEoh && !header.fields.empty()) break;
    if (item.tag != Tag::kField || !adif_header_field(item.name)) return;
    add_field(header.fields, header.repeated, item, 0, problems);
  }
  header.present = true;
  scan.header = std::move(header);
  scan.pos = pos;
  // Tags that could not be read there may have been a record's.
  report(scan.problems, 0,
         "a header in a file that starts with '<', which says the file has none; read as the "
         "header",
         !problems.empty());
  for (AdifProblem& p : problems) scan.problems.push_back(std::move(p));
}

// Gives each problem not yet numbered its line, counting from where the last ended.
void number_lines(AdifScan& scan) {
  for (; scan.numbered < scan.problems.size(); ++scan.numbered) {
    AdifProblem& p = scan.problems[scan.numbered];
    const std::size_t offset = std::min(p.offset, scan.input.size());
    if (offset < scan.line_at) {
      scan.line_at = 0;
      scan.line = 1;
    }
    scan.line +=
        static_cast<std::size_t>(std::count(scan.input.begin() + static_cast<long>(scan.line_at),
                                            scan.input.begin() + static_cast<long>(offset), '\n'));
    scan.line_at = offset;
    p.line = scan.line;
  }
}

// Says in each problem of a value cut short whose span the reading has left (or every
// one, at the end) how many records were read inside that span.
void close_cuts(AdifScan& scan, bool at_end) {
  auto& cuts = scan.cuts;
  const auto left = std::remove_if(cuts.begin(), cuts.end(), [&](AdifCut& cut) {
    if (scan.pos <= cut.until) cut.inside = scan.records;
    if (!at_end && scan.pos < cut.until) return false;
    // The record that holds the value is no record re-found.
    const std::size_t n = cut.inside > cut.records ? cut.inside - cut.records - 1 : 0;
    scan.problems[cut.problem].text += "; " + std::to_string(n) +
                                       (n == 1 ? " record" : " records") +
                                       " re-found in what the length took in";
    return true;
  });
  cuts.erase(left, cuts.end());
}

// Ends one call of adif_next: the problems numbered, the cuts passed closed.
bool step_done(AdifScan& scan, bool more) {
  close_cuts(scan, !more);
  number_lines(scan);
  return more;
}

}  // namespace

bool adif_name_ok(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E && std::string_view(",:<>{}").find(c) == std::string_view::npos;
  });
}

AdifScan adif_open(std::string_view input) {
  AdifScan scan;
  scan.input = input;
  if (input.empty()) return scan;
  if (input.front() == '<') {
    read_header_without_text(scan);
    number_lines(scan);
    return scan;
  }
  const std::size_t first = std::min(input.find('<'), input.size());
  AdifHeader& h = scan.header;
  h.text = input.substr(0, first);
  scan.pos = first;
  for (;;) {
    const Item item = next_item(input, scan.pos, scan.problems);
    if (item.tag == Tag::kField) {
      add_field(h.fields, h.repeated, item, 0, scan.problems);
    } else if (item.tag == Tag::kEoh) {
      h.present = true;
      number_lines(scan);
      return scan;
    } else {
      break;
    }
  }
  h.fields.clear();
  h.repeated = 0;
  scan.problems.clear();
  scan.pos = first;
  report(scan.problems, 0,
         "text before the first '<' but no <EOH>: read as no header, its fields as records");
  number_lines(scan);
  return scan;
}

bool adif_next(AdifScan& scan, AdifRecord& record) {
  record.fields.clear();
  record.offset = 0;
  record.repeated = 0;
  record.terminated = true;
  std::size_t met = scan.problems.size();  // problems before what this record holds
  for (;;) {
    const Item item = next_item(scan.input, scan.pos, scan.problems);
    if (item.swallowed != 0) {
      scan.cuts.push_back({scan.problems.size() - 1, item.swallowed, scan.records, scan.records});
    }
    switch (item.tag) {
      case Tag::kField:
        if (adif_header_field(item.name)) {
          report(scan.problems, item.offset,
                 "header field " + upper_copy(item.name) + " in " + record_name(scan.records + 1) +
                     "; left out");
          break;
        }
        if (record.fields.empty()) record.offset = item.offset;
        add_field(record.fields, record.repeated, item, scan.records + 1, scan.problems);
        break;
      case Tag::kEor:
        if (record.fields.empty()) {
          if (scan.problems.size() > met) {
            report(scan.problems, item.offset,
                   "<EOR> closes a record of which no field could be read; no record read", true);
          }
          met = scan.problems.size();
          break;
        }
        ++scan.records;
        return step_done(scan, true);
      case Tag::kEoh:
        report(scan.problems, item.offset, "<EOH> outside the header; ignored");
        break;
      case Tag::kEnd:
        if (record.fields.empty()) return step_done(scan, false);
        record.terminated = false;
        report(scan.problems, record.offset,
               record_name(scan.records + 1) +
                   " not closed by <EOR> before the end of the file; read as a "
                   "record");
        ++scan.records;
        return step_done(scan, true);
    }
  }
}

std::vector<AdifProblem> adif_take_problems(AdifScan& scan) {
  if (!scan.cuts.empty()) return {};
  number_lines(scan);
  std::vector<AdifProblem> taken = std::move(scan.problems);
  scan.problems.clear();
  scan.numbered = 0;
  return taken;
}

AdifFile adif_read(std::string_view input) {
  AdifScan scan = adif_open(input);
  AdifFile file;
  AdifRecord record;
  while (adif_next(scan, record)) file.records.push_back(std::move(record));
  file.header = std::move(scan.header);
  file.problems = std::move(scan.problems);
  return file;
}

const AdifField* adif_find(const std::vector<AdifField>& fields, std::string_view key) {
  const auto it = std::find_if(fields.begin(), fields.end(),
                               [key](const AdifField& f) { return f.key == key; });
  return it == fields.end() ? nullptr : &*it;
}

bool adif_header_field(std::string_view name) {
  for (const std::string_view h :
       {"ADIF_VER", "CREATED_TIMESTAMP", "PROGRAMID", "PROGRAMVERSION"}) {
    if (same_ignoring_case(name, h)) return true;
  }
  return name.size() > 7 && same_ignoring_case(name.substr(0, 7), "USERDEF") &&
         std::all_of(name.begin() + 7, name.end(), is_digit);
}

}  // namespace logbook
