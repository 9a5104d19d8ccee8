// `logbook cabrillo FILE --contest NAME --call CALL --my-zone Z --from WHEN --to WHEN`:
// writes the Cabrillo 3.0 log of a contest whose exchange the log holds (CQ-WW-CW,
// CQ-WW-SSB: RST and CQ zone) to FILE, or to standard output for "-". The contacts
// taken and the lines' form are cabrillo_log.h's; this reads the log once in storage
// order and writes the text whole.
//
// FILE must not exist yet and appears only whole (whole_file.h); a bad option value is
// bad usage (exit 2) with nothing read. The summary goes to standard error: the
// contacts written, the dupes among them, and what was left out, by reason. A window
// that takes no contact writes nothing (exit 1). SIGINT, SIGTERM, SIGHUP and SIGXFSZ
// stop the scan and close the log; nothing is written.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "log/cabrillo.h"
#include "log/cabrillo_log.h"
#include "log/contact_fields.h"
#include "log/contact_rules.h"
#include "log/contact_view.h"
#include "log/text.h"
#include "log/whole_file.h"
#include "tools/logbook/commands.h"
#include "tools/logbook/contact_common.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/options.h"
#include "tools/logbook/stop_signals.h"

namespace logbook {
namespace {

// The values as typed; read_options checks them and builds the entry and the header. An empty
// string in categories means the option was not given, and its index is that of the category in
// cabrillo_categories().
struct CabrilloOptions {
  FileArgument file;
  std::string contest;
  std::string call;
  std::string zone;
  std::string from;
  std::string to;
  std::array<std::string, kCabrilloCategories> categories;
  std::string club;
  std::string name;
  std::string email;
  std::string operators;
  std::vector<std::string> soapbox;
};

// Says a refused value on standard error; false.
bool refused(const std::string& error) {
  // The constant false lets a caller report and give up in one return statement.
  std::fprintf(stderr, "logbook: %s\n", error.c_str());
  return false;
}

// Leaves into untouched when the value is refused, and has then already printed the reason, so
// callers return false without a message of their own.
bool take(const Checked& checked, std::string& into) {
  if (!checked.ok()) return refused(checked.error);
  into = checked.text;
  return true;
}

// The entry and the header the options give; false after saying what is wrong.
bool read_options(const CabrilloOptions& options, CabrilloEntry& entry, CabrilloHeader& header) {
  // The contest comes first because the check of the categories below depends on it.
  const ContestChoice choice = cabrillo_contest(options.contest);
  if (choice.contest == nullptr) return refused(choice.error);
  entry.contest = choice.contest;
  header.contest = choice.contest;
  // The chain stops at the first refusal, so one bad value gives one message. The flag of
  // cabrillo_moment tells which end of the day a bare date means: the first second for --from, the
  // last for --to.
  if (!take(call_sign_text(options.call), entry.call) ||
      !take(cq_zone_text(options.zone), entry.zone) ||
      !take(cabrillo_moment(options.from, false), entry.from) ||
      !take(cabrillo_moment(options.to, true), entry.to)) {
    return false;
  }
  // Both are texts and are compared as such, which relies on cabrillo_moment giving one form with
  // the largest unit first. Equal moments pass, leaving a window of one second.
  if (entry.from > entry.to) {
    return refused("--from " + options.from + " comes after --to " + options.to +
                   "; no contact lies between");
  }
  header.call = entry.call;
  for (std::size_t i = 0; i < kCabrilloCategories; ++i) {
    // A category not given adds no entry to header.categories.
    if (options.categories[i].empty()) continue;
    const CabrilloCategory& category = cabrillo_categories()[i];
    std::string value;
    if (!take(cabrillo_category(*entry.contest, category, options.categories[i]), value)) {
      return false;
    }
    header.categories.emplace_back(category.tag, value);
  }
  std::string operators;
  // Operators go through a local string because they are put in capitals before they reach the
  // header.
  if (!take(cabrillo_header_value("--club", options.club), header.club) ||
      !take(cabrillo_header_value("--name", options.name), header.name) ||
      !take(cabrillo_header_value("--email", options.email), header.email) ||
      !take(cabrillo_header_value("--operators", options.operators), operators)) {
    return false;
  }
  header.operators = upper_copy(operators);
  for (const std::string& line : options.soapbox) {
    // The new element is made first and filled by take. After a refusal an empty line stays in the
    // header, which does no harm as run_cabrillo then returns without using it.
    if (!take(cabrillo_header_value("--soapbox", line), header.soapbox.emplace_back())) {
      return false;
    }
  }
  header.created_by = std::string("logbook ") + LOGBOOK_VERSION;
  return true;
}

// The error comes as an argument, so a caller's errno is copied before the printing here can
// change it.
void refuse_file(const std::string& given, int error) {
  std::fprintf(stderr, "logbook: cannot write %s: %s%s\n", given.c_str(), std::strerror(error),
               error == EEXIST ? " (a Cabrillo log never writes over a file)" : "");
}

// Called before the test for an empty selection, so a window that takes nothing still shows by its
// figures why.
void say_left_out(const CabrilloSelection& s, const CabrilloEntry& entry) {
  std::fprintf(stderr,
               "logbook: left out of %ld contacts read: %ld outside the window, %ld not of the "
               "%s group, %ld on a band %s does not use, %ld without a CQ zone received\n",
               s.read, s.outside, s.other_mode, mode_group_name(entry.contest->group), s.other_band,
               entry.contest->name, s.without_zone);
  // The advice is given only when a missing zone cost contacts, since the other reasons cannot be
  // mended by filling in the log.
  if (s.without_zone > 0) {
    std::fprintf(stderr,
                 "logbook: `logbook prefixes apply` gives the contacts without a zone the one "
                 "of their call's entity\n");
  }
}

// The order keeps failures cheap: options, then the target, then the log. The text is built after
// the whole scan, so a stop or an empty selection leaves no partial output.
int run_cabrillo(const CabrilloOptions& options) {
  CabrilloEntry entry;
  CabrilloHeader header;
  if (!read_options(options, entry, header)) return kExitUsage;
  const bool to_file = options.file.given != "-";
  struct stat existing {};
  // lstat does not follow links, so a link whose target is missing also counts as an existing
  // file. This early test spares a scan that could not be written; a failure at the write itself
  // is reported further down.
  if (to_file && lstat(options.file.absolute.c_str(), &existing) == 0) {
    refuse_file(options.file.given, EEXIST);
    return kExitFailed;
  }
  if (!open_log_for_reading()) return kExitFailed;
  CabrilloSelection selection;
  // One buffer of the engine's record size serves the whole scan.
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  static_cast<void>(record_scan_reset(kLogbook));
  // The stop flag is tested before each read, so a signal takes effect between two contacts and
  // the log is closed in the usual way.
  while (!stop_requested() && record_scan_next(kLogbook, record.data()) == 0) {
    // The next read overwrites record, so whatever selection keeps must not point into the buffer.
    cabrillo_take(selection, entry, contact_view(record.data()));
  }
  // Closed before anything is written, so the log is not held open while a slow reader takes the
  // output.
  close_log();
  if (stop_requested()) return say_stopped(selection.read, "; nothing was written");
  say_left_out(selection, entry);
  if (selection.qsos.empty()) {
    std::fprintf(stderr, "logbook: no contact of %s lies between %s and %s; nothing was written\n",
                 entry.contest->name, entry.from.c_str(), entry.to.c_str());
    return kExitFailed;
  }
  const std::string text = cabrillo_text(selection, header);
  // errno is still the one left by write_whole_file, as nothing runs between the failed call and
  // its report.
  if (to_file && !write_whole_file(options.file.absolute, text)) {
    refuse_file(options.file.given, errno);
    return kExitFailed;
  }
  // Output to stdout may sit in its buffer, so a full disk or a closed pipe can show itself at the
  // flush and not before.
  if (!to_file && (!write_out(text) || std::fflush(stdout) != 0)) {
    // An error noted by the output routines is preferred to errno, which later calls may have
    // changed; the value is kept before fprintf runs.
    const int error = output_error() != 0 ? output_error() : errno;
    // A reader that has gone away gets its own exit status and no message.
    if (output_closed(error)) return kExitOutputClosed;
    std::fprintf(stderr, "logbook: the Cabrillo log could not be written in full: %s\n",
                 std::strerror(error));
    return kExitFailed;
  }
  if (selection.reports_filled > 0) {
    std::fprintf(stderr, "logbook: %ld reports the log holds blank were written as %s\n",
                 selection.reports_filled, entry.contest->report);
  }
  // Goes to stderr so that with "-" the standard output holds the Cabrillo text alone.
  std::fprintf(stderr,
               "logbook: wrote %zu contacts of %s to %s, %ld of them dupes (a call worked again "
               "on the same band, kept for the contest's checker)\n",
               selection.qsos.size(), entry.contest->name,
               to_file ? options.file.given.c_str() : "standard output", selection.dupes);
  return kExitOk;
}

}  // namespace

// Declares the options and returns the command with the function that runs it; values are stored
// when the command line is parsed, after this function has returned.
Command add_cabrillo_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "cabrillo", "Write a contest's Cabrillo log: CQ-WW-CW or CQ-WW-SSB (RST and CQ zone)");
  command->footer(
      "Only contests whose exchange the log holds are written: CQ-WW-RTTY's state or "
      "province and other contests' serial numbers and states are not kept in the log. "
      "The frequency is the band's lowest kHz, since the log holds the band only.");
  // The parser keeps references to these fields, so they must outlive this function. The lambda
  // returned below holds a share of the pointer and keeps them alive until the command has run.
  auto options = std::make_shared<CabrilloOptions>();
  add_file_argument(command, "FILE", options->file, "A new file to write; - for standard output")
      ->required();
  command->add_option("--contest", options->contest, "CQ-WW-CW or CQ-WW-SSB")->required();
  command->add_option("--call", options->call, "The call sign used in the contest")->required();
  command->add_option("--my-zone", options->zone, "The CQ zone sent, 1 to 40")->required();
  command
      ->add_option("--from", options->from,
                   "The contest's start, YYYY-MM-DD[ HH:MM[:SS]] (UTC; the day's first second)")
      ->required();
  command
      ->add_option("--to", options->to,
                   "The contest's end, YYYY-MM-DD[ HH:MM[:SS]] (UTC; the day's last second)")
      ->required();
  // Makes one option per category from the table, so a category added there needs no change here.
  // The help text is the tag and its values: a tag T with values A and B reads "T: A B".
  for (std::size_t i = 0; i < kCabrilloCategories; ++i) {
    const CabrilloCategory& category = cabrillo_categories()[i];
    std::string values;
    for (const char* value : category.values)
      values += (values.empty() ? "" : " ") + std::string(value);
    command->add_option(category.option, options->categories[i],
                        std::string(category.tag) + ": " + values);
  }
  command->add_option("--club", options->club, "CLUB");
  command->add_option("--name", options->name, "NAME, the entrant's");
  command->add_option("--email", options->email, "EMAIL");
  command->add_option("--operators", options->operators, "OPERATORS, calls apart by blanks");
  // Bound to a vector, so repeated options add lines in the order given, which is the order
  // read_options puts them in the header.
  command->add_option("--soapbox", options->soapbox, "A SOAPBOX line; may be given again");
  return {command, [options] { return run_cabrillo(*options); }};
}

}  // namespace logbook
