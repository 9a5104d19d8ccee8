// The award tables of a log: the DXCC entities (PF1) and the CQ zones 1 to 40 (ZON3)
// worked and confirmed, in total, per band and per mode group, from one walk of the
// LOGBOOK records; and what is still needed on a band.
//
// Counting rules
//  (1) A contact without PF1 counts in no table (not even WAZ) and is counted in
//      without_entity. A PF1 the prefix tables do not hold counts as an entity of its
//      own, without a name.
//  (2) A contact with PF1 whose ZON3 is blank or no zone 1 to 40 counts for DXCC only
//      (without_zone). A BAND that is no band of the ADIF standard counts in the total
//      and the mode group only (without_band); a MODE of no group in the total and
//      the band only (without_group).
//  (3) CFM gives the source of a confirmation: Y a paper card, L LoTW, E eQSL. An
//      entry is confirmed in a scope once a contact of that scope is confirmed by a
//      source that counts: card and LoTW, and eQSL when asked for. Every other CFM
//      value (N, R, I, blank) confirms nothing.
//  (4) Every contact counts once in contacts, whatever it counts for.
// Single-threaded; the walk reads records handed in and the open PREFIX file only.
#ifndef LOGBOOK_LOG_AWARDS_H_
#define LOGBOOK_LOG_AWARDS_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/bands.h"
#include "log/mode_group.h"
#include "log/qsl_sources.h"

namespace logbook {

// The sources of confirmations (qsl_sources.h) as bits of a set, bit i for source i.
constexpr std::uint8_t qsl_bit(QslSource source) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(source));
}
inline constexpr std::uint8_t kQslCard = qsl_bit(QslSource::card);
inline constexpr std::uint8_t kQslLotw = qsl_bit(QslSource::lotw);
inline constexpr std::uint8_t kQslEqsl = qsl_bit(QslSource::eqsl);

// The source a CFM value gives (Y card, L LoTW, E eQSL) as its bit; 0 for any other.
[[nodiscard]] std::uint8_t qsl_source(std::string_view cfm);

// One entry (an entity or a zone) in one scope: whether worked, and the sources of its
// confirmations there.
struct AwardMark {
  bool worked = false;
  std::uint8_t sources = 0;
};

constexpr std::size_t kModeGroupCount = 3;  // CW, PHONE, DATA, in ModeGroup order

// An entry in every scope: in total, per band (by band_rank), per mode group, and per
// mode group on each band.
struct AwardStanding {
  AwardMark total;
  std::array<AwardMark, kBands.size()> bands{};
  std::array<AwardMark, kModeGroupCount> groups{};
  std::array<std::array<AwardMark, kModeGroupCount>, kBands.size()> band_groups{};
};

struct AwardCounts {
  long contacts = 0;
  long without_entity = 0;                        // PF1 blank
  long without_zone = 0;                          // PF1 set, ZON3 blank or no zone 1 to 40
  long without_band = 0;                          // PF1 set, BAND no band
  long without_group = 0;                         // PF1 set, MODE of no group
  std::map<std::string, AwardStanding> entities;  // by PF1
  std::array<AwardStanding, 41> zones{};          // by zone number; 0 unused
};

// Adds one LOGBOOK record (record_size(0) bytes) to counts.
void awards_add(AwardCounts& counts, const char* record);

// A scope of the tables: the whole log, one band, or one mode group.
struct AwardScope {
  enum class Kind { total, band, group };
  Kind kind = Kind::total;
  std::size_t index = 0;  // band_rank, or the ModeGroup
};

// The name of a scope as the tables write it: "total", "20m", "CW".
[[nodiscard]] std::string scope_name(const AwardScope& scope);
// The mark of standing in scope.
[[nodiscard]] const AwardMark& mark_in(const AwardStanding& standing, const AwardScope& scope);

// The scopes of a table of counts: total, each band that holds a counted contact
// (in order of frequency), then the three mode groups.
[[nodiscard]] std::vector<AwardScope> award_scopes(const AwardCounts& counts);

// The sources that confirm for an award: card and LoTW, and eQSL when eqsl.
[[nodiscard]] std::uint8_t counted_sources(bool eqsl);

// How many entries of a table are worked in scope, confirmed there by the sources of
// counted, and confirmed by each source (card, LoTW, eQSL).
struct ScopeCount {
  long worked = 0;
  long confirmed = 0;
  std::array<long, 3> by_source{};
};
[[nodiscard]] ScopeCount count_entities(const AwardCounts& counts, const AwardScope& scope,
                                        std::uint8_t counted);
[[nodiscard]] ScopeCount count_zones(const AwardCounts& counts, const AwardScope& scope,
                                     std::uint8_t counted);

// The DXCC challenge's figure: over every band from 160m to 6m, the entities worked and
// the entities confirmed (by counted) on each, added up.
[[nodiscard]] ScopeCount challenge_count(const AwardCounts& counts, std::uint8_t counted);

// The entities of the open PREFIX file: primary prefix to name. Requires: PREFIX open.
[[nodiscard]] std::map<std::string, std::string> prefix_entities();

// What is still needed on a band (nullopt: on any) in a mode group (nullopt: in any):
// the entities of the tables not worked there, and the entities (of the tables or
// not) worked there but not confirmed by counted, each in order of prefix.
struct AwardNeeded {
  std::vector<std::string> not_worked;
  std::vector<std::string> not_confirmed;
};
[[nodiscard]] AwardNeeded awards_needed(const AwardCounts& counts,
                                        const std::map<std::string, std::string>& entities,
                                        std::optional<std::size_t> band,
                                        std::optional<ModeGroup> group, std::uint8_t counted);

}  // namespace logbook

#endif  // LOGBOOK_LOG_AWARDS_H_
