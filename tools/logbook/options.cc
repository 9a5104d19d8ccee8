// The shared options of the `logbook` commands.
#include "tools/logbook/options.h"

#include <filesystem>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"

namespace logbook {

// Parsing writes straight into options, so it must outlive the parse of app. The check turns a
// negative --wait away at that point, while 0 passes.
void add_common_options(CLI::App& app, CommonOptions& options) {
  app.add_option("-d,--dir", options.dir,
                 "Work on the database in DIR instead of the current folder")
      ->option_text("DIR");
  app.add_option("--wait", options.wait,
                 "While another program holds the log, wait for it up to SECONDS (0: not at "
                 "all)")
      ->option_text("SECONDS")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
}

namespace {

// Enters path one folder at a time, for a path longer than the system takes in one
// call; each name along it must still fit. 0, or -1 with errno.
int enter_by_steps(const std::string& path) {
  // at marks the start of the next name. For /a//b the walk goes to /, enters a, skips the empty
  // name between the two slashes and enters b.
  std::size_t at = 0;
  if (path.front() == '/') {
    if (chdir("/") != 0) return -1;
    at = 1;
  }
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && chdir(path.substr(at, end - at).c_str()) != 0) return -1;
    at = end + 1;
  }
  return 0;
}

}  // namespace

int enter_folder(const CommonOptions& options, const std::string& command) {
  set_wait_limit(options.wait);
  set_holder_command("logbook " + command);
  set_open_answers_busy(true);
  if (chdir(options.dir.c_str()) == 0) return kExitOk;
  // The walk by steps is tried only for ENAMETOOLONG. If one of its steps fails, errno is that
  // step's, and the message below gives its reason.
  if (errno == ENAMETOOLONG && enter_by_steps(options.dir) == 0) return kExitOk;
  std::fprintf(stderr, "logbook: cannot enter %s: %s\n", options.dir.c_str(), std::strerror(errno));
  return kExitFailed;
}

// The callback keeps a reference to file, so file must live until the command line is parsed.
CLI::Option* add_file_argument(CLI::App* command, const std::string& name, FileArgument& file,
                               const std::string& description) {
  return command->add_option(name, file.given, description)
      ->each([&file](const std::string& given) {
        // Resolved during the parse, while a relative path still starts from the caller's folder.
        // If that fails, absolute holds the text as given.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        file.absolute = error ? given : absolute.string();
      });
}

}  // namespace logbook
