// Reading the country file, line by line: an entity line opens a record, the indented
// lines after it are cut into entries at each ',' until the ';' that closes the record.
#include "log/cty_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "log/text.h"

namespace logbook {
namespace {

// The blanks that may stand around a value of the country file.
constexpr std::string_view kBlanks = " \t";

// read_continent repeats these codes in its message, so a change here needs one there.
constexpr std::array<std::string_view, 7> kContinents = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};

// The whole text must be the number: from_chars stops at the first other character, so "14x" fails
// on p == end. By then out already holds 14, so it means nothing after a false.
bool read_int(std::string_view s, int& out) {
  s = trim(s, kBlanks);
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, out);
  return !s.empty() && ec == std::errc() && p == end;
}

bool read_double(std::string_view s, double& out) {
  s = trim(s, kBlanks);
  // from_chars accepts a leading '-' but no '+'. The fixed format also leaves an exponent unread,
  // so "1e3" is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, out, std::chars_format::fixed);
  return !s.empty() && ec == std::errc() && p == end;
}

bool is_continent(std::string_view s) {
  for (const std::string_view c : kContinents)
    if (s == c) return true;
  return false;
}

std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// The readers of one value below return an empty string, or what is wrong with it.
std::string read_zone(std::string_view s, int limit, const char* what, int& out) {
  // The zone is written straight into out, even when it is then refused for its range; callers
  // drop the entity or entry on any message.
  if (!read_int(s, out))
    return std::string(what) + " " + quoted(trim(s, kBlanks)) + " is not a number";
  if (out < 1 || out > limit)
    return std::string(what) + " " + std::to_string(out) + " is outside 1.." +
           std::to_string(limit);
  return {};
}

std::string read_continent(std::string_view s, std::string& out) {
  s = trim(s, kBlanks);
  if (!is_continent(s)) return "continent " + quoted(s) + " is not one of AF AN AS EU NA OC SA";
  out = std::string(s);
  return {};
}

std::string read_degrees(std::string_view s, double limit, const char* what, double& out) {
  if (!read_double(s, out))
    return std::string(what) + " " + quoted(trim(s, kBlanks)) + " is not a number";
  if (out < -limit || out > limit)
    return std::string(what) + " " + quoted(trim(s, kBlanks)) + " is outside -" +
           std::to_string(static_cast<int>(limit)) + ".." + std::to_string(static_cast<int>(limit));
  return {};
}

// Converts the file's offset (local = UTC - value) to the usual sign.
std::string read_offset(std::string_view s, double& out) {
  double v = 0;
  // One message covers both a text that is no number and a value beyond a day.
  if (!read_double(s, v) || v < -24 || v > 24)
    return "UTC offset " + quoted(trim(s, kBlanks)) + " is not a number of hours";
  // A "-1.0" in the file becomes 1.0, an hour ahead of UTC.
  out = -v;
  return {};
}

// Parses an entity line into entity (name, prefix, place). Returns what is wrong, or "".
std::string read_entity_line(std::string_view line, CtyEntity& entity) {
  std::array<std::string_view, 8> fields;
  std::size_t at = 0;
  // Each of the eight fields must have its own ':', the last one included, so a line cut short is
  // caught here and not read with a missing prefix.
  for (std::string_view& field : fields) {
    const auto colon = line.find(':', at);
    if (colon == std::string_view::npos) return "entity line has fewer than 8 fields ended by ':'";
    field = trim(line.substr(at, colon - at), kBlanks);
    at = colon + 1;
  }
  if (!trim(line.substr(at), kBlanks).empty()) return "text after the 8th field of the entity line";
  if (fields[0].empty()) return "entity line without a name";
  entity.name = std::string(fields[0]);
  std::string_view prefix = fields[7];
  // A leading '*' is a flag, not part of the prefix: "*IT9" gives the prefix "IT9" with award_only
  // set.
  entity.award_only = !prefix.empty() && prefix.front() == '*';
  if (entity.award_only) prefix.remove_prefix(1);
  if (prefix.empty()) return "entity " + entity.name + " has no primary prefix";
  entity.prefix = std::string(prefix);
  CtyPlace& p = entity.place;
  // All six readers run, in this order, while the list is built; the loop then reports the first
  // problem only. Sound values may already be in the entity by then, so a caller must not use it
  // after a message.
  for (std::string problem :
       {read_zone(fields[1], 40, "CQ zone", p.cq_zone),
        read_zone(fields[2], 90, "ITU zone", p.itu_zone), read_continent(fields[3], p.continent),
        read_degrees(fields[4], 90, "latitude", p.latitude),
        read_degrees(fields[5], 180, "longitude", p.longitude),
        read_offset(fields[6], p.utc_offset)})
    if (!problem.empty()) return "entity " + entity.name + ": " + problem;
  // Turned only after every field passed; 75.5 in the file becomes -75.5, so east is positive from
  // here on.
  p.longitude = -p.longitude;  // west positive in the file
  return {};
}

