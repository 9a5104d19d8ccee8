// The table of a contact's fields, and the forms an ADIF value takes on its way in and out.
#include "log/contact_fields.h"

#include <cstdlib>

#include "log/bands.h"

namespace logbook {
namespace {

// HHMM or HHMMSS as HH:MM or HH:MM:SS; the text itself when it is neither.
std::string clock_of(std::string_view t) {
  // Only the length is looked at: "1234" becomes "12:34", and any four characters would be split
  // the same way. Whether the result is a time is left to the rule that adif_start or adif_end
  // applies to it.
  const std::string s(t);
  if (s.size() == 4) return s.substr(0, 2) + ":" + s.substr(2, 2);
  if (s.size() == 6) return s.substr(0, 2) + ":" + s.substr(2, 2) + ":" + s.substr(4, 2);
  return s;
}

// The way back from clock_of for export: "12:34:56" becomes "123456", and an end time "12:34"
// becomes "1234".
std::string without_colons(std::string_view stored) {
  std::string text(stored);
  std::erase(text, ':');
  return text;
}

// A band by its ADIF name ("20m"); a text that is no stored form as it is.
std::string band_name(std::string_view stored) {
  // band_adif answers nullptr for a text it does not know, which must be tested before a
  // std::string is made from it.
  const char* adif = band_adif(stored);
  return adif != nullptr ? adif : std::string(stored);
}

// CQZ is written without the leading zero ZON3 holds.
std::string zone_number(std::string_view stored) {
  // "05" becomes "5" while "14" stays. The length test keeps a lone "0" from turning into an empty
  // text.
  if (stored.size() == 2 && stored[0] == '0') return std::string(stored.substr(1));
  return std::string(stored);
}

// ADIF times have no colons, so the value is reshaped first and then passes the same rule as a
// typed start time, time_text.
Checked adif_start(std::string_view time) {
  return time_text(clock_of(time));
}

// Ends in end_time_text, not in the end_minute_text that the table sets for typed input.
Checked adif_end(std::string_view time) {
  return end_time_text(clock_of(time));
}

// Returns a text whatever the two values are, unlike power_note and comment_note, which return ""
// when nothing was changed. Given "123456" and stored "12:34", it opens with "123456 stored as
// 1234".
std::string end_note(std::string_view given, std::string_view stored) {
  return std::string(given) + " stored as " + without_colons(stored) +
         ": the log holds the end time to the minute";
}

// The comparison is of texts, not of numbers, so a value that differs only in how it is written
// also gets a note.
std::string power_note(std::string_view given, std::string_view stored) {
  if (given == stored) return "";
  return std::string(given) + " stored as " + std::string(stored) + ": the log holds whole watts";
}

// A comment read is cut to what COMMENT holds, at a character boundary.
Checked adif_comment(std::string_view comment) {
  // The width comes from the schema, so a change of the element's length there moves the cut and
  // the wording of comment_note with it.
  const std::size_t width = field_width(ContactField::comment);
  if (comment.size() <= width) return {std::string(comment), ""};
  // comment[end] is the first byte to be dropped, and it exists because shorter comments have
  // already returned. While it is a UTF-8 continuation byte (10xxxxxx) the cut would split a
  // character, so end moves back to that character's lead byte. A two-byte character starting at
  // width - 1 is thus dropped whole, leaving width - 1 bytes.
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(comment[end]) & 0xC0) == 0x80) --end;
  return {std::string(comment.substr(0, end)), ""};
}

// Comparing sizes is enough, since adif_comment changes a comment only by cutting its end. A
// stored text shorter than the width means that the cut moved back to a character boundary, and
// the note then names the width as well.
std::string comment_note(std::string_view given, std::string_view stored) {
  if (given.size() == stored.size()) return "";
  const std::size_t width = field_width(ContactField::comment);
  return "cut to its first " + std::to_string(stored.size()) +
         (stored.size() == width
              ? " bytes, all the log holds"
              : " bytes, at a character (the log holds " + std::to_string(width) + ")");
}

// CQZ: a number 1 to 40, any number of leading zeros.
Checked adif_zone(std::string_view zone) {
  // The copy gives atoi the terminating null that a string_view does not promise.
  const std::string z(zone);
  const bool digits = z.find_first_not_of("0123456789") == std::string::npos;
  // At most nine digits reach atoi, so the number fits an int. An empty value passes the digits
  // test, but atoi makes it 0, which the range check below refuses along with texts that are not
  // numbers.
  const int n = digits && z.size() <= 9 ? std::atoi(z.c_str()) : 0;
  if (n >= 1 && n <= 40) return {zone_text(n), ""};
  return {"", "zone " + z + " is none of 1 to 40"};
}

using F = ContactField;
using I = ContactInput;
using V = ContactView;

}  // namespace

