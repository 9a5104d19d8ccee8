// `logbook edit CALL --date YYYY-MM-DD --time HH:MM[:SS] [changes]`: changes the one
// contact named by its date, time and call sign: every value given replaces the one
// stored (--new-call, --new-date and --new-time move it to another date, time or
// call), the others stay. Values are checked as `add` checks them (bad usage, exit 2);
// no such contact, a change that makes it the same QSO as another stored contact, or a
// move onto the date, time and call of another (with the next free second to give
// instead), exit 1 with nothing changed. The contact is never compared with itself.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/contact_record.h"
#include "log/contact_view.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"

namespace logbook {
namespace {

int run_edit(const ContactName& name, const ContactInput& changes) {
  char key[kKeyBufferSize];
  std::string error;
  if (!contact_key(name, key, error)) {
    std::fprintf(stderr, "logbook: %s\n", error.c_str());
    return kExitUsage;
  }
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, record.data());
  if (!contact_change(changes, record.data(), error)) {
    std::fprintf(stderr, "logbook: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!open_log()) return kExitFailed;
  if (!read_named(name, key, record)) return kExitFailed;
  // The changes were checked above on a blank record: they apply to the stored one too.
  static_cast<void>(contact_change(changes, record.data(), error));
  const Clash clash = find_clash(record.data(), key);
  if (clash.kind != ClashKind::none) {
    say_exists(record.data(), clash, key, "--new-date", "--new-time");
    close_log();
    return kExitFailed;
  }
  // The search moved the current record: the named contact is made current again.
  std::vector<char> stored(record.size());
  const int rc = record_find(kLogbook, 1, key, stored.data()) != 0
                     ? -1
                     : record_update(kLogbook, record.data());
  close_log();
  if (rc != 0) return kExitFailed;
  say_done("Changed", record.data());
  return kExitOk;
}

}  // namespace

Command add_edit_command(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("edit", "Change one contact, named by date, time and call");
  const std::shared_ptr<ContactName> name = add_contact_name(command);
  auto changes = std::make_shared<ContactInput>();
  command->add_option("--new-call", changes->call, "Move the contact to another call sign");
  command->add_option("--new-date", changes->date, "Move it to another date, YYYY-MM-DD");
  command->add_option("--new-time", changes->time, "Move it to another start time");
  add_contact_values(command, *changes);
  return {command, [name, changes] { return run_edit(*name, *changes); }};
}

}  // namespace logbook
