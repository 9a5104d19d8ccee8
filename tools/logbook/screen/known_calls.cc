/*
 * Reads the whole call list into memory once per call of read_known_calls and searches it from
 * front to back by plain substring. The comparison is exact, so a part must be upper-case to
 * match.
 */
#include "tools/logbook/screen/known_calls.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace logbook {

std::string known_calls_path() {
  const char* set = std::getenv("LOGBOOK_KNOWN_CALLS");
  // A variable set to nothing counts as not set.
  return set != nullptr && *set != '\0' ? set : "/usr/share/hamradio-files/MASTER.SCP";
}

std::vector<std::string> read_known_calls(const std::string& path) {
  std::vector<std::string> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::string call;
    for (char c : line) {
      // Drops white space inside a line too, and the carriage return of a CRLF file.
      if (std::isspace(static_cast<unsigned char>(c)) == 0) {
        call.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      }
    }
    if (!call.empty() && call[0] != '#') calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> calls_containing(const std::vector<std::string>& known,
                                          const std::string& part, std::size_t limit) {
  std::vector<std::string> found;
  // An empty part would match every call.
  if (part.empty()) return found;
  for (const std::string& call : known) {
    if (found.size() >= limit) break;
    if (call.find(part) != std::string::npos) found.push_back(call);
  }
  return found;
}

}  // namespace logbook
