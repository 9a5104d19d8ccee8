// Which stored contact a confirmation confirms. A confirmation (a record of a QSL
// service's report) names a QSO by call, band, start and mode; a stored contact is its
// match when
//  - the calls are the same text (a portable form matches only the same form),
//  - the bands are the same,
//  - the starts are at most the window apart (30 minutes, as LoTW matches two
//    stations' uploads), a day's end and the next day's start included, and
//  - the mode groups (mode_group.h) agree where both are known.
// Among several matches the one of the same exact mode wins, then the one whose start
// is closest; two that are equally good by both make the confirmation ambiguous.
//
// Invariants
//  (1) chosen is a match, and no other match is as good (exact mode, then distance).
//  (2) ambiguous lists every match as good as the best, at least two, in input order.
// Pure functions on plain data.
#ifndef LOGBOOK_LOG_CONFIRM_MATCH_H_
#define LOGBOOK_LOG_CONFIRM_MATCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/mode_group.h"

namespace logbook {

// A QSO as the matching sees it: a stored contact, or the QSO a confirmation names.
struct QsoPoint {
  std::string call;                // as stored: upper case
  std::string band;                // BAND's stored form ("20", "070")
  std::string mode;                // MODE's stored form ("FT4", "MFSK"); "" when not known
  std::optional<ModeGroup> group;  // the mode's group; nullopt when not known
  long long start = 0;             // seconds since 1930-01-01 00:00:00 UTC
};

enum class MatchKind { none, one, ambiguous };

struct ConfirmMatch {
  MatchKind kind = MatchKind::none;
  std::size_t chosen = 0;         // for one: the index of the stored contact
  std::vector<std::size_t> tied;  // for ambiguous: the equally good ones
};

// The stored contact of stored that confirmation confirms, by the rules above, its
// starts at most window seconds apart.
[[nodiscard]] ConfirmMatch match_confirmation(const QsoPoint& confirmation,
                                              const std::vector<QsoPoint>& stored,
                                              long long window);

// True when candidate is a match of confirmation at all (the first four rules).
[[nodiscard]] bool may_confirm(const QsoPoint& confirmation, const QsoPoint& candidate,
                               long long window);

// The seconds since 1930-01-01 00:00:00 of a DT (YYMMDD, 30-99 the 1900s) and a TIME
// (HH:MM:SS) as a LOGBOOK record holds them; nullopt when either is no such value.
[[nodiscard]] std::optional<long long> stored_start(std::string_view dt, std::string_view time);

}  // namespace logbook

#endif  // LOGBOOK_LOG_CONFIRM_MATCH_H_
