/*
 * Words the notice by trial: too_small_notice wraps each wording with wrap_words, from the longest
 * to the shortest, and returns the first whose lines fit the terminal's rows.
 */
#include "tools/logbook/screen/notice.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include "tools/logbook/screen/frame.h"

namespace logbook {

std::vector<std::string> wrap_words(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Cuts a word wider than a line and keeps its rest open for the next word. At width 5, "ab
    // cdefghijk lm" gives "ab", "cdefg", "hijk", "lm".
    for (; line.size() > w; line.erase(0, w)) lines.push_back(line.substr(0, w));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> too_small_notice(int columns, int rows, const std::string& question) {
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  const std::string needs = std::to_string(kScreenColumns) + " x " + std::to_string(kScreenRows);
  // From the fullest wording to the shortest.
  std::vector<std::vector<std::string>> wordings;
  if (question.empty()) {
    wordings = {
        {"The logging screen needs " + needs + "; this terminal is " + size +
         ". Enlarge it, or press Esc to leave."},
        {"Needs " + needs + ", this is " + size + ". Enlarge it, or Esc leaves."},
        {"Needs " + needs + ". Esc leaves."},
    };
  } else {
    wordings = {
        {"The logging screen needs " + needs + "; this terminal is " + size + ". Enlarge it.",
         question},
        {"Needs " + needs + ", this is " + size + ".", question},
        {question},
    };
  }
  // May be 0 or less on a tiny terminal; wrap_words then takes 1.
  const int width = columns - 1;
  std::vector<std::string> lines;
  for (const std::vector<std::string>& wording : wordings) {
    lines.clear();
    for (const std::string& paragraph : wording) {
      const std::vector<std::string> wrapped = wrap_words(paragraph, width);
      lines.insert(lines.end(), wrapped.begin(), wrapped.end());
    }
    if (lines.size() <= static_cast<std::size_t>(std::max(rows, 0))) return lines;
  }
  // Reached with the shortest wording still in lines and more of them than rows, so this only
  // shortens; rows of 0 or less leave none.
  lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return lines;
}

}  // namespace logbook
