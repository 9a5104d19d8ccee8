#include "log/log_walk.h"

#include <algorithm>
#include <vector>

#include "log/contact_rules.h"
#include "log/contact_view.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;

std::string key_of(KeyNo k, const char* record) {
  char key[kKeyBufferSize];
  const int length = record_key(kLogbook, k, record, key);
  return std::string(key, static_cast<std::size_t>(length));
}

}  // namespace

std::string key_bound(KeyNo k, const std::string& text, char pad) {
  const auto length = static_cast<std::size_t>(key_length(file_keys[kLogbook][k - 1]));
  std::string key = text.substr(0, length);
  key.resize(length, pad);
  return key;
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
    if (!backward && !hi.empty() && key >= hi) break;
    if (backward && !lo.empty() && key < lo) break;
    if (!visit(r.data())) return false;
  }
  return true;
}

bool walk_calls(const std::string& lo, const std::string& hi, bool backward,
                const RecordVisit& visit) {
  constexpr KeyNo kByCall = 2;
  // The contacts of one call, held until the walk reaches the next call.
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
    run.emplace_back(calendar_order(contact_field(record, "DT")) + contact_field(record, "TIME"),
                     std::vector<char>(record, record + size));
    return true;
  });
  return whole && flush();
}

void walk_dates(const std::string& from, const std::string& to, bool backward,
                const RecordVisit& visit) {
  const std::string boundary = key_bound(1, "30", '\0');  // the first key of 1930
  if (!backward) {
    // The runs of 1930-1999 and 2000-2029, each cut to [from, end of to].
    const std::string lo = from.empty() ? "" : key_bound(1, from, '\0');
    const std::string hi = to.empty() ? "" : key_bound(1, to, '\x7F');
    const bool from_1900s = from.empty() || from >= "30";
    const bool to_1900s = !to.empty() && to >= "30";
    if (from_1900s) {
      const std::string end = to_1900s ? hi : "";
      if (!walk_key(1, from.empty() ? boundary : lo, end, false, visit) || to_1900s) return;
      walk_key(1, "", to.empty() ? boundary : hi, false, visit);
    } else if (!to_1900s) {
      walk_key(1, lo, to.empty() ? boundary : std::min(hi, boundary), false, visit);
    }
    return;
  }
  const std::string hi = from.empty() ? "" : key_bound(1, from, '\x7F');
  if (from.empty() || from < "30") {
    if (!walk_key(1, "", from.empty() ? boundary : hi, true, visit)) return;
    walk_key(1, boundary, "", true, visit);
  } else {
    walk_key(1, boundary, hi, true, visit);
  }
}

}  // namespace logbook
