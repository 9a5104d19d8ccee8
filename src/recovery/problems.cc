#include "recovery/problems.h"

#include <algorithm>

namespace logbook {

void ProblemList::add(const std::string& file, const std::string& kind, const std::string& text) {
  ++count_;
  Kind& k = kinds_[{file, kind}];
  if (++k.added > kMaxLinesOfAKind) return;
  k.last_line = out_.size();
  out_.push_back(file + ": " + text);
}

void ProblemList::finish() {
  std::vector<std::pair<std::size_t, std::string>> summaries;
  for (const auto& [name, k] : kinds_) {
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
}

}  // namespace logbook
