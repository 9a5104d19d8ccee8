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
  void add(const std::string& file, const char* kind, const std::string& text) {
    add_with(file, kind, [&text] { return text; });
  }
  // The same, calling text() for the line only when it is kept: for problems that can
  // come by the million.
  template <typename Text>
  void add_with(const std::string& file, const char* kind, const Text& text) {
    ++count_;
    Kind& k = kind_of(file, kind);
    if (++k.added > kMaxLinesOfAKind) return;
    k.last_line = out_.size();
    out_.push_back(file + ": " + text());
  }
  // Places the summary lines of the kinds that went over their cap; call once, last.
  void finish();
  long count() const { return count_; }

 private:
  struct Kind {
    long added = 0;
    std::size_t last_line = 0;  // index in out_ of the last line kept
  };
  Kind& kind_of(const std::string& file, const char* kind);

  std::vector<std::string>& out_;
  std::map<std::pair<std::string, std::string>, Kind> kinds_;
  Kind* last_ = nullptr;  // the kind of the last problem added, and its names
  std::string last_file_;
  std::string last_kind_;
  long count_ = 0;
};

}  // namespace logbook

#endif  // LOGBOOK_RECOVERY_PROBLEMS_H_
