/*
 * Opens the log without waiting for it, and writes a whole list of contacts as one string in the
 * form the --format option chose.
 */
#include "tools/logbook/contacts_out.h"

#include <cstdio>

#include <logbook/logbook.h>

namespace logbook {

bool open_log() {
  // The list of files to open ends at -1.
  const FileNo files[] = {0, -1};
  if (open_database("", files) == 0) return true;
  std::fputs("logbook: the log is open already\n", stderr);
  return false;
}

std::shared_ptr<std::string> add_format_option(CLI::App* command) {
  auto format = std::make_shared<std::string>("table");
  command->add_option("--format", *format, "How to write the contacts: table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->capture_default_str();
  return format;
}

// Any name other than csv or json gives the table.
std::string format_contacts(const std::string& format, const std::vector<ContactView>& contacts) {
  if (format == "csv") return contacts_csv(contacts);
  if (format == "json") return contacts_json(contacts);
  return contacts_table(contacts);
}

}  // namespace logbook
