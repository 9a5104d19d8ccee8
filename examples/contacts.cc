// The smallest real program on the engine: opens the LOGBOOK database that mklogbook
// made in the folder given as the first argument (the current folder by default), logs
// a few contacts, finds one by call sign, browses by date, corrects one, deletes one
// and closes.
#include <logbook/logbook.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace logbook;

constexpr FileNo kLogbook = 0;
constexpr KeyNo kByDate = 1;  // DT + TIME + CALLSIGN, unique
constexpr KeyNo kByCall = 2;  // CALLSIGN
constexpr ElementId kDt = 1, kTime = 2, kCall = 4, kBand = 7, kMode = 8, kComment = 10;

// Writes text into a field, blank-padded to the element's width.
void set(char* record, ElementId element, const char* text) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  char* field = record + field_offset(element, file_layouts[kLogbook]);
  std::memset(field, ' ', width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
}

std::string get(const char* record, ElementId element) {
  const char* field = record + field_offset(element, file_layouts[kLogbook]);
  return std::string(field, static_cast<std::size_t>(element_table[element - 1].length));
}

// The call-sign key value: the call sign blank-padded to the field's width.
void call_key(const char* call, char* key) {
  const auto width = static_cast<std::size_t>(element_table[kCall - 1].length);
  std::memset(key, ' ', width);
  std::memcpy(key, call, std::min(width, std::strlen(call)));
}

// Shows the engine's report of a failed operation, closes the database and stops.
void check(int rc) {
  if (rc != 0) {
    report_error();
    close_database();
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? std::string(argv[1]) + "/" : "";
  const FileNo files[] = {kLogbook, -1};
  check(open_database(path.c_str(), files));
  char* r = record_buffer[kLogbook];

  const char* contacts[][5] = {
      {"261222", "09:15:00", "DL1ABC", "14", "SSB"},
      {"261221", "18:40:00", "JA1XYZ", "21", "CW"},
      {"261222", "11:02:00", "W1AW", "7", "CW"},
      {"261220", "07:30:00", "DL1ABC", "14", "FT8"},
  };
  for (const auto& c : contacts) {
    record_clear(kLogbook, r);
    set(r, kDt, c[0]);
    set(r, kTime, c[1]);
    set(r, kCall, c[2]);
    set(r, kBand, c[3]);
    set(r, kMode, c[4]);
    check(record_add(kLogbook, r));
  }

  // Every contact with DL1ABC: find the first, then follow the call-sign order.
  char key[kKeyBufferSize];
  call_key("DL1ABC", key);
  int n = 0;
  for (int rc = record_find(kLogbook, kByCall, key, r); rc == 0 && get(r, kCall) == "DL1ABC     ";
       rc = record_next(kLogbook, kByCall, r)) {
    ++n;
  }
  std::printf("DL1ABC worked %d times\n", n);

  // The log by date and time.
  for (int rc = record_first(kLogbook, kByDate, r); rc == 0;
       rc = record_next(kLogbook, kByDate, r)) {
    std::printf("%s %s %s %s\n", get(r, kDt).c_str(), get(r, kTime).c_str(), get(r, kCall).c_str(),
                get(r, kMode).c_str());
  }

  // Correct the W1AW contact, then delete the oldest one.
  call_key("W1AW", key);
  check(record_find(kLogbook, kByCall, key, r));
  set(r, kComment, "QSL via bureau");
  check(record_update(kLogbook, r));
  check(record_first(kLogbook, kByDate, r));
  check(record_delete(kLogbook));

  int left = 0;
  while (record_scan_next(kLogbook, r) == 0) ++left;
  std::printf("%d contacts in the log\n", left);
  close_database();
  return errno == AT_END ? 0 : 1;
}
