// The options every `logbook` command shares, and entering the database folder they
// name.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_
#define LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_

#include <string>

#include <CLI/CLI.hpp>

#include "tools/logbook/wait.h"

namespace logbook {

struct CommonOptions {
  std::string dir = ".";              // the folder that holds the database
  double wait = kDefaultWaitSeconds;  // seconds to wait for files another program holds
};

// Adds -d/--dir and --wait to app (and so to every command under it).
void add_common_options(CLI::App& app, CommonOptions& options);

// Makes options.dir the current folder, so that the engine meets only the schema's
// short file names however long the path is, and sets up the waiting for files
// another program holds (options.wait; this process named "logbook COMMAND" in its
// holder record). Returns kExitOk, or kExitFailed after "logbook: cannot enter DIR:
// REASON" on standard error.
int enter_folder(const CommonOptions& options, const std::string& command);

// A file named on the command line, as given and as a path that still holds once
// main() has entered the database folder (resolved against the folder the command was
// run in).
struct FileArgument {
  std::string given;
  std::string absolute;
};

// Adds the positional option name to command, landing in file.
CLI::Option* add_file_argument(CLI::App* command, const std::string& name, FileArgument& file,
                               const std::string& description);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_