// Reads the value of one marker, open..close, into entry. Returns what is wrong, or "".
std::string read_marker(char open, std::string_view value, CtyEntry& entry) {
  // Each emplace sets the optional before its value is read, so a refused marker leaves it filled.
  // That does no harm because end_entry discards an entry that has a message.
  switch (open) {
    case '(':
      return read_zone(value, 40, "CQ zone", entry.cq_zone.emplace());
    case '[':
      return read_zone(value, 90, "ITU zone", entry.itu_zone.emplace());
    case '{':
      return read_continent(value, entry.continent.emplace());
    case '~':
      return read_offset(value, entry.utc_offset.emplace());
    default: {  // '<': latitude/longitude
      const auto slash = value.find('/');
      if (slash == std::string_view::npos) return "position " + quoted(value) + " is not lat/lon";
      std::string problem =
          read_degrees(value.substr(0, slash), 90, "latitude", entry.latitude.emplace());
      // The longitude is read only after a sound latitude, so an accepted position has both.
      if (problem.empty())
        problem =
            read_degrees(value.substr(slash + 1), 180, "longitude", entry.longitude.emplace());
      if (problem.empty()) entry.longitude = -*entry.longitude;  // west positive in the file
      return problem;
    }
  }
}

// Also serves as the test for a marker: '\0' means that the character opens none, which is how
// read_entry finds the end of the prefix or call.
char closing_of(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '<':
      return '>';
    case '{':
      return '}';
    case '~':
      return '~';
    default:
      return '\0';
  }
}

// Parses one entry (without the separators around it). Returns what is wrong, or "".
std::string read_entry(std::string_view s, CtyEntry& entry) {
  if (s.empty()) return "empty entry";
  // Kept for the messages, since s shrinks as the entry is read.
  const std::string_view whole = s;
  entry.exact = s.front() == '=';
  if (entry.exact) s.remove_prefix(1);
  // Takes characters up to the first marker. Lower-case letters are refused, not converted.
  while (!s.empty() && closing_of(s.front()) == '\0') {
    const char c = s.front();
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'))
      return "entry " + quoted(whole) + ": unexpected character " + quoted(std::string(1, c));
    entry.text.push_back(c);
    s.remove_prefix(1);
  }
  if (entry.text.empty()) return "entry " + quoted(whole) + " has no prefix or call";
  while (!s.empty()) {
    const char open = s.front();
    const char close = closing_of(open);
    // The search starts after the opening character because '~' closes itself and would otherwise
    // be found at position 0.
    const auto end = close == '\0' ? std::string_view::npos : s.find(close, 1);
    // Catches a marker that is never closed, as in "K1(5", and anything between or after markers,
    // as the X in "K1(5)X".
    if (end == std::string_view::npos)
      return "entry " + quoted(whole) + ": unexpected " + quoted(s);
    std::string problem = read_marker(open, s.substr(1, end - 1), entry);
    if (!problem.empty()) return "entry " + quoted(whole) + ": " + problem;
    // Steps past the closing character: for "(5)[8]" end is 2, the value read is "5", and "[8]" is
    // left for the next round.
    s.remove_prefix(end + 1);
  }
  return {};
}

// The state of a parse: the record being read and the entry being gathered.
struct Parse {
  CtyFile file;
  bool in_record = false;
  bool keep = false;  // the open record's entity line was sound
  CtyEntity entity;
  std::string entry;  // the text of the entry gathered so far, spaces removed
  // The line on which the entry begins, which can be earlier than the line of the separator that
  // ends it.
  int entry_line = 0;

  // Problems are collected and reading goes on, so one pass reports all that it finds.
  void problem(int line, std::string message) {
    file.problems.push_back({line, std::move(message)});
  }

  // Entries are read even when their record will be dropped, so their problems are reported too. A
  // bad entry is left out alone; its neighbours stay.
  void end_entry() {
    CtyEntry e;
    e.line = entry_line;
    std::string message = read_entry(entry, e);
    if (!message.empty())
      problem(entry_line, message);
    else if (keep)
      entity.entries.push_back(std::move(e));
    // entry_text takes an empty text as the sign that a new entry starts.
    entry.clear();
  }

