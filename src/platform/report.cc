// The engine's report path, on the host layer so that every layer, the host layer's
// own scratch blocks included, reports through it: the messages of the codes, the
// report handler, and the fatal end, which first runs the step the record layer set
// (set_fatal_cleanup) and then ends the process.
#include <array>
#include <cerrno>

#include <logbook/logbook.h>

#include "platform/fatal.h"
#include "platform/host.h"
#include "platform/report.h"

namespace logbook {
namespace {

// The message and fatality of codes 1 to 8, at index code - 1.
constexpr std::array<const char*, 8> kMessages = {
    "Record not found",      "No prior record",   "End of file",     "Beginning of file",
    "Record already exists", "Not enough memory", "Index corrupted", "Disk i/o error",
};
constexpr std::array<bool, 8> kFatal = {false, true, false, false, false, true, true, true};

bool known(int code) {
  return code >= NOT_FOUND && code <= DISK_ERROR;
}

ReportHandler report_handler = nullptr;
void (*fatal_cleanup)() = nullptr;
bool fatal_started = false;

// Delivers one report: to the handler, or as the engine's own output. A fatal code
// first lets the record layer close what it safely can, then ends the process.
void deliver(int code, const char* file, FileState state, bool name_line) {
  const bool fatal = error_is_fatal(code);
  if (fatal && !fatal_started) {
    fatal_started = true;
    if (fatal_cleanup != nullptr) fatal_cleanup();
  }
  const char* message = known(code) ? error_message(code) : "Unknown error";
  if (report_handler != nullptr) {
    const EngineReport report{static_cast<ErrorCode>(code), message, file, state};
    if (!fatal) {
      report_handler(report);
    } else {
      // The engine cannot go on after a fatal report: a handler that throws ends the
      // process as one that returns does.
      try {
        report_handler(report);
      } catch (...) {
        host_exit(1);
      }
    }
  } else {
    if (file != nullptr && state != FileState::Unknown) {
      host_flush();
      const char* kind = state == FileState::NotRegular ? host_file_kind(file) : nullptr;
      host_eprintf("%s: %s%s%s\n", file, kind != nullptr ? kind : "", kind != nullptr ? ", " : "",
                   file_state_advice(state));
    }
    if (file != nullptr && name_line) {
      host_printf("\n%s", file);
      host_flush();
    }
    show_alert(message);
  }
  if (fatal) host_exit(1);
}

}  // namespace

const char* error_message(int code) {
  return known(code) ? kMessages[static_cast<std::size_t>(code - 1)] : nullptr;
}

bool error_is_fatal(int code) {
  return known(code) && kFatal[static_cast<std::size_t>(code - 1)];
}

void report_error() {
  deliver(errno, nullptr, FileState::Unknown, false);
}

void report_fatal(ErrorCode code, const char* file) {
  errno = code;
  deliver(code, file, FileState::Unknown, false);
  host_exit(1);  // every code passed here is fatal; this only states it
}

void report_refused_file(ErrorCode code, const char* name, FileState state) {
  errno = code;
  deliver(code, name, state, true);
  host_exit(1);
}

void set_report_handler(ReportHandler handler) {
  report_handler = handler;
}

void set_fatal_cleanup(void (*cleanup)()) {
  fatal_cleanup = cleanup;
}

bool fatal_report_under_way() {
  return fatal_started;
}

const char* file_state_advice(FileState state) {
  switch (state) {
    case FileState::Unknown:
      return "";
    case FileState::OpenElsewhere:
      return "open in another program; close the log there first";
    case FileState::LeftOpen:
      return "left open by a program that ended without closing it; run `logbook repair`";
    case FileState::LocksRefused:
      return "the file system refuses file locks; keep the log on a local disk";
    case FileState::Damaged:
      return "damaged; run `logbook check`, then `logbook repair`";
    case FileState::MissingLog:
      return "does not exist; `mklogbook` makes an empty log";
    case FileState::MissingFile:
      return "does not exist; `logbook init` makes the missing files";
    case FileState::MissingIndex:
      return "does not exist; `logbook repair` makes it from the data file";
    case FileState::NotRegular:
      return "not a regular file; move it out of the log's folder and put the log's own file "
             "there";
  }
  return "";
}

const char* file_kind_of(const char* path) {
  return host_file_kind(path);
}

}  // namespace logbook
