/*
 * Builds ADI text by appending to the caller's string. The record and single-field calls first
 * check names and types, then hand each field to one shared routine that writes the tag and the
 * value; the header call uses that routine directly, with names fixed in the code. The timestamp
 * function formats a time in the form the header's creation field takes.
 */
#include "log/adif_writer.h"

#include <algorithm>
#include <cstdio>

#include "log/text.h"

namespace logbook {
namespace {

bool writable(std::string_view name, char type) {
  const bool type_ok = type == 0 || (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z');
  return type_ok && adif_name_ok(name);
}

void put_field(std::string& out, std::string_view name, std::string_view value, char type) {
  if (value.empty()) return;
  out += '<';
  for (const char c : name) out += upper_ascii(c);
  out += ':';
  out += std::to_string(value.size());
  if (type != 0) {
    out += ':';
    out += upper_ascii(type);
  }
  out += '>';
  out += value;
  // Not counted in LEN: it is the white space by which the reader's good_end accepts the length.
  out += ' ';
}

}  // namespace

void adif_write_header(std::string& out, const AdifHeaderOut& header) {
  const std::string_view text = header.text.empty() ? "ADIF export" : header.text;
  for (const char c : text) out += c == '<' ? '(' : c;
  out += '\n';
  put_field(out, "ADIF_VER", header.version, 0);
  put_field(out, "PROGRAMID", header.program_id, 0);
  put_field(out, "PROGRAMVERSION", header.program_version, 0);
  put_field(out, "CREATED_TIMESTAMP", header.created, 0);
  out += "<EOH>\n";
}

bool adif_write_field(std::string& out, std::string_view name, std::string_view value, char type) {
  if (!writable(name, type)) return false;
  put_field(out, name, value, type);
  return true;
}

bool adif_write_record(std::string& out, const std::vector<AdifField>& fields) {
  // Checks the whole list before the first append, so that a bad last field still leaves out
  // untouched.
  if (!std::all_of(fields.begin(), fields.end(),
                   [](const AdifField& f) { return writable(f.name, f.type); })) {
    return false;
  }
  for (const AdifField& f : fields) put_field(out, f.name, f.value, f.type);
  out += "<EOR>\n";
  return true;
}

std::string adif_timestamp(std::chrono::system_clock::time_point t) {
  // floor rounds down even before 1970, so the time of day is never negative. 90061 s after the
  // epoch is day 1 plus 3661 s: "19700102 010101".
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(t - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u %02ld%02ld%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return text;
}

}  // namespace logbook
