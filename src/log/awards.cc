/*
 * Tallies contacts into a standing per entity and per zone, then answers questions from those
 * tallies alone. Each contact sets marks in up to four scopes of a standing: total, band, mode
 * group, and the two combined. A mark only gathers confirmation sources; which of them count is
 * decided at query time by a bit mask, so one walk of the log serves any choice of sources. The
 * counting functions pick one mark per standing and add them up.
 */
#include "log/awards.h"

#include <cstdlib>

#include <logbook/logbook.h>

#include "log/contact_fields.h"
#include "log/prefix_tables.h"
#include "log/text.h"

namespace logbook {
namespace {

// Indexes into the bands array of a standing, both ends included; they must follow any change to
// the order of kBands.
constexpr int kChallengeFirst = 3;  // 160m
constexpr int kChallengeLast = 14;  // 6m

// Sources are or-ed in, so a later unconfirmed contact (source 0) never takes a confirmation away.
void note(AwardMark& mark, std::uint8_t source) {
  mark.worked = true;
  mark.sources |= source;
}

void note(AwardStanding& standing, int band, std::optional<ModeGroup> group, std::uint8_t source) {
  note(standing.total, source);
  const auto g =
      group ? std::optional<std::size_t>(static_cast<std::size_t>(*group)) : std::nullopt;
  if (band >= 0) note(standing.bands[static_cast<std::size_t>(band)], source);
  if (g) note(standing.groups[*g], source);
  // Kept apart because it can't be derived from the other marks: 20m SSB and 40m CW mark both 20m
  // and CW, yet no contact was 20m CW.
  if (band >= 0 && g) note(standing.band_groups[static_cast<std::size_t>(band)][*g], source);
}

// The zone 1 to 40 a ZON3 text holds, or 0.
int zone_number(const std::string& zone) {
  // Two digits at most also keeps atoi within range. "05" gives 5, while "41" and "5 " give 0.
  if (zone.empty() || zone.size() > 2) return 0;
  for (char c : zone) {
    if (c < '0' || c > '9') return 0;
  }
  const int n = std::atoi(zone.c_str());
  return n >= 1 && n <= 40 ? n : 0;
}

// The group of a stored mode; a log holds few modes, each looked up once per walk.
std::optional<ModeGroup> group_of(const std::string& mode) {
  // Lives for the whole program and is shared by all calls. Modes without a group are remembered
  // too, as nullopt.
  static std::map<std::string, std::optional<ModeGroup>> known;
  auto at = known.find(mode);
  if (at == known.end()) at = known.emplace(mode, mode_group(mode)).first;
  return at->second;
}

bool confirmed(const AwardMark& mark, std::uint8_t counted) {
  return (mark.sources & counted) != 0;
}

// The by_source figures ignore counted: an entry with card and eQSL adds to both of them but once
// to confirmed, so they can add up to more than confirmed.
void add_mark(ScopeCount& count, const AwardMark& mark, std::uint8_t counted) {
  if (!mark.worked) return;
  ++count.worked;
  if (confirmed(mark, counted)) ++count.confirmed;
  for (std::size_t s = 0; s < count.by_source.size(); ++s) {
    if ((mark.sources & (1U << s)) != 0) ++count.by_source[s];
  }
}

std::string field_text(FileNo file, const std::vector<char>& record, const char* element) {
  char text[32];
  if (field_get(file, record.data(), element_named(element), text, sizeof text) != 0) return {};
  return std::string(trim(text, " "));
}

}  // namespace

std::uint8_t qsl_source(std::string_view cfm) {
  const std::optional<QslSource> source = qsl_source_of(cfm);
  return source ? qsl_bit(*source) : 0;
}

void awards_add(AwardCounts& counts, const char* record) {
  ++counts.contacts;
  const std::string prefix = contact_field(record, ContactField::prefix);
  // Returns before the other fields are read, so such a contact adds to none of the other without_
  // figures. Past this point one contact may add to several.
  if (prefix.empty()) {
    ++counts.without_entity;
    return;
  }
  const int band = band_rank(contact_field(record, ContactField::band));
  const std::optional<ModeGroup> group = group_of(contact_field(record, ContactField::mode));
  const std::uint8_t source = qsl_source(contact_field(record, ContactField::qsl));
  const int zone = zone_number(contact_field(record, ContactField::zone));
  if (band < 0) ++counts.without_band;
  if (!group) ++counts.without_group;
  // The subscript creates the entity's standing at its first contact.
  note(counts.entities[prefix], band, group, source);
  if (zone == 0) {
    ++counts.without_zone;
  } else {
    note(counts.zones[static_cast<std::size_t>(zone)], band, group, source);
  }
}

std::string scope_name(const AwardScope& scope) {
  switch (scope.kind) {
    case AwardScope::Kind::band:
      return kBands[scope.index].adif;
    case AwardScope::Kind::group:
      return mode_group_name(static_cast<ModeGroup>(scope.index));
    case AwardScope::Kind::total:
      break;
  }
  return "total";
}

// The result refers into standing and lives no longer than it does. The index isn't checked
// against the arrays, and total ignores it.
const AwardMark& mark_in(const AwardStanding& standing, const AwardScope& scope) {
  switch (scope.kind) {
    case AwardScope::Kind::band:
      return standing.bands[scope.index];
    case AwardScope::Kind::group:
      return standing.groups[scope.index];
    case AwardScope::Kind::total:
      break;
  }
  return standing.total;
}

std::vector<AwardScope> award_scopes(const AwardCounts& counts) {
  std::vector<AwardScope> scopes = {AwardScope{}};
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    bool used = false;
    // Looking at entities alone is enough: awards_add marks a zone only after marking an entity
    // with the same band.
    for (const auto& [prefix, standing] : counts.entities) used = used || standing.bands[b].worked;
    if (used) scopes.push_back({AwardScope::Kind::band, b});
  }
  for (std::size_t g = 0; g < kModeGroupCount; ++g) scopes.push_back({AwardScope::Kind::group, g});
  return scopes;
}

