// The progress bar of long work, fed by the library's ProgressFn.
//
// The bar goes to standard error, and only when standard error is a terminal and the
// work has gone on for longer than a delay: one second, or the milliseconds in the
// environment variable LOGBOOK_PROGRESS_DELAY_MS (a seam for tests, which set 0 to see
// the bar on small work). It is one line, redrawn in place when its text changes,
// and erased when the work is done. Anywhere else nothing is written.
#ifndef LOGBOOK_TOOLS_LOGBOOK_PROGRESS_H_
#define LOGBOOK_TOOLS_LOGBOOK_PROGRESS_H_

#include <chrono>
#include <string>

#include <logbook/logbook.h>

namespace logbook {

class ProgressBar {
 public:
  // Starts the clock of the delay.
  ProgressBar();
  // Erases the bar, as finish() does.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // A callback that draws on this bar; it must not outlive it.
  ProgressFn callback();
  // Erases the bar when one is showing, leaving the cursor at the start of its line.
  void finish();

 private:
  void update(const char* phase, long done, long total);

  bool terminal_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::string shown_;  // the text on the terminal, "" when no bar is showing
};

// The text of the bar: "PHASE [#####...............]  25%", or "PHASE DONE" when the
// total is not known (0 or less).
std::string progress_text(const char* phase, long done, long total);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_PROGRESS_H_
