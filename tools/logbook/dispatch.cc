/*
 * Builds one CLI11 parser with the common options and a subcommand for each command, parses argv
 * and runs the command that was reached. A run first sets up signal handling and the report
 * handler, may then be handed to the log's owner, and otherwise enters the folder and runs here.
 * Help, version and parse errors return before any of that.
 */
#include "tools/logbook/dispatch.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/logbook/commands.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/owner/client.h"
#include "tools/logbook/owner/owner.h"
#include "tools/logbook/report_handler.h"
#include "tools/logbook/screen/session.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

// The command the parse had reached, as its --help is asked for: "logbook",
// "logbook list", "logbook prefixes load".
std::string command_path(const CLI::App& app) {
  std::string path = app.get_name();
  // get_subcommands() without a filter gives the subcommands parsed, not those defined, so the
  // walk follows what was typed and ends at the deepest one.
  for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
    at = at->get_subcommands().back();
    path += " " + at->get_name();
  }
  return path;
}

int usage_error(const CLI::App& app, const CLI::ParseError& error) {
  // CLI11 reports --help and --version as parse errors too, with the exit code Success.
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(error);  // --help or --version, on standard output
    return kExitOk;
  }
  std::fprintf(stderr, "logbook: %s; run `%s --help`\n", error.what(), command_path(app).c_str());
  return kExitUsage;
}

}  // namespace

int run_command_line(int argc, char** argv, RunPlace place) {
  CLI::App app("Keeps a log of radio contacts in the LOGBOOK database of a folder.", "logbook");
  app.set_version_flag("--version", "logbook " LOGBOOK_VERSION, "Print the version and exit");
  app.require_subcommand(0, 1);
  app.fallthrough();  // -d also after the command
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.footer("Run `logbook COMMAND --help` for the options of a command.");
  CommonOptions common;
  add_common_options(app, common);
  const std::array commands = {
      add_init_command(app),     add_add_command(app),    add_find_command(app),
      add_list_command(app),     add_edit_command(app),   add_delete_command(app),
      add_import_command(app),   add_export_command(app), add_confirm_command(app),
      add_stats_command(app),    add_awards_command(app), add_cabrillo_command(app),
      add_prefixes_command(app), add_lookup_command(app), add_check_command(app),
      add_repair_command(app),   add_screen_command(app), add_serve_command(app)};
  for (const Command& command : commands) command.app->group("Commands");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return usage_error(app, error);
  }
  // At most one command can match, as require_subcommand(0, 1) limits the parse.
  for (const Command& command : commands) {
    if (!command.app->parsed()) continue;
    // Lives until the return below, so it still covers finish_output().
    const StopSignals stop_signals;
    install_report_handler();
    // A served run skips this, or the owner's child would send the command line back to an owner.
    // The full path is looked up, so "prefixes load" is judged apart from "prefixes".
    if (place == RunPlace::own && owner_command(command_path(app)) != nullptr) {
      const std::optional<int> served = run_through_owner(common.dir, common.wait, argc, argv);
      // Without a status the command goes on and runs in this process.
      if (served) return *served;
    }
    const int entered = enter_folder(common, command.app->get_name());
    return finish_output(entered != kExitOk ? entered : command.run());
  }
  // Reached only when no command was given.
  if (on_terminal()) {
    const StopSignals stop_signals;
    install_report_handler();
    const int entered = enter_folder(common, "screen");
    return finish_output(entered != kExitOk ? entered : run_screen_session());
  }
  std::fputs(app.help().c_str(), stderr);
  return kExitUsage;
}

}  // namespace logbook
