// `logbook delete CALL --date YYYY-MM-DD --time HH:MM[:SS]`: deletes the one contact
// named by its date, time and call sign, and shows what it deleted. A value that
// cannot be one is bad usage (exit 2); no such contact, exit 1 with nothing changed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_view.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"

namespace logbook {
namespace {

int run_delete(const ContactName& name) {
  char key[kKeyBufferSize];
  std::string error;
  if (!contact_key(name, key, error)) {
    std::fprintf(stderr, "logbook: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!open_log()) return kExitFailed;
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  if (!read_named(name, key, record)) return kExitFailed;
  const int rc = record_delete(kLogbook);
  close_log();
  if (rc != 0) return kExitFailed;
  say_done("Deleted", record.data());
  return kExitOk;
}

}  // namespace

Command add_delete_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("delete", "Delete one contact, named by date, time and call");
  const std::shared_ptr<ContactName> name = add_contact_name(command);
  return {command, [name] { return run_delete(*name); }};
}

}  // namespace logbook
