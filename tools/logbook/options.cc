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

int enter_folder(const CommonOptions& options, const std::string& command) {
  set_wait_limit(options.wait);
  set_holder_command("logbook " + command);
  set_open_answers_busy(true);
  if (chdir(options.dir.c_str()) == 0) return kExitOk;
  std::fprintf(stderr, "logbook: cannot enter %s: %s\n", options.dir.c_str(), std::strerror(errno));
  return kExitFailed;
}

CLI::Option* add_file_argument(CLI::App* command, const std::string& name, FileArgument& file,
                               const std::string& description) {
  return command->add_option(name, file.given, description)
      ->each([&file](const std::string& given) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        file.absolute = error ? given : absolute.string();
      });
}

}  // namespace logbook
