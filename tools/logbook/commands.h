// The commands of `logbook`. Each command file adds its subcommand and options to
// the application and hands back how to run it; main() parses the command line,
// enters the database folder and runs the one command chosen.
#ifndef LOGBOOK_TOOLS_LOGBOOK_COMMANDS_H_
#define LOGBOOK_TOOLS_LOGBOOK_COMMANDS_H_

#include <functional>
#include <string>

#include <logbook/logbook.h>
#include <CLI/CLI.hpp>

namespace logbook {

struct Command {
  CLI::App* app = nullptr;   // the subcommand; parsed() when the command line chose it
  std::function<int()> run;  // runs it on the database in the current folder; the exit status
};

// `logbook check`: reports the database's problems and a summary; changes nothing.
Command add_check_command(CLI::App& app);
// `logbook check` run by the process that holds the log of the current folder open (an
// owner, or a forked child sharing its open files): writes back what the process holds
// changed (flush_database; a failure is the engine's report, which ends the process),
// then checks the files as they stand, the process's own locks and in_use marks no
// problem, and prints what `logbook check` prints of the same files after a clean
// close; the exit status as for `logbook check`.
int run_check_held();
// `logbook repair`: mends the database and reports what it did and check's verdict.
Command add_repair_command(CLI::App& app);
// `logbook init`: makes the whole database, adding what is missing (--force: anew).
Command add_init_command(CLI::App& app);
// `logbook add CALL [options]`: logs one contact.
Command add_add_command(CLI::App& app);
// `logbook edit CALL --date D --time T [changes]`: changes one contact.
Command add_edit_command(CLI::App& app);
// `logbook find CALL`: every contact made with a call sign.
Command add_find_command(CLI::App& app);
// `logbook list`: the contacts in the order of a key.
Command add_list_command(CLI::App& app);
// `logbook import FILE`: stores the contacts of an ADIF file.
Command add_import_command(CLI::App& app);
// `logbook confirm FILE...`: marks the contacts that confirmation reports confirm.
Command add_confirm_command(CLI::App& app);
// `logbook export [FILE]`: the log as ADIF.
Command add_export_command(CLI::App& app);
// `logbook stats`: the log's statistics.
Command add_stats_command(CLI::App& app);
// `logbook awards`: the DXCC and WAZ tables, or what is still needed on a band.
Command add_awards_command(CLI::App& app);
// `logbook delete CALL --date D --time T`: deletes one contact.
Command add_delete_command(CLI::App& app);
// `logbook prefixes load [FILE]`: replaces the prefix tables with a country file.
Command add_prefixes_command(CLI::App& app);
// `logbook lookup CALL`: what the stored prefix tables give a call sign.
Command add_lookup_command(CLI::App& app);
// `logbook cabrillo FILE --contest NAME ...`: a contest's Cabrillo log.
Command add_cabrillo_command(CLI::App& app);

// `logbook serve`: holds the log and runs the other commands' work, until stopped.
Command add_serve_command(CLI::App& app);
// `logbook screen`: the logging screen; on a terminal only.
Command add_screen_command(CLI::App& app);
// True when standard input and standard output are a terminal.
bool on_terminal();

// What `logbook check` prints for report, one line each: the problems as the library
// words them, then per data file "NAME: R records, F freed" and per index
// "  NAME: E entries, height H, N nodes" (with what is amiss with its in_use mark, or
// "missing"), then the verdict. exact_problem, when not empty, is what is wrong with
// PFX_CALL.bin: a line after the problems, and the verdict says so.
std::string check_text(const CheckReport& report, const std::string& exact_problem = "");

// Refuses a run of command ("repair", "init") that found a file of the database that
// is not a regular file, as the engine words it in what ("LOGBOOK.x01 is a FIFO, not a
// regular file"): one line on standard error saying what to do; kExitFailed.
int refuse_not_regular(const std::string& what, const char* command);
// Says on stderr that LOGBOOK is held by another program (named when known; an owner
// as refuse_for_owner words it) and that nothing was changed; kExitFailed.
int refuse_held_log();

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_COMMANDS_H_
