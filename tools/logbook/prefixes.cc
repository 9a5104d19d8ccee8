// `logbook prefixes load [FILE]`: replaces the prefix tables (PREFIX, PFX_TRANS,
// OFFSET) and the exact calls (PFX_CALL.bin) with the country file FILE, by default the one
// hamradio-files installs. The LOGBOOK files are never touched.
//
// Output, one line each:
//   Stored: E entities in PREFIX, P prefixes in PFX_TRANS, O overrides in OFFSET
//   Stored: X exact calls in PFX_CALL.bin
//   Not held: N WHAT                 (per kind the tables cannot hold, when N > 0)
//   Problem: line L: MESSAGE         (what the country file reader left out)
// Exit status 0 once the tables are stored, problems of the file or not. A file that
// cannot be read or holds no entity, or tables another program has open: a message on
// standard error and exit status 1, nothing changed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "log/exact_calls.h"
#include "log/prefix_load.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/options.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

std::string not_held_lines(const PrefixCounts& c) {
  const std::pair<long, const char*> kinds[] = {
      {c.award_only_entities, "award-only entities (*)"},
      {c.long_entity_prefixes, "entities with a primary prefix over 5 characters"},
      {c.long_names, "entities with a name over 25 characters"},
      {c.repeated_entities, "entities with a primary prefix stored already"},
      {c.prefixes_of_left_out, "prefixes of the entities not held"},
      {c.long_prefixes, "prefixes over 10 characters"},
      {c.repeated_prefixes, "prefixes stored already for an entity before"},
      {c.long_overrides, "zone or position overrides on prefixes too long for OFFSET"},
      {c.markers_without_field,
       "prefixes with ITU zone, continent or UTC offset markers (kept "
       "without them)"},
      {c.exact_calls_of_left_out, "exact calls of the entities not held"},
      {c.repeated_exact_calls, "exact calls listed again (the first of a DXCC entity kept)"},
      {c.release_marks, "release marks of the country file (=VERSION, =VER...)"},
      {c.exact_markers_without_field,
       "exact calls with ITU zone, continent or UTC offset markers (kept without them)"},
  };
  std::string lines;
  for (const auto& [count, what] : kinds) {
    if (count > 0) lines += "Not held: " + std::to_string(count) + " " + what + "\n";
  }
  return lines;
}

std::string problem_lines(const std::vector<CtyProblem>& problems) {
  std::string lines;
  for (const CtyProblem& p : problems) {
    lines += "Problem: line " + std::to_string(p.line) + ": " + p.message + "\n";
  }
  return lines;
}

int cannot_read(const std::string& path, bool named, int reason) {
  std::fprintf(stderr, "logbook: cannot read %s: %s", path.c_str(), std::strerror(reason));
  if (!named && reason == ENOENT) {
    std::fputs(
        "; install it (`apt-get install hamradio-files`) or name a country file "
        "(`logbook prefixes load FILE`)",
        stderr);
  }
  std::fputs("\n", stderr);
  return kExitFailed;
}

int run_load(const FileArgument& file) {
  if (refuse_for_owner()) return kExitFailed;
  const std::string& named = file.given;
  const std::string path = named.empty() ? kInstalledCtyFile : named;
  PrefixLoadReport report;
  int rc = 0;
  int reason = 0;
  keep_trying([&] {
    rc = prefixes_load(".", named.empty() ? path : file.absolute, report);
    reason = errno;
    return !report.refused && !(rc < 0 && reason == EBUSY);
  });
  if (report.read_error != 0) return cannot_read(path, !named.empty(), report.read_error);
  if (report.no_entities) {
    std::fprintf(stderr, "logbook: %s holds no entity of a country file; nothing was changed\n%s",
                 path.c_str(), problem_lines(report.problems).c_str());
    return kExitFailed;
  }
  if (report.refused || (rc < 0 && reason == EBUSY)) {
    if (refuse_for_owner()) return kExitFailed;
    std::fprintf(stderr,
                 "logbook: the prefix tables are open in another program%s; nothing was changed\n",
                 holder_note().c_str());
    return kExitFailed;
  }
  if (rc < 0) {
    std::fprintf(stderr, "logbook: prefixes load stopped: %s; run `logbook prefixes load` again\n",
                 std::strerror(reason));
    return kExitFailed;
  }
  const PrefixCounts& c = report.counts;
  std::printf(
      "Stored: %ld entities in PREFIX, %ld prefixes in PFX_TRANS, %ld overrides in OFFSET\n",
      c.entities, c.prefixes, c.overrides);
  std::printf("Stored: %ld exact calls in %s\n", c.exact_calls, kExactCallsFile);
  std::fputs((not_held_lines(c) + problem_lines(report.problems)).c_str(), stdout);
  return kExitOk;
}

// `logbook prefixes apply`: PF1 of every stored contact again from the tables, and
// ZON3 where a contact has none, after a newer country file has been loaded. SIGINT,
// SIGTERM, SIGHUP and SIGXFSZ stop it between two contacts (exit 1).
int run_apply() {
  if (!open_log()) return kExitFailed;
  if (!open_prefix_tables()) {
    close_log();
    std::fputs("logbook: the prefix tables are empty; run `logbook prefixes load`\n", stderr);
    return kExitFailed;
  }
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  long seen = 0;
  long changed = 0;
  static_cast<void>(record_scan_reset(kLogbook));
  while (!stop_requested() && record_scan_next(kLogbook, record.data()) == 0) {
    ++seen;
    const std::vector<char> before = record;
    fill_from_prefixes(record.data(), false);
    if (record == before) continue;
    if (record_update(kLogbook, record.data()) != 0) break;
    ++changed;
  }
  close_log();
  std::printf("Contacts: %ld, %ld of them changed\n", seen, changed);
  if (stop_requested()) return say_stopped(seen, "; run `logbook prefixes apply` again");
  return kExitOk;
}

}  // namespace

Command add_prefixes_command(CLI::App& app) {
  CLI::App* prefixes =
      app.add_subcommand("prefixes", "Fill the prefix tables from a country file (cty.dat)");
  prefixes->require_subcommand(1);
  CLI::App* load = prefixes->add_subcommand(
      "load", "Replace the prefix tables with the entities, prefixes and zone overrides of FILE");
  auto file = std::make_shared<FileArgument>();
  add_file_argument(
      load, "FILE", *file,
      std::string("Country file in the cty.dat format (default: ") + kInstalledCtyFile + ")");
  CLI::App* apply = prefixes->add_subcommand(
      "apply", "Set PF1 of every contact from the loaded tables, and ZON3 where it is blank");
  return {prefixes, [file, apply] { return apply->parsed() ? run_apply() : run_load(*file); }};
}

}  // namespace logbook
