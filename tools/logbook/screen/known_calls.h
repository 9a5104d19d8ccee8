// The list of known call signs that the partial-call check searches: MASTER.SCP of
// Debian's hamradio-files, one call a line, '#' lines comments.
//
// Invariants
//  (1) The list holds the file's calls in its order, upper-cased, without blanks or
//      comment lines; a file that cannot be read gives an empty list.
// Pure functions but for reading the file.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_KNOWN_CALLS_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_KNOWN_CALLS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace logbook {

// Where the list is read from: LOGBOOK_KNOWN_CALLS when set, else hamradio-files'
// /usr/share/hamradio-files/MASTER.SCP.
std::string known_calls_path();

// The calls of the file at path.
std::vector<std::string> read_known_calls(const std::string& path);

// The calls of known that contain part, in the list's order, at most limit of them.
std::vector<std::string> calls_containing(const std::vector<std::string>& known,
                                          const std::string& part, std::size_t limit);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_KNOWN_CALLS_H_