  void end_record() {
    if (keep) file.entities.push_back(std::move(entity));
    // A moved-from entity has no dependable content, and a dropped one still has its old entries;
    // a fresh one keeps either from leaking into the next record.
    entity = CtyEntity{};
    in_record = false;
  }

  // Closes a record that lacks its ';'. The pending entry is finished first so that it is not
  // lost, and the message is made before end_record clears the name and line it shows. What was
  // read is kept if the entity line was sound.
  void cut_record(int line, const char* where) {
    if (!entry.empty()) end_entry();
    problem(line, "record of " + quoted(entity.name.empty() ? "?" : entity.name) + " (line " +
                      std::to_string(entity.line) + ") has no ';' " + where);
    end_record();
  }

  void entity_line(int line, std::string_view text) {
    if (in_record) cut_record(line, "before the next entity line");
    // Set even when the line turns out bad, so the indented lines after it count as its entries
    // and are not each reported as outside a record.
    in_record = true;
    entity.line = line;
    std::string message = read_entity_line(text, entity);
    keep = message.empty();
    if (!keep) problem(line, message);
  }

  void entry_text(int line, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Blanks are dropped inside an entry as well, and a line end does not close one, so an entry
      // may continue on the next line.
      if (c == ' ' || c == '\t') continue;
      if (!in_record) {
        problem(line, "entries outside a record: " + quoted(trim(text.substr(i), kBlanks)));
        // Gives up on the rest of the line, so a stray line yields one problem and not one per
        // character.
        return;
      }
      if (entry.empty() && c != ',' && c != ';') entry_line = line;
      if (c == ',' || c == ';') {
        // An empty entry, as between the commas of "K1,,K2", has no first character to set its
        // line, so the separator's line is used.
        if (entry.empty()) entry_line = line;
        end_entry();
        if (c == ';') {
          end_record();
          // The rest of the line is reported but not read; entries there would belong to no
          // record.
          if (!trim(text.substr(i + 1), kBlanks).empty())
            problem(line, "text after ';': " + quoted(trim(text.substr(i + 1), kBlanks)));
          return;
        }
      } else {
        entry.push_back(c);
      }
    }
  }
};

}  // namespace

// The first character decides what a line is: a blank or tab marks entries, anything else an
// entity line. An entity name that is indented by mistake would thus be read as entries.
CtyFile cty_parse(std::string_view text) {
  Parse parse;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const auto nl = text.find('\n');
    std::string_view l = text.substr(0, nl);
    // The last line may lack a line break; the whole rest is then removed, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // Skipped after counting, so reported line numbers match the file. It also makes sure that
    // front() below has a character to read.
    if (trim(l, kBlanks).empty()) continue;
    if (l.front() != ' ' && l.front() != '\t')
      parse.entity_line(line, l);
    else
      parse.entry_text(line, l);
  }
  // A record still open here gets the number of the last line.
  if (parse.in_record) parse.cut_record(line, "at the end of the file");
  // The move is needed because a member of a local is not moved by a plain return; it would be
  // copied.
  return std::move(parse.file);
}

CtyFile cty_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CtyFile file;
    file.problems.push_back({0, "cannot read " + path});
    return file;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return cty_parse(text.str());
}

// Matches "VERSION", or "VER" followed by digits alone: "VER123" passes, "VER" and "VER1A" do not.
// The length test also ensures that all_of has a digit to look at, as it is true for an empty
// range.
bool cty_release_mark(std::string_view call) {
  if (call == "VERSION") return true;
  if (call.size() <= 3 || call.substr(0, 3) != "VER") return false;
  return std::all_of(call.begin() + 3, call.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Starts from the entity's place and replaces only what the entry states, so an entry with just a
// CQ zone keeps the entity's position and offset.
CtyPlace cty_entry_place(const CtyEntity& entity, const CtyEntry& entry) {
  CtyPlace p = entity.place;
  if (entry.cq_zone) p.cq_zone = *entry.cq_zone;
  if (entry.itu_zone) p.itu_zone = *entry.itu_zone;
  if (entry.continent) p.continent = *entry.continent;
  // Both or neither: one coordinate of the entry combined with one of the entity would name a
  // place that belongs to none of them.
  if (entry.latitude && entry.longitude) {
    p.latitude = *entry.latitude;
    p.longitude = *entry.longitude;
  }
  if (entry.utc_offset) p.utc_offset = *entry.utc_offset;
  return p;
}

}  // namespace logbook