// clang-format off
constexpr std::array<FieldRow, kContactFieldCount> kContactFields = {{
    // field       element     input        rule              needed        view         shown
    //   heading   json        label          line kind              clock
    //   adif                          alias    type from_adif     note          to_adif
    {F::date,     "DT",       &I::date,    date_text,        "date",       &V::date,     dt_date,
       "Date",    "date",     "DT",          0,  FormKind::digits,  true,
       {"QSO_DATE", nullptr},          nullptr, 0,   adif_date_text, nullptr,      calendar_order},
    {F::time,     "TIME",     &I::time,    time_text,        "start time", &V::time,     nullptr,
       "Time",    "time",     "TIME",        0,  FormKind::clock,   true,
       {"TIME_ON", nullptr},           nullptr, 0,   adif_start,     nullptr,      without_colons},
    {F::call,     "CALLSIGN", &I::call,    call_sign_text,   "call sign",  &V::call,     nullptr,
       "Call",    "call",     "CALLSIGN",    0,  FormKind::call,    false,
       {"CALL", nullptr},              nullptr, 0,   call_sign_text, nullptr,      nullptr},
    {F::end,      "TIME1",    &I::end,     end_minute_text,  nullptr,      &V::end,      nullptr,
       "End",     "end",      "TIME1",       0,  FormKind::clock,   false,
       {"TIME_OFF", nullptr},          nullptr, 0,   adif_end,       end_note,     without_colons},
    {F::received, "MRST",     &I::received, report_text,     nullptr,      &V::received, nullptr,
       "Rcvd",    "received", "Rcvd (MRST)", 1,  FormKind::report,  false,
       {"RST_RCVD", nullptr},          nullptr, 0,   report_text,    nullptr,      nullptr},
    {F::sent,     "HRST",     &I::sent,    report_text,      nullptr,      &V::sent,     nullptr,
       "Sent",    "sent",     "Sent (HRST)", 1,  FormKind::report,  false,
       {"RST_SENT", nullptr},          nullptr, 0,   report_text,    nullptr,      nullptr},
    {F::band,     "BAND",     &I::band,    band_text,        nullptr,      &V::band,     band_name,
       "Band",    "band",     "BAND",        1,  FormKind::digits,  false,
       {"BAND", nullptr},              nullptr, 0,   band_text,      nullptr,      band_name},
    {F::mode,     "MODE",     &I::mode,    nullptr,          nullptr,      &V::mode,     nullptr,
       "Mode",    "mode",     "MODE",        1,  FormKind::letters, false,
       {"MODE", "SUBMODE"},            nullptr, 0,   nullptr,        nullptr,      nullptr},
    {F::power,    "POWER",    &I::power,   whole_power_text, nullptr,      &V::power,    nullptr,
       "Power",   "power",    "POWER",       1,  FormKind::digits,  false,
       {"TX_PWR", nullptr},            nullptr, 0,   power_text,     power_note,   nullptr},
    {F::comment,  "COMMENT",  &I::comment, comment_text,     nullptr,      &V::comment,  nullptr,
       "Comment", "comment",  "COMMENT",     2,  FormKind::text,    false,
       {"COMMENT", nullptr},           nullptr, 0,   adif_comment,   comment_note, nullptr},
    {F::prefix,   "PF1",      nullptr,     nullptr,          nullptr,      &V::prefix,   nullptr,
       "PF1",     "prefix",   "PF1",         3,  FormKind::call,    false,
       {"APP_LOGBOOK_PF1", nullptr},   nullptr, 'S', prefix_text,    nullptr,      nullptr},
    {F::zone,     "ZON3",     nullptr,     nullptr,          nullptr,      &V::zone,     nullptr,
       "Zone",    "zone",     "ZON3",        3,  FormKind::digits,  false,
       {"CQZ", nullptr},               nullptr, 0,   adif_zone,      nullptr,      zone_number},
    {F::qsl,      "CFM",      &I::qsl,     qsl_text,         nullptr,      &V::qsl,      nullptr,
       "QSL",     "qsl",      "CFM",         3,  FormKind::qsl,     false,
       {"QSL_RCVD", "LOTW_QSL_RCVD", "EQSL_QSL_RCVD"},
                                       nullptr, 0,   nullptr,        nullptr,      nullptr},
}};
// clang-format on

namespace {

// Runs at compile time, which is why the table is constexpr here although the header declares it
// const. A row left out at the end would be zero-initialized, its field equal to date, and so fail
// the check too.
constexpr bool in_record_order() {
  for (std::size_t i = 0; i < kContactFields.size(); ++i) {
    if (static_cast<std::size_t>(kContactFields[i].field) != i) return false;
  }
  return true;
}
// field_row indexes by the enum's value without looking at the row's field, so a row out of place
// would silently give one field the rules and names of another.
static_assert(in_record_order(), "row i of the table is ContactField i");

}  // namespace

// No range check: field must be one of the enumerators, not a number cast to the type.
const FieldRow& field_row(ContactField field) {
  return kContactFields[static_cast<std::size_t>(field)];
}

// The enumerator's value is used directly as the position in the layout, so the enum has to follow
// the schema's order. A new field needs its place in the enum, the table and the layout alike.
ElementId field_element(ContactField field) {
  return file_layouts[kLogbook][static_cast<std::size_t>(field)];
}

// Element ids count from 1 and element_table from 0, hence the - 1.
std::size_t field_width(ContactField field) {
  return static_cast<std::size_t>(element_table[field_element(field) - 1].length);
}

// A failed field_get also gives "", so a caller cannot tell it from a blank field. The return
// copies text into a std::string, so nothing points into the local buffer.
std::string contact_field(const char* record, ContactField field) {
  char text[kKeyBufferSize];
  if (field_get(kLogbook, record, field_element(field), text, sizeof text) != 0) return "";
  return text;
}

// The text is handed on as a C string, so anything after an embedded null would not be stored. The
// result must be looked at, as a refusal by field_set is reported in no other way.
bool contact_put(char* record, ContactField field, const std::string& text) {
  return field_set(kLogbook, record, field_element(field), text.c_str()) == 0;
}

}  // namespace logbook
