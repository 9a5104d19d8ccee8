// How the contact commands open the log and write contacts: the one LOGBOOK file of
// the current folder opened through the engine (its reports go to the tool's report
// handler), and the --format option with the forms a list of contacts is written in.
#ifndef LOGBOOK_TOOLS_LOGBOOK_CONTACTS_OUT_H_
#define LOGBOOK_TOOLS_LOGBOOK_CONTACTS_OUT_H_

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "log/contact_view.h"

namespace logbook {

// Opens LOGBOOK in the current folder; false (a message on standard error) when it is
// open already in this process. A file that cannot be opened is the engine's fatal
// report, shown by the report handler.
bool open_log();

// Adds --format table|csv|json to command; the choice lands in the string returned.
std::shared_ptr<std::string> add_format_option(CLI::App* command);

// The contacts in the form chosen.
std::string format_contacts(const std::string& format, const std::vector<ContactView>& contacts);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_CONTACTS_OUT_H_
