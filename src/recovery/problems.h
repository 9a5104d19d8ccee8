// The problem lines of a check: one readable line each, "NAME: what is wrong, with the
// values". A check of a large damaged file can find the same kind of problem a million
// times, so each kind about one file keeps its first kMaxLinesOfAKind lines and counts
// the rest, which finish() sums up in one line "NAME: ... and N more KIND" placed after
// the last line kept of that kind.
//
// Invariants
//  (1) count() is every problem added, kept or counted.
//  (2) After finish(), out holds the kept lines in the order they were added, each
//      kind's summary right after its last kept line.
// Single-threaded.
#ifndef LOGBOOK_RECOVERY_PROBLEMS_H_
#define LOGBOOK_RECOVERY_PROBLEMS_H_

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace logbook {

constexpr long kMaxLinesOfAKind = 20;

class ProblemList {
 public:
  explicit ProblemList(std::vector<std::string>& out) : out_(out) {}
  ProblemList(const ProblemList&) = delete;
  ProblemList& operator=(const ProblemList&) = delete;

  // Adds the line "file: text" as a problem of kind, a plural phrase for the summary
  // ("records without an entry").
  void add(const std::string& file, const std::string& kind, const std::string& text);
  // Places the summary lines of the kinds that went over their cap; call once, last.
  void finish();
  long count() const { return count_; }

 private:
  struct Kind {
    long added = 0;
    std::size_t last_line = 0;  // index in out_ of the last line kept
  };
  std::vector<std::string>& out_;
  std::map<std::pair<std::string, std::string>, Kind> kinds_;
  long count_ = 0;
};

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_PROBLEMS_H_
