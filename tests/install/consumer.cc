// A program of someone else's on the two libraries, built against an installed
// logbook or one taken in as a subproject: makes the database in the folder given
// (working there, as database names are short),
// logs one contact with values the log library checks, reads it back by call sign and
// prints what it read and the version it was built with.
//
// Output (exit status 0): "logbook VERSION (MAJOR.MINOR.PATCH)", then the contact as
// "DATE TIME CALL BAND", the band as the ADIF standard names it.
#include <cstdio>
#include <filesystem>

#include <logbook/log/bands.h>
#include <logbook/log/contact_rules.h>
#include <logbook/log/contact_view.h>
#include <logbook/logbook.h>

using namespace logbook;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("logbook %s (%d.%d.%d)\n", LOGBOOK_VERSION, LOGBOOK_VERSION_MAJOR,
              LOGBOOK_VERSION_MINOR, LOGBOOK_VERSION_PATCH);
  std::filesystem::current_path(argv[1]);
  InitReport made;
  if (database_init(".", {}, made) != 0) return 1;

  const FileNo logbook = file_named("LOGBOOK");
  const FileNo files[] = {logbook, -1};
  if (open_database("", files) != 0) return 1;
  const Checked date = date_text("2026-12-22");
  const Checked call = call_sign_text("dl1abc");
  const Checked band = band_text("70CM");
  if (!date.ok() || !call.ok() || !band.ok()) return 1;
  char r[128];
  record_clear(logbook, r);
  if (field_set(logbook, r, element_named("DT"), date.text.c_str()) != 0 ||
      field_set(logbook, r, element_named("TIME"), "09:15:00") != 0 ||
      field_set(logbook, r, element_named("CALLSIGN"), call.text.c_str()) != 0 ||
      field_set(logbook, r, element_named("BAND"), band.text.c_str()) != 0 ||
      record_add(logbook, r) != 0) {
    return 1;
  }

  char key[kKeyBufferSize];
  record_key(logbook, 2, r, key);
  record_clear(logbook, r);
  if (record_find(logbook, 2, key, r) != 0) return 1;
  const ContactView contact = contact_view(r);
  std::printf("%s %s %s %s\n", contact.date.c_str(), contact.time.c_str(), contact.call.c_str(),
              contact.band.c_str());
  close_database();
  return 0;
}
