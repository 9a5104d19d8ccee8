/*
 * Finds the stored contact a confirmation refers to in one pass over the candidates. may_confirm
 * drops those that cannot match, and match_confirmation ranks the rest by Goodness, keeping the
 * best so far and those that tie with it. Starts are compared as seconds since 1930, the scale
 * stored_start puts a record's date and time on, so midnight needs no special case.
 */
#include "log/confirm_match.h"

#include <cstdlib>

#include "log/contact_rules.h"

namespace logbook {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes day 306 of year
  // 1969: 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + doe - 719468;
}

bool digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int two(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// How good a match is: the same exact mode first, then the nearest start.
struct Goodness {
  bool exact = false;
  long long distance = 0;
  bool operator==(const Goodness&) const = default;
  bool better_than(const Goodness& o) const {
    return exact != o.exact ? exact : distance < o.distance;
  }
};

}  // namespace

bool may_confirm(const QsoPoint& confirmation, const QsoPoint& candidate, long long window) {
  if (candidate.call != confirmation.call || candidate.band != confirmation.band) return false;
  if (std::llabs(candidate.start - confirmation.start) > window) return false;
  return !confirmation.group || !candidate.group || *confirmation.group == *candidate.group;
}

ConfirmMatch match_confirmation(const QsoPoint& confirmation, const std::vector<QsoPoint>& stored,
                                long long window) {
  ConfirmMatch match;
  Goodness best;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!may_confirm(confirmation, stored[i], window)) continue;
    // An unknown mode is never exact, even against a stored contact whose mode is empty too.
    const Goodness g{!confirmation.mode.empty() && stored[i].mode == confirmation.mode,
                     std::llabs(stored[i].start - confirmation.start)};
    // Until a first match is taken best holds only defaults, and a match of another mode at
    // distance 0 would count as a tie with them.
    if (match.kind == MatchKind::none || g.better_than(best)) {
      match.kind = MatchKind::one;
      match.chosen = i;
      // A better match discards earlier ties: distances 300, 300, 60 go from ambiguous back to
      // one.
      match.tied = {i};
      best = g;
    } else if (g == best) {
      match.kind = MatchKind::ambiguous;
      match.tied.push_back(i);
    }
  }
  if (match.kind != MatchKind::ambiguous) match.tied.clear();
  return match;
}

std::optional<long long> stored_start(std::string_view dt, std::string_view time) {
  // Year 0 is taken as no valid date and returns before two() indexes dt.
  const int year = dt_year(dt);
  if (year == 0 || time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  if (!digits(time.substr(0, 2)) || !digits(time.substr(3, 2)) || !digits(time.substr(6, 2))) {
    return std::nullopt;
  }
  const long long days =
      days_from_civil(year, two(dt, 2), two(dt, 4)) - days_from_civil(1930, 1, 1);
  return days * 86400 + two(time, 0) * 3600 + two(time, 3) * 60 + two(time, 6);
}

}  // namespace logbook
