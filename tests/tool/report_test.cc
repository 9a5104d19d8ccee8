// The tool's handler of engine reports, installed in a forked child that meets a real
// report of the engine: one line on standard error, nothing on standard output, and
// the process ended for a fatal code.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tool/tool.h"
#include "tools/logbook/report_handler.h"

namespace logbook::testing {
namespace {

struct RefusedOpen {
  const char* file;  // one byte of it is changed
  std::size_t offset;
  std::uint8_t byte;
  const char* err;  // all of standard error
};

const RefusedOpen kRefusedOpens[] = {
    // in_use set: a state with advice.
    {"LOGBOOK.x01", 16, 1,
     "logbook: LOGBOOK.x01: Index corrupted (left open by a program that ended without closing "
     "it; run `logbook repair`)\n"},
    // Records one byte shorter than the schema's: no state, so no advice.
    {"LOGBOOK.dat", 8, 97, "logbook: LOGBOOK.dat: Disk i/o error\n"},
};

TEST(ReportHandler, FileThatCannotBeOpenedIsOneLineOnStandardErrorAndEndsTheProcess) {
  for (const RefusedOpen& c : kRefusedOpens) {
    TempDir dir;
    build_log(dir.path());
    std::vector<std::uint8_t> bytes = read_file(dir.file(c.file));
    bytes.at(c.offset) = c.byte;
    write_file(dir.file(c.file), bytes);
    const ForkedEnd end = run_forked([&] {
      install_report_handler();
      const FileNo files[] = {kLogbook, -1};
      if (chdir(dir.path().c_str()) != 0 || open_database("", files) != 0) return 3;
      close_database();
      return 0;
    });
    EXPECT_EQ(end.exit_status, 1) << c.file;
    EXPECT_EQ(end.out, "") << c.file;
    EXPECT_EQ(end.err, c.err);
  }
}

// Two states are the tool's own words, not the engine's code: a log merely in use is no
// damage, and a folder without a log wants `logbook init`.
TEST(ReportHandler, AFileInUseAndAMissingLogAreSaidInTheToolsWords) {
  const TempDir dir;
  const ChangeDir in(dir.path());
  const struct {
    EngineReport report;
    const char* line;
  } cases[] = {
      {{INDEX_CORRUPT, "Index corrupted", "PREFIX.x01", FileState::OpenElsewhere},
       "logbook: PREFIX.x01 is open in another program\n"},
      {{DISK_ERROR, "Disk i/o error", "LOGBOOK.dat", FileState::MissingLog},
       "logbook: no log here; `logbook init` makes one\n"},
      {{DISK_ERROR, "Disk i/o error", "PREFIX.dat", FileState::MissingFile},
       "logbook: PREFIX.dat: Disk i/o error (does not exist; `logbook init` makes the missing "
       "files)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_line(c.report), c.line);
}

TEST(ReportHandler, ReportWithoutFileIsTheMessageAndDoesNotEndTheProcess) {
  const ForkedEnd end = run_forked([] {
    install_report_handler();
    errno = NOT_FOUND;
    report_error();
    return 0;
  });
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(end.out, "");
  EXPECT_EQ(end.err, "logbook: Record not found\n");
}

}  // namespace
}  // namespace logbook::testing