std::uint8_t counted_sources(bool eqsl) {
  return static_cast<std::uint8_t>(kQslCard | kQslLotw | (eqsl ? kQslEqsl : 0));
}

ScopeCount count_entities(const AwardCounts& counts, const AwardScope& scope,
                          std::uint8_t counted) {
  ScopeCount count;
  for (const auto& [prefix, standing] : counts.entities) {
    add_mark(count, mark_in(standing, scope), counted);
  }
  return count;
}

ScopeCount count_zones(const AwardCounts& counts, const AwardScope& scope, std::uint8_t counted) {
  ScopeCount count;
  // Slot 0 is walked as well but is never marked, so add_mark passes over it.
  for (const AwardStanding& standing : counts.zones)
    add_mark(count, mark_in(standing, scope), counted);
  return count;
}

// Counts pairs of entity and band: an entity worked on 20m and 40m but confirmed only on 20m adds
// 2 to worked and 1 to confirmed.
ScopeCount challenge_count(const AwardCounts& counts, std::uint8_t counted) {
  ScopeCount count;
  for (int b = kChallengeFirst; b <= kChallengeLast; ++b) {
    for (const auto& [prefix, standing] : counts.entities) {
      add_mark(count, standing.bands[static_cast<std::size_t>(b)], counted);
    }
  }
  return count;
}

std::map<std::string, std::string> prefix_entities() {
  std::map<std::string, std::string> entities;
  std::vector<char> r(static_cast<std::size_t>(record_size(kPrefixFile)));
  for (int rc = record_first(kPrefixFile, 1, r.data()); rc == 0;
       rc = record_next(kPrefixFile, 1, r.data())) {
    // emplace keeps the first name when a prefix comes up twice.
    entities.emplace(field_text(kPrefixFile, r, "PFX"), field_text(kPrefixFile, r, "CTY"));
  }
  return entities;
}

// The two lists never share a prefix, since one needs the chosen mark unworked and the other
// worked. An entity worked on 20m only is, when asked for 40m, in not_worked and not in
// not_confirmed.
AwardNeeded awards_needed(const AwardCounts& counts,
                          const std::map<std::string, std::string>& entities,
                          std::optional<std::size_t> band, std::optional<ModeGroup> group,
                          std::uint8_t counted) {
  const auto mark_of = [&](const AwardStanding& standing) -> const AwardMark& {
    // The 0 is a filler: g is used only in the branches where group is set.
    const auto g = group ? static_cast<std::size_t>(*group) : 0;
    if (band && group) return standing.band_groups[*band][g];
    if (band) return standing.bands[*band];
    if (group) return standing.groups[g];
    return standing.total;
  };
  AwardNeeded needed;
  // Both lists come in order of prefix: the tables' entities and the log's are maps.
  for (const auto& [prefix, name] : entities) {
    const auto at = counts.entities.find(prefix);
    if (at == counts.entities.end() || !mark_of(at->second).worked) {
      needed.not_worked.push_back(prefix);
    }
  }
  for (const auto& [prefix, standing] : counts.entities) {
    const AwardMark& mark = mark_of(standing);
    if (mark.worked && !confirmed(mark, counted)) needed.not_confirmed.push_back(prefix);
  }
  return needed;
}

}  // namespace logbook
