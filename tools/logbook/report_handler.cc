// The engine's reports as lines on standard error.
#include "tools/logbook/report_handler.h"

#include <cstdio>

#include <logbook/logbook.h>

#include "tools/logbook/holder.h"

namespace logbook {
namespace {

void write_report(const EngineReport& report) {
  // A fatal report ends the process without its exit handlers: the holder record goes
  // now, while the log's locks are still held.
  if (error_is_fatal(report.code)) {
    release_holder();
  }
  std::fflush(stdout);
  std::fputs(report_line(report).c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string report_line(const EngineReport& report) {
  if (report.state == FileState::MissingLog)
    return "logbook: no log here; `logbook init` makes one\n";
  if (report.state == FileState::OpenElsewhere && report.file != nullptr) {
    return "logbook: " + std::string(report.file) + " is open in another program" + holder_note() +
           "\n";
  }
  std::string line = "logbook: ";
  if (report.file != nullptr) line += std::string(report.file) + ": ";
  line += report.message;
  std::string advice = file_state_advice(report.state);
  const char* kind = report.state == FileState::NotRegular && report.file != nullptr
                         ? file_kind_of(report.file)
                         : nullptr;
  if (kind != nullptr) advice = kind + (", " + advice);
  if (!advice.empty()) line += " (" + advice + ")";
  return line + "\n";
}

void install_report_handler() {
  set_report_handler(write_report);
}

}  // namespace logbook
