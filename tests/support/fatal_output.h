// Death tests of the fatal reports. The report goes to standard output, which a death
// test does not see; a dying statement first sends it to standard error, where the
// test's pattern can match it.
#ifndef LOGBOOK_TESTS_SUPPORT_FATAL_OUTPUT_H_
#define LOGBOOK_TESTS_SUPPORT_FATAL_OUTPUT_H_

#include <unistd.h>

#include <cstdio>
#include <string>

namespace logbook::testing {

inline void send_output_to_stderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

// The pattern of a fatal report: the bell, the cursor on line 25, the message.
inline std::string fatal_report(const std::string& message) {
  return "\a\033\\[25;01H" + message + "\033\\[01;01H";
}

}  // namespace logbook::testing

// Expects statement to end the process with a fatal report: exit status 1 and output
// (standard output included) that matches pattern.
#define EXPECT_FATAL(statement, pattern)             \
  EXPECT_EXIT(                                       \
      {                                              \
        ::logbook::testing::send_output_to_stderr(); \
        statement;                                   \
      },                                             \
      ::testing::ExitedWithCode(1), pattern)

#endif  // LOGBOOK_TESTS_SUPPORT_FATAL_OUTPUT_H_
