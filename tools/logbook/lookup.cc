// `logbook lookup CALL`: the entity, primary prefix, CQ zone and position the stored
// prefix tables give a call sign (see prefix_lookup.h for the rules).
//
// Output, one line each:
//   Call: CALL
//   Entity: NAME                 ("no entity (maritime mobile)" / "(aeronautical mobile)",
//                                 and then nothing more)
//   Prefix: PFX
//   CQ zone: ZZ
//   Latitude: 051.5N             (the tables' six-character form)
//   Longitude: 000.1W
//   Override: PREFIX | =CALL | none  (the OFFSET record, or the exact call, whose zone
//                                  and position apply)
// A call that matches no prefix, or empty tables: a message on standard error and exit
// status 1. A damaged PFX_CALL.bin is named on standard error; the call is then looked
// up by its prefixes.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "log/contact_view.h"
#include "log/exact_calls.h"
#include "log/prefix_lookup.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/holder.h"
#include "tools/logbook/wait.h"

namespace logbook {
namespace {

int run_lookup(const std::string& call) {
  StoredLookup result;
  int rc = 0;
  bool busy = false;
  if (serving_held_log()) {
    // The owner of the log holds the tables open: they are looked up as they stand.
    rc = open_prefix_tables() ? 0 : 1;
    if (rc == 0) result = stored_lookup(call);
  } else {
    keep_trying([&] {
      errno = 0;
      rc = prefixes_lookup(".", call, result);
      busy = rc != 0 && errno == EBUSY;
      return !busy;
    });
  }
  if (busy) {
    std::fprintf(stderr, "logbook: the prefix tables are open in another program%s\n",
                 holder_note().c_str());
    return kExitFailed;
  }
  if (rc != 0) {
    std::fputs("logbook: the prefix tables are empty; run `logbook prefixes load`\n", stderr);
    return kExitFailed;
  }
  std::vector<ExactCall> calls;
  std::string problem;
  if (exact_calls_read(".", calls, problem) == ExactCallsState::damaged) {
    std::fprintf(stderr,
                 "logbook: %s is damaged (%s), so exact calls are not used; run `logbook "
                 "prefixes load`\n",
                 kExactCallsFile, problem.c_str());
  }
  switch (result.status) {
    case CallStatus::maritime_mobile:
      std::printf("Call: %s\nEntity: no entity (maritime mobile)\n", call.c_str());
      return kExitOk;
    case CallStatus::aeronautical_mobile:
      std::printf("Call: %s\nEntity: no entity (aeronautical mobile)\n", call.c_str());
      return kExitOk;
    case CallStatus::unknown:
      std::fprintf(stderr, "logbook: %s matches no prefix of the prefix tables\n", call.c_str());
      return kExitFailed;
    case CallStatus::found:
      break;
  }
  std::printf(
      "Call: %s\nEntity: %s\nPrefix: %s\nCQ zone: %s\nLatitude: %s\nLongitude: %s\n"
      "Override: %s\n",
      table_text(call).c_str(), table_text(result.entity).c_str(),
      table_text(result.prefix).c_str(), table_text(result.zone).c_str(),
      table_text(result.latitude).c_str(), table_text(result.longitude).c_str(),
      result.overridden ? table_text(result.matched).c_str() : "none");
  return kExitOk;
}

}  // namespace

Command add_lookup_command(CLI::App& app) {
  CLI::App* lookup = app.add_subcommand(
      "lookup", "Show the entity, prefix, CQ zone and position the prefix tables give CALL");
  auto call = std::make_shared<std::string>();
  lookup->add_option("CALL", *call, "Call sign, with its portable parts (DL/G4ABC, W1AW/6)")
      ->required();
  return {lookup, [call] { return run_lookup(*call); }};
}

}  // namespace logbook
