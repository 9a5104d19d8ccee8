// The progress bar on a terminal's standard error.
#include "tools/logbook/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace logbook {
namespace {

constexpr long kDefaultDelayMs = 1000;
constexpr long kBarWidth = 30;

// Unset, empty, negative or partly numeric text ("250ms") gives the default; 0 lets the first
// update draw.
std::chrono::milliseconds delay_from_environment() {
  const char* text = std::getenv("LOGBOOK_PROGRESS_DELAY_MS");
  if (text == nullptr || *text == '\0') return std::chrono::milliseconds(kDefaultDelayMs);
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms < 0) return std::chrono::milliseconds(kDefaultDelayMs);
  return std::chrono::milliseconds(ms);
}

void put_on_terminal(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string progress_text(const char* phase, long done, long total) {
  if (total <= 0) return std::string(phase) + " " + std::to_string(done);
  // The clamp keeps both bar lengths from going negative and the percentage within four
  // characters, which the padding below relies on. Division rounds down: 25 of 100 gives 25 * 30 /
  // 100 = 7 marks, 23 dots and " 25%".
  const long clamped = std::clamp(done, 0L, total);
  const long filled = clamped * kBarWidth / total;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::string percent = std::to_string(clamped * 100 / total) + "%";
  percent.insert(0, 4 - percent.size(), ' ');  // at most "100%"
  return std::string(phase) + " [" + bar + "] " + percent;
}

ProgressBar::ProgressBar()
    : terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      delay_(delay_from_environment()) {}

ProgressBar::~ProgressBar() {
  finish();
}

ProgressFn ProgressBar::callback() {
  return [this](const char* phase, long done, long total) { update(phase, done, total); };
}

void ProgressBar::update(const char* phase, long done, long total) {
  // The delay runs from construction, not from the first call, so a new bar for another attempt
  // waits anew.
  if (!terminal_ || std::chrono::steady_clock::now() - start_ < delay_) return;
  const std::string text = progress_text(phase != nullptr ? phase : "", done, total);
  // Steps too small to show write nothing: of 1000, 250 to 259 all give 7 marks and 25%.
  if (text == shown_) return;
  // Back to the start of the line, the new text, and the rest of the old one erased.
  put_on_terminal("\r" + text + "\033[K");
  shown_ = text;
}

void ProgressBar::finish() {
  // Empty when nothing was drawn or the bar is already erased, so the destructor may follow an
  // explicit finish without writing again.
  if (shown_.empty()) return;
  put_on_terminal("\r\033[K");
  shown_.clear();
}

}  // namespace logbook
