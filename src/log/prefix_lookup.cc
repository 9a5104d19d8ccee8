// The lookup of a call in the stored prefix tables.
#include "log/prefix_lookup.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <logbook/folder.h>

#include "log/call_parts.h"
#include "log/exact_calls.h"
#include "log/prefix_tables.h"

namespace logbook {
namespace {

// What a call matched: a prefix of PFX_TRANS or an exact call of PFX_CALL.bin, and
// the primary prefix of its entity.
struct Match {
  std::string text;
  std::string entity;
  const ExactCall* exact = nullptr;  // set for an exact call
};

// The exact calls stored_lookup uses, as prefix_exact_calls_read last read them.
std::vector<ExactCall>& exact_calls() {
  static std::vector<ExactCall> calls;
  return calls;
}

std::string field(FileNo file, const std::vector<char>& record, const char* element) {
  char text[32];
  if (field_get(file, record.data(), element_named(element), text, sizeof text) != 0) return {};
  return text;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string key(text);
  key.resize(width, ' ');
  return key;
}

// The longest prefix of PFX_TRANS that s starts with.
std::optional<Match> find_prefix(std::string_view s) {
  std::vector<char> r(static_cast<std::size_t>(record_size(kPfxTransFile)));
  for (std::size_t n = std::min(s.size(), kWpxWidth); n > 0; --n) {
    const std::string key = padded(s.substr(0, n), kWpxWidth);
    if (record_find(kPfxTransFile, 1, key.c_str(), r.data()) == 0) {
      return Match{field(kPfxTransFile, r, "WPX"), field(kPfxTransFile, r, "PFX")};
    }
  }
  return std::nullopt;
}

// The exact call, when its entity is in PREFIX (a PFX_CALL.bin left from another
// load may name one that is not).
std::optional<Match> find_exact(std::string_view call) {
  const ExactCall* e = exact_call_find(exact_calls(), call);
  if (e == nullptr || record_exists(kPrefixFile, 1, padded(e->entity, kPfxWidth).c_str()) != 0)
    return std::nullopt;
  return Match{"=" + e->call, e->entity, e};
}

std::optional<Match> find_call(std::string_view call) {
  if (std::optional<Match> m = find_exact(call)) return m;
  return find_prefix(call);
}

// The values of the match's entity, with the zone and position of its override: the
// exact call's own, or the OFFSET record of the prefix.
StoredLookup found(const Match& match) {
  StoredLookup result;
  std::vector<char> r(static_cast<std::size_t>(record_size(kPrefixFile)));
  const std::string key = padded(match.entity, kPfxWidth);
  if (record_find(kPrefixFile, 1, key.c_str(), r.data()) != 0) return result;
  result.status = CallStatus::found;
  result.entity = field(kPrefixFile, r, "CTY");
  result.prefix = field(kPrefixFile, r, "PFX");
  result.zone = field(kPrefixFile, r, "ZON");
  result.latitude = field(kPrefixFile, r, "LAT");
  result.longitude = field(kPrefixFile, r, "LON");
  result.matched = match.text;
  if (const ExactCall* e = match.exact) {
    if (!e->zone.empty()) result.zone = e->zone;
    if (!e->latitude.empty()) {
      result.latitude = e->latitude;
      result.longitude = e->longitude;
    }
    result.overridden = !e->zone.empty() || !e->latitude.empty();
    return result;
  }
  const std::string override_key = offset_key(match.text);
  std::vector<char> o(static_cast<std::size_t>(record_size(kOffsetFile)));
  if (!override_key.empty() && record_find(kOffsetFile, 1, override_key.c_str(), o.data()) == 0) {
    result.zone = field(kOffsetFile, o, "ZON_OFF");
    result.latitude = field(kOffsetFile, o, "LAT_OFF");
    result.longitude = field(kOffsetFile, o, "LON_OFF");
    result.overridden = true;
  }
  return result;
}

StoredLookup in_call_area(const std::string& call, char area) {
  const std::optional<Match> home = find_call(call);
  if (!home) return {};
  const std::string moved = moved_prefix(call, area);
  const std::optional<Match> there = moved.empty() ? std::nullopt : find_prefix(moved);
  return found(there && there->entity == home->entity ? *there : *home);
}

StoredLookup at_place(std::vector<std::string> parts) {
  for (const std::string& part : parts_by_length(std::move(parts))) {
    if (const std::optional<Match> match = find_prefix(part)) return found(*match);
  }
  return {};
}

}  // namespace

StoredLookup stored_lookup(std::string_view call) {
  CallParts p = call_parts(call);
  if (const std::optional<Match> whole = find_exact(p.whole)) return found(*whole);
  if (p.mobile != CallMobile::none) {
    StoredLookup mobile;
    mobile.status = p.mobile == CallMobile::maritime ? CallStatus::maritime_mobile
                                                     : CallStatus::aeronautical_mobile;
    return mobile;
  }
  if (p.parts.empty()) return {};
  if (p.parts.size() > 1) return at_place(std::move(p.parts));
  if (p.area != '\0') return in_call_area(p.parts[0], p.area);
  const std::optional<Match> match = find_call(p.parts[0]);
  return match ? found(*match) : StoredLookup{};
}

ExactCallsState prefix_exact_calls_read(const std::string& folder, std::string& problem) {
  return exact_calls_read(folder, exact_calls(), problem);
}

int prefixes_lookup(const std::string& folder, std::string_view call, StoredLookup& result) {
  result = StoredLookup{};
  const FileNo files[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};
  if (!schema_files_present(folder, files)) return 1;
  if (open_database_readonly(path_in(folder, "").c_str(), files) != 0) return 1;
  std::string problem;
  static_cast<void>(prefix_exact_calls_read(folder, problem));
  std::vector<char> r(static_cast<std::size_t>(record_size(kPrefixFile)));
  const bool empty = record_first(kPrefixFile, 1, r.data()) != 0;
  if (!empty) result = stored_lookup(call);
  close_database();
  return empty ? 1 : 0;
}

}  // namespace logbook
