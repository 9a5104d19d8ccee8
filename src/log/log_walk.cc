#include "log/log_walk.h"

#include <algorithm>
#include <vector>

#include "log/contact_fields.h"

namespace logbook {
namespace {

constexpr KeyNo kByDate = 1;

std::string key_of(KeyNo k, const char* record) {
  char key[kKeyBufferSize];
  const int length = record_key(kLogbook, k, record, key);
  return std::string(key, static_cast<std::size_t>(length));
}

// The order of two values of key k, as its index keeps them.
int order(const std::string& a, const std::string& b) {
  return key_order(a.data(), b.data(), static_cast<int>(std::min(a.size(), b.size())));
}

// A part of a date walk: the records of key 1 from lo up to hi (as walk_key takes
// them), the dated ones, or the whole key's undated ones.
struct Stretch {
  std::string lo;
  std::string hi;
  bool dated = true;
};

}  // namespace

std::string key_bound(KeyNo k, const std::string& text, char pad) {
  const auto length = static_cast<std::size_t>(key_length(file_keys[kLogbook][k - 1]));
  std::string key = text.substr(0, length);
  key.resize(length, pad);
  return key;
}

bool has_date(const char* record) {
  return dt_year(contact_field(record, ContactField::date)) != 0;
}

bool walk_key(KeyNo k, const std::string& lo, const std::string& hi, bool backward,
              const RecordVisit& visit) {
  std::vector<char> r(static_cast<std::size_t>(record_size(kLogbook)));
  int rc = 0;
  if (!backward) {
    rc = lo.empty() ? record_first(kLogbook, k, r.data())
         : record_find(kLogbook, k, lo.c_str(), r.data()) == 0
             ? 0
             : record_current(kLogbook, k, r.data());
  } else if (hi.empty()) {
    rc = record_last(kLogbook, k, r.data());
  } else {
    static_cast<void>(record_find(kLogbook, k, hi.c_str(), r.data()));
    rc = record_prev(kLogbook, k, r.data());
  }
  for (; rc == 0;
       rc = backward ? record_prev(kLogbook, k, r.data()) : record_next(kLogbook, k, r.data())) {
    const std::string key = key_of(k, r.data());
    if (!backward && !hi.empty() && order(key, hi) >= 0) break;
    if (backward && !lo.empty() && order(key, lo) < 0) break;
    if (!visit(r.data())) return false;
  }
  return true;
}

bool walk_calls(const std::string& lo, const std::string& hi, bool backward,
                const RecordVisit& visit) {
  constexpr KeyNo kByCall = 2;
  // The contacts of one call, held until the walk reaches the next call; the dated
  // ones first, by calendar, then the undated ones.
  std::vector<std::pair<std::string, std::vector<char>>> run;
  std::string call;
  const auto flush = [&] {
    std::stable_sort(run.begin(), run.end(), [backward](const auto& a, const auto& b) {
      return backward ? b.first < a.first : a.first < b.first;
    });
    for (const auto& [when, record] : run) {
      if (!visit(record.data())) return false;
    }
    run.clear();
    return true;
  };
  bool whole = walk_key(kByCall, lo, hi, backward, [&](const char* record) {
    const std::string key = key_of(kByCall, record);
    if (key != call && !flush()) return false;
    call = key;
    const auto size = static_cast<std::size_t>(record_size(kLogbook));
    const std::string dt = contact_field(record, ContactField::date);
    run.emplace_back((dt_year(dt) != 0 ? "0" : "1") + calendar_order(dt) + "," +
                         contact_field(record, ContactField::time),
                     std::vector<char>(record, record + size));
    return true;
  });
  return whole && flush();
}

DatesWalked walk_dates(const std::string& from, const std::string& to, bool backward,
                       const RecordVisit& visit, bool with_undated) {
  const std::string boundary = key_bound(kByDate, "30", '\0');  // the first key of 1930
  const auto in_1900s = [](const std::string& dt) { return dt >= "30"; };
  const std::string first = backward ? to : from;  // the earliest day walked
  const std::string last = backward ? from : to;   // the latest
  const std::string lo = first.empty() ? "" : key_bound(kByDate, first, '\0');
  const std::string hi = last.empty() ? "" : key_bound(kByDate, last, '\x7F');
  // In calendar order: 1930-1999 (keys from boundary on), 2000-2029 (keys below it),
  // then the undated (anywhere in the key). The two dated stretches together hold
  // every key, so a whole walk forwards has counted the undated ones on its way.
  std::vector<Stretch> stretches;
  if (first.empty() || in_1900s(first)) {
    stretches.push_back({first.empty() ? boundary : lo, !last.empty() && in_1900s(last) ? hi : ""});
  }
  if (last.empty() || !in_1900s(last)) {
    stretches.push_back(
        {!first.empty() && !in_1900s(first) ? lo : "", last.empty() ? boundary : hi});
  }
  if (last.empty() && with_undated) stretches.push_back({"", "", false});
  if (backward) std::reverse(stretches.begin(), stretches.end());

  DatesWalked walked;
  long passed = 0;    // undated records the dated stretches went past
  long undated = -1;  // the undated records the key holds, once known
  for (const Stretch& s : stretches) {
    if (!s.dated) {
      if (undated < 0) undated = first.empty() && !backward ? passed : count_stored().undated;
      if (undated == 0) continue;
    }
    static_cast<void>(walk_key(kByDate, s.lo, s.hi, backward, [&](const char* record) {
      if (has_date(record) != s.dated) {
        ++passed;
        return true;
      }
      if (!s.dated) ++walked.undated;
      if (!visit(record)) {
        walked.stopped = true;
        return false;
      }
      return s.dated || walked.undated < undated;  // the last undated one ends its stretch
    }));
    if (walked.stopped) break;
  }
  return walked;
}

StoredCount count_stored() {
  StoredCount count;
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  static_cast<void>(record_scan_reset(kLogbook));
  while (record_scan_next(kLogbook, record.data()) == 0) {
    ++count.records;
    if (!has_date(record.data())) ++count.undated;
  }
  static_cast<void>(record_scan_reset(kLogbook));
  return count;
}

}  // namespace logbook
