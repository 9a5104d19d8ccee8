/*
 * Finds the counter that add_with raises for a problem, and at the end puts the summary lines into
 * the caller's list.
 */
#include "recovery/problems.h"

#include <algorithm>

namespace logbook {

ProblemList::Kind& ProblemList::kind_of(const std::string& file, const char* kind) {
  // A run of one kind skips the map lookup. Inserting into a std::map moves no element, so last_
  // holds until finish() clears the map.
  if (last_ == nullptr || last_file_ != file || last_kind_ != kind) {
    last_ = &kinds_[{file, kind}];
    last_file_ = file;
    last_kind_ = kind;
  }
  return *last_;
}

void ProblemList::finish() {
  std::vector<std::pair<std::size_t, std::string>> summaries;
  for (const auto& [name, k] : kinds_) {
    // With 25 added and 20 kept, the summary says "5 more".
    if (k.added <= kMaxLinesOfAKind) continue;
    summaries.emplace_back(k.last_line, name.first + ": ... and " +
                                            std::to_string(k.added - kMaxLinesOfAKind) + " more " +
                                            name.second);
  }
  // From the back, so that the places of the earlier ones stay as they were.
  std::sort(summaries.begin(), summaries.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, line] : summaries) {
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(at) + 1, line);
  }
  kinds_.clear();
  last_ = nullptr;
}

}  // namespace logbook
