/*
 * Opens the log and the prefix tables, completes and stores contacts, and turns stored ones into
 * output or messages. A command opens the log first; the prefix tables come after it, since
 * failing to get them closes the log and ends the program. Adding runs a record through the prefix
 * fill, then the clash check, then the store. Commands that work on one contact build its key from
 * the command line, then read the record by that key. Two things last as long as the process:
 * whether the prefix tables are open, and the lookup result of each call met.
 */
#include "tools/logbook/contact_common.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <logbook/logbook.h>

#include <filesystem>
#include <unordered_map>

#include "log/contact_fields.h"
#include "log/contact_rules.h"
#include "log/prefix_lookup.h"
#include "log/prefix_tables.h"
#include "tools/logbook/exit_codes.h"
#include "tools/logbook/stop_signals.h"
#include "tools/logbook/wait.h"

namespace logbook {

bool open_log() {
  return open_log_waiting();
}

bool open_log_for_reading() {
  return open_log_waiting(LogAccess::read);
}

bool open_prefix_tables() {
  // Tables once open stay open: in an owner's child they are the owner's.
  static bool tables_open = false;
  // While serving a held log nothing is opened here: the answer is whatever an earlier call in
  // this process, or in the parent it was forked from, left in tables_open.
  if (tables_open || serving_held_log()) return tables_open;
  std::error_code error;
  // On a missing file file_size returns its largest value, so the size test passes it and the
  // error test after it catches it. The order matters, as error is set by the first operand.
  if (std::filesystem::file_size(data_file_name(kPrefixFile), error) <= 10 || error) return false;
  if (!std::filesystem::exists(data_file_name(kPfxTransFile)) ||
      !std::filesystem::exists(data_file_name(kOffsetFile))) {
    return false;
  }
  const FileNo tables[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};
  if (open_waiting(tables) != 0) {
    // Held past the wait by a program that does not hold the log (this one does), such
    // as a load: it has no holder record.
    std::fputs("logbook: the prefix tables are open in another program\n", stderr);
    // std::exit does not return to the caller, so the log has to be closed here.
    close_log();
    std::exit(kExitFailed);
  }
  std::string problem;
  // A failure to read the exact calls is not reported and does not stop the tables from counting
  // as open.
  static_cast<void>(prefix_exact_calls_read(".", problem));
  tables_open = true;
  return true;
}

std::function<void(char*)> prefix_fill(bool tables_open) {
  if (!tables_open) return {};
  return [](char* record) { fill_from_prefixes(record, true); };
}

void fill_from_prefixes(char* record, bool keep_pf1) {
  const std::string call = contact_field(record, ContactField::call);
  // A log works most calls many times: each is looked up once per run.
  static std::unordered_map<std::string, StoredLookup> looked_up;
  auto at = looked_up.find(call);
  // A call the tables do not know is kept too, so it costs one lookup however often it comes.
  if (at == looked_up.end()) at = looked_up.emplace(call, stored_lookup(call)).first;
  const StoredLookup& found = at->second;
  if (found.status != CallStatus::found) return;
  // The tables hold a prefix and a zone as PF1 and ZON3 do: each fits its field.
  if (!keep_pf1 || contact_field(record, ContactField::prefix).empty()) {
    // The put stands outside the assert so that it still runs when NDEBUG removes asserts.
    [[maybe_unused]] const bool set = contact_put(record, ContactField::prefix, found.prefix);
    assert(set);
  }
  if (contact_field(record, ContactField::zone).empty()) {
    [[maybe_unused]] const bool set = contact_put(record, ContactField::zone, found.zone);
    assert(set);
  }
}

// The fill comes before the clash check, so the record compared is the one that would be stored.
// On a clash errno is set by hand, letting callers read one error code whether the refusal came
// from here or from record_add.
int add_contact(char* record, bool prefixes_open, Clash& clash) {
  if (prefixes_open) fill_from_prefixes(record, true);
  // A repeat is refused before it is stored: an add the index refuses would leave a
  // freed record behind in the data file.
  clash = find_clash(record, nullptr);
  if (clash.kind != ClashKind::none) {
    errno = DUPLICATE;
    return -1;
  }
  return record_add(kLogbook, record);
}

std::shared_ptr<std::string> add_format_option(CLI::App* command, bool with_adif) {
  // The option writes through a reference to this string during parsing, so the caller must hold
  // the pointer until the command has run.
  auto format = std::make_shared<std::string>("table");
  const std::vector<std::string> forms =
      with_adif ? std::vector<std::string>{"table", "csv", "json", "adif", "adx"}
                : std::vector<std::string>{"table", "csv", "json"};
  command
      ->add_option("--format", *format,
                   with_adif ? "How to write the contacts: table, csv, json, adif or adx"
                             : "How to write the contacts: table, csv or json")
      ->check(CLI::IsMember(forms))
      ->capture_default_str();
  return format;
}

// Any other name gives Table, adif and adx included, so a command offering those must handle them
// before it comes here.
ContactForm contact_form(const std::string& format) {
  if (format == "csv") return ContactForm::Csv;
  if (format == "json") return ContactForm::Json;
  return ContactForm::Table;
}

long write_contacts(const std::string& format, const ContactWalk& walk, bool quiet_empty) {
  ContactWriter writer = contact_writer(contact_form(format));
  if (writer.form == ContactForm::Table) {
    // This pass only measures column widths and prints nothing. A stop during it leaves going
    // false below, so no rows are written from widths that cover part of the list.
    walk([&](const char* record) {
      widen(writer, contact_view(record));
      return !stop_requested();
    });
  }
  bool going = !stop_requested();
  if (going) {
    walk([&](const char* record) {
      // The write comes first, so the contact in hand is still written when a stop signal has
      // arrived; the signal then ends the walk before the next one.
      going = write_out(next_contact(writer, contact_view(record))) && !stop_requested();
      return going;
    });
  }
  if (going && (writer.written > 0 || !quiet_empty)) write_out(contacts_end(writer));
  if (writer.replaced > 0) {
    std::fprintf(stderr,
                 "logbook: %ld %s bytes that are not UTF-8; the JSON shows each as U+FFFD\n",
                 writer.replaced, writer.replaced == 1 ? "contact holds" : "contacts hold");
  }
  return writer.written;
}

void report_undated(long count, const char* done) {
  std::fprintf(stderr,
               "logbook: %ld %s no date (DT is not six digits), %s after 2029; run "
               "`logbook check`\n",
               count, count == 1 ? "contact holds" : "contacts hold", done);
}

// The options keep references into input, which must outlive the parse. No check is attached to
// them here.
void add_contact_values(CLI::App* command, ContactInput& input) {
  command->add_option("--band", input.band, "The band, e.g. 20m or 70cm");
  command->add_option("--mode", input.mode,
                      "The mode, one of the ADIF standard's: SSB, CW, FT8, ...");
  command->add_option("--submode", input.submode,
                      "The submode, one of that mode's: USB (SSB), FT4 (MFSK), ...");
  command->add_option("--sent", input.sent, "The report given, e.g. 59 or -10");
  command->add_option("--rcvd", input.received, "The report received");
  command->add_option("--power", input.power, "The power used, in whole watts");
  // The limit shown is taken from the field's width, so the help follows the record layout.
  command->add_option(
      "--comment", input.comment,
      "A comment of at most " + std::to_string(field_width(ContactField::comment)) + " bytes");
  command->add_option("--end", input.end, "The end time, HH:MM (UTC; the log keeps no seconds)");
  command->add_option("--qsl", input.qsl, "The QSL state: Y (card), L (LoTW), E (eQSL), N, R or I");
}

std::shared_ptr<ContactName> add_contact_name(CLI::App* command) {
  auto name = std::make_shared<ContactName>();
  command->add_option("CALL", name->call, "The call sign of the contact")->required();
  command->add_option("--date", name->date, "Its date, YYYY-MM-DD (UTC)")->required();
  command->add_option("--time", name->time, "Its start time, HH:MM or HH:MM:SS (UTC)")->required();
  return name;
}

// record must already have the size of a LOGBOOK record, as the engine writes straight into its
// buffer. After false the log is closed, so the caller should only return its status.
bool read_named(const ContactName& name, const char* key, std::vector<char>& record) {
  if (record_find(kLogbook, 1, key, record.data()) == 0) return true;
  close_log();
  std::fprintf(stderr, "logbook: no contact with %s on %s at %s in the log\n", name.call.c_str(),
               name.date.c_str(), name.time.c_str());
  return false;
}

std::string clash_text(const char* record, const Clash& clash, const char* self,
                       const char* date_option, const char* time_option) {
  const char* stored = clash.stored.data();
  if (clash.kind == ClashKind::same_qso) {
    return "the same QSO as " + qso_named(stored) + " is in the log";
  }
  std::string text = qso_named(stored) + " is in the log";
  // The search for a free second changes the record it is given, so it works on a copy and the
  // caller's record keeps its time.
  std::vector<char> moved(record, record + record_size(kLogbook));
  if (!move_to_free_second(moved.data(), self)) return text + "; no later second is free";
  const ContactView free = contact_view(moved.data());
  // The date is named only when it differs from the stored contact's. With that one on 2026-12-01
  // and the free second at 2026-12-02 00:00:00, day is "2026-12-02 ", and the options --date and
  // --time give "--date 2026-12-02 --time 00:00:00".
  const std::string day = free.date != contact_view(stored).date ? free.date + " " : "";
  if (time_option == nullptr) return text + "; " + day + free.time + " is free";
  text += ", another QSO; give this one the next free second: ";
  // date_option must not be null when time_option is given, since the free second may fall on
  // another day.
  if (!day.empty()) text += std::string(date_option) + " " + day;
  return text + time_option + " " + free.time;
}

void say_exists(const char* record, const Clash& clash, const char* self, const char* date_option,
                const char* time_option) {
  std::fprintf(stderr, "logbook: %s\n",
               clash_text(record, clash, self, date_option, time_option).c_str());
}

void say_done(const char* what, const char* record) {
  const ContactView v = contact_view(record);
  std::printf("%s %s %s %s\n", what, v.date.c_str(), v.time.c_str(), v.call.c_str());
}

// The values are checked in the order call, date, time, and the first one refused supplies the
// message. The key is then taken by the engine from a cleared scratch record holding just these
// three fields, so it has the same form as the keys of stored contacts.
bool contact_key(const ContactName& name, char* key, std::string& error) {
  const Checked call = call_name_text(name.call);
  const Checked date = date_text(name.date);
  const Checked time = time_text(name.time);
  for (const Checked* c : {&call, &date, &time}) {
    if (!c->ok()) {
      error = c->error;
      return false;
    }
  }
  std::vector<char> record(static_cast<std::size_t>(record_size(kLogbook)));
  record_clear(kLogbook, record.data());
  for (const auto& [field, text] :
       {std::pair{ContactField::date, &date.text}, std::pair{ContactField::time, &time.text},
        std::pair{ContactField::call, &call.text}}) {
    if (!contact_put(record.data(), field, *text)) {
      error = std::string(field_row(field).element) + " cannot hold " + *text;
      return false;
    }
  }
  // Key 1 of a record is its date, time and call, which always make a key.
  [[maybe_unused]] const int length = record_key(kLogbook, 1, record.data(), key);
  assert(length > 0);
  return true;
}

std::string side_files_lines(std::span<const SideFileOutcome> files,
                             std::span<const char* const> titles, const SidePlace& place,
                             const std::string& file) {
  std::string paths;
  // files and titles are paired by position, and the shorter of the two ends the loop.
  for (std::size_t kind = 0; kind < files.size() && kind < titles.size(); ++kind) {
    if (!files[kind].path.empty())
      paths += std::string(titles[kind]) + ": " + files[kind].path + "\n";
  }
  // The paths are gathered first because the line about the folder goes above them, and is left
  // out when no side file was made.
  if (paths.empty() || !place.in_log_folder) return paths;
  return "Side files in the log's folder " + place.folder + ", as they cannot go beside " + file +
         " (" + place.beside_why + ")\n" + paths;
}

}  // namespace logbook
