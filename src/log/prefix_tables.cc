// The country file's entities, prefixes and overrides as prefix-table records.
#include "log/prefix_tables.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_rules.h"

namespace logbook {
namespace {

constexpr std::size_t kNameWidth = 25;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A record of file with the given fields set; every text fits its field (checked by
// the caller), so field_set cannot refuse it.
std::vector<char> record_of(FileNo file,
                            std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::vector<char> r(static_cast<std::size_t>(record_size(file)));
  record_clear(file, r.data());
  for (const auto& [element, text] : fields) {
    [[maybe_unused]] const int rc = field_set(file, r.data(), element_named(element), text.c_str());
    assert(rc == 0);
  }
  return r;
}

bool changes_place(const CtyEntry& entry) {
  return entry.cq_zone.has_value() || (entry.latitude.has_value() && entry.longitude.has_value());
}

bool has_marker_without_field(const CtyEntry& entry) {
  return entry.itu_zone.has_value() || entry.continent.has_value() || entry.utc_offset.has_value();
}

// Adds record to file: 1 when added, 0 when its key 1 value is there already, -1 when
// the engine refuses it otherwise.
int add(FileNo file, const std::vector<char>& record) {
  if (record_add(file, record.data()) == 0) return 1;
  return errno == DUPLICATE ? 0 : -1;
}

// An entry of the country file with its entity.
struct EntryOf {
  const CtyEntity* entity = nullptr;
  const CtyEntry* entry = nullptr;
};

// The exact calls gathered so far, and what the award-only entities' ones wait for.
struct Gathering {
  std::unordered_set<std::string> calls;
  std::unordered_map<std::string, EntryOf> prefixes;  // as PFX_TRANS holds them
  std::vector<EntryOf> award_only;                    // their exact calls, in file order
};

int store_override(const CtyEntity& entity, const CtyEntry& entry, PrefixCounts& counts) {
  const std::string key = offset_key(entry.text);
  if (key.empty()) {
    ++counts.long_overrides;
    return 0;
  }
  const CtyPlace place = cty_entry_place(entity, entry);
  const std::vector<char> r =
      record_of(kOffsetFile, {{"PF_OFF", key.substr(0, kPfxWidth)},
                              {"NUM_OFF", key.substr(kPfxWidth)},
                              {"CTY_OFF", entity.name},
                              {"LAT_OFF", coordinate_text(place.latitude, 'N', 'S')},
                              {"LON_OFF", coordinate_text(place.longitude, 'E', 'W')},
                              {"ZON_OFF", zone_text(place.cq_zone)}});
  const int added = add(kOffsetFile, r);
  if (added < 0) return -1;
  counts.overrides += added;
  return 0;
}

int store_prefix(const CtyEntity& entity, const CtyEntry& entry, PrefixCounts& counts,
                 Gathering& g) {
  if (entry.text.size() > kWpxWidth) {
    ++counts.long_prefixes;
    return 0;
  }
  const int added =
      add(kPfxTransFile, record_of(kPfxTransFile, {{"WPX", entry.text}, {"PFX", entity.prefix}}));
  if (added < 0) return -1;
  if (added == 0) {
    ++counts.repeated_prefixes;
    return 0;
  }
  ++counts.prefixes;
  g.prefixes.emplace(entry.text, EntryOf{&entity, &entry});
  if (has_marker_without_field(entry)) ++counts.markers_without_field;
  return changes_place(entry) ? store_override(entity, entry, counts) : 0;
}

// Stores entity's PREFIX record; 1 when stored, 0 when it cannot be held, -1 on a
// refusal of the engine.
int store_entity(const CtyEntity& entity, PrefixCounts& counts) {
  if (entity.award_only) {
    ++counts.award_only_entities;
    return 0;
  }
  if (entity.prefix.size() > kPfxWidth) {
    ++counts.long_entity_prefixes;
    return 0;
  }
  if (entity.name.size() > kNameWidth) {
    ++counts.long_names;
    return 0;
  }
  const std::vector<char> r =
      record_of(kPrefixFile, {{"PFX", entity.prefix},
                              {"CTY", entity.name},
                              {"ZON", zone_text(entity.place.cq_zone)},
                              {"LAT", coordinate_text(entity.place.latitude, 'N', 'S')},
                              {"LON", coordinate_text(entity.place.longitude, 'E', 'W')}});
  const int added = add(kPrefixFile, r);
  if (added == 0) ++counts.repeated_entities;
  counts.entities += added > 0 ? 1 : 0;
  return added;
}

// Gathers call for entity with the zone and position of values' markers, unless it
// is gathered already.
void gather(const std::string& call, const CtyEntity& entity, const CtyEntry& values, Gathering& g,
            PrefixCounts& counts, std::vector<ExactCall>& exact) {
  if (!g.calls.insert(call).second) {
    ++counts.repeated_exact_calls;
    return;
  }
  ++counts.exact_calls;
  if (has_marker_without_field(values)) ++counts.exact_markers_without_field;
  ExactCall e{call, entity.prefix, {}, {}, {}};
  const CtyPlace place = cty_entry_place(entity, values);
  if (values.cq_zone) e.zone = zone_text(place.cq_zone);
  if (values.latitude && values.longitude) {
    e.latitude = coordinate_text(place.latitude, 'N', 'S');
    e.longitude = coordinate_text(place.longitude, 'E', 'W');
  }
  exact.push_back(std::move(e));
}

// An exact call of an award-only entity counts for the DXCC entity of the longest
// stored prefix its whole text starts with, with that prefix's values.
void gather_award_only(const CtyEntry& entry, Gathering& g, PrefixCounts& counts,
                       std::vector<ExactCall>& exact) {
  const std::string& call = entry.text;
  for (std::size_t n = std::min(call.size(), kWpxWidth); n > 0; --n) {
    const auto it = g.prefixes.find(call.substr(0, n));
    if (it == g.prefixes.end()) continue;
    gather(call, *it->second.entity, *it->second.entry, g, counts, exact);
    return;
  }
  ++counts.exact_calls_of_left_out;
}

}  // namespace

std::string offset_key(std::string_view prefix) {
  const bool area = !prefix.empty() && is_digit(prefix.back());
  const std::string_view head = area ? prefix.substr(0, prefix.size() - 1) : prefix;
  if (head.size() > kPfxWidth) return {};
  std::string key(head);
  key.resize(kPfxWidth, ' ');
  key.push_back(area ? prefix.back() : ' ');
  return key;
}

std::string coordinate_text(double degrees, char positive, char negative) {
  const long tenths = std::lround(std::fabs(degrees) * 10);
  char text[48];
  std::snprintf(text, sizeof text, "%03ld.%ld%c", tenths / 10, tenths % 10,
                degrees < 0 && tenths != 0 ? negative : positive);
  return text;
}

std::optional<double> coordinate_value(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() != 6 || text[3] != '.') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 4u}) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  const double value =
      (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0') + (text[4] - '0') / 10.0;
  switch (text[5]) {
    case 'N':
    case 'E':
      return value;
    case 'S':
    case 'W':
      return -value;
    default:
      return std::nullopt;
  }
}

int prefix_tables_store(const CtyFile& file, PrefixCounts& counts, std::vector<ExactCall>& exact) {
  Gathering g;
  for (const CtyEntity& entity : file.entities) {
    const int stored = store_entity(entity, counts);
    if (stored < 0) return -1;
    for (const CtyEntry& entry : entity.entries) {
      if (entry.exact && cty_release_mark(entry.text)) {
        ++counts.release_marks;
      } else if (entry.exact && entity.award_only) {
        g.award_only.push_back({&entity, &entry});
      } else if (entry.exact && stored > 0) {
        gather(entry.text, entity, entry, g, counts, exact);
      } else if (stored == 0) {
        ++(entry.exact ? counts.exact_calls_of_left_out : counts.prefixes_of_left_out);
      } else if (store_prefix(entity, entry, counts, g) != 0) {
        return -1;
      }
    }
  }
  for (const EntryOf& e : g.award_only) gather_award_only(*e.entry, g, counts, exact);
  return 0;
}

}  // namespace logbook
