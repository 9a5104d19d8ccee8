// What the contact commands share: the one LOGBOOK file of the current folder opened
// through the engine (its reports go to the tool's report handler), the --format
// option with the forms a list of contacts is written in, and one contact named by
// its date, time and call sign.
#ifndef LOGBOOK_TOOLS_LOGBOOK_CONTACT_COMMON_H_
#define LOGBOOK_TOOLS_LOGBOOK_CONTACT_COMMON_H_

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "log/contact_fields.h"
#include "log/contact_record.h"
#include "log/contact_view.h"
#include "log/log_walk.h"
#include "log/qso_clash.h"
#include "log/side_files.h"
#include "tools/logbook/wait.h"

namespace logbook {

// Opens LOGBOOK in the current folder, waiting while another program holds it (see
// wait.h); false (a message on standard error naming the holder) when it is still held
// after the wait or open already in this process. A file that cannot be opened is the
// engine's fatal report, shown by the report handler.
bool open_log();
// Opens LOGBOOK for reading only, as open_log does otherwise: beside any number of
// other readers, waiting while a writer holds it, on files this user may only read or
// a read-only file system, and without a holder record.
bool open_log_for_reading();
// Opens the prefix tables too when they are loaded (PREFIX holds records), waiting as
// open_log does, with the exact calls of PFX_CALL.bin for the lookups; true when they
// are open then. Tables still held after the wait end the program with exit status 1,
// after a message and with the log closed.
bool open_prefix_tables();
// Fills PF1 of a LOGBOOK record from the open prefix tables, by its call sign, and
// ZON3 when it is blank; keep_pf1 leaves a PF1 the record holds as it is. Nothing
// changes for a call the tables do not know.
void fill_from_prefixes(char* record, bool keep_pf1);
// What completes each contact an import or a datagram brings: fill_from_prefixes keeping
// a PF1 given, when the prefix tables are open; nothing (an empty function) otherwise.
std::function<void(char*)> prefix_fill(bool tables_open);

// Adds record (a LOGBOOK record made by contact_record) to the open log, its blank PF1
// and ZON3 first filled from the prefix tables when prefixes_open. 0, or -1 with
// errno: DUPLICATE when it meets a stored contact (the same QSO, or another QSO with
// its date, time and call; clash says which, found before anything is stored), else
// record_add's code.
int add_contact(char* record, bool prefixes_open, Clash& clash);

// Adds --format table|csv|json (and adif and adx when with_adif) to command; the choice lands
// in the string returned.
std::shared_ptr<std::string> add_format_option(CLI::App* command, bool with_adif = false);

// The form a --format names (table, csv or json).
ContactForm contact_form(const std::string& format);

// A walk of contacts: calls its argument with each record, and may be run again (a
// table walks twice, for its column widths and then for its rows).
using ContactWalk = std::function<void(const RecordVisit&)>;
// Writes the contacts walk visits to standard output (write_out) in the form chosen,
// each as it comes, holding none; returns how many. An empty list writes nothing when
// quiet_empty, else what the form writes for none. JSON that had to show bytes as
// U+FFFD says so once on standard error. The walk ends early, with the end of the form
// left out, once a write fails or a stop signal has come (stop_signals.h).
long write_contacts(const std::string& format, const ContactWalk& walk, bool quiet_empty);
// Says on standard error that count contacts hold no date in DT and were done (listed,
// exported) after those of 2029, as calendar order places them.
void report_undated(long count, const char* done);

// Adds the options of a contact's values other than call, date and start time
// (--band, --mode, --submode, --sent, --rcvd, --power, --comment, --end, --qsl),
// landing in input.
void add_contact_values(CLI::App* command, ContactInput& input);

// One contact as the command line names it: CALL with --date YYYY-MM-DD and --time
// HH:MM[:SS], both required.
struct ContactName {
  std::string call;
  std::string date;
  std::string time;
};
// Adds CALL, --date and --time to command.
std::shared_ptr<ContactName> add_contact_name(CLI::App* command);
// Reads the contact named (its key 1 value key) from the open log into record; false,
// after saying so on standard error and closing the log, when there is none.
bool read_named(const ContactName& name, const char* key, std::vector<char>& record);
// Why the contact of record cannot be stored beside the one clash met, naming that
// one: "the same QSO as DL1ABC 2026-12-01 12:00:00 20m CW is in the log", or, for
// another QSO with the same date, time and call, that one and the first free second
// to give instead, as the options date_option and time_option of a command name it
// ("--time 12:00:01"; nullptr for the screen's form: "12:00:01 is free"). The log is
// open (the free second is looked up); self as for find_clash.
std::string clash_text(const char* record, const Clash& clash, const char* self,
                       const char* date_option, const char* time_option);
// Says clash_text on standard error.
void say_exists(const char* record, const Clash& clash, const char* self, const char* date_option,
                const char* time_option);
// Says on standard output what was done to the contact of record ("Added", ...).
void say_done(const char* what, const char* record);

// The key 1 value (kKeyBufferSize bytes) of the contact named; false, with the message
// of the value refused in error, when the call, date or time cannot be one.
[[nodiscard]] bool contact_key(const ContactName& name, char* key, std::string& error);

// The lines of a summary that name the side files written, "TITLE: PATH" for each of
// files (titles[i] for files[i]) that holds records, after a line saying why they are in
// the log's folder when place says they could not go beside file; "" when none was written.
std::string side_files_lines(std::span<const SideFileOutcome> files,
                             std::span<const char* const> titles, const SidePlace& place,
                             const std::string& file);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_CONTACT_COMMON_H_
