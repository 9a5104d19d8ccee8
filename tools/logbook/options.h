// The options every `logbook` command shares, and entering the database folder they
// name.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_
#define LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_

#include <string>

#include <CLI/CLI.hpp>

namespace logbook {

struct CommonOptions {
  std::string dir = ".";  // the folder that holds the database
};

// Adds -d/--dir to app (and so to every command under it).
void add_common_options(CLI::App& app, CommonOptions& options);

// Makes options.dir the current folder, so that the engine meets only the schema's
// short file names however long the path is. Returns kExitOk, or kExitFailed after
// "logbook: cannot enter DIR: REASON" on standard error.
int enter_folder(const CommonOptions& options);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OPTIONS_H_
