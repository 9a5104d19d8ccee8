/*
 * Builds each piece in one reused string and hands it to control.put: the header, one contact per
 * record that walk_dates visits, then whatever closing text the form has.
 */
#include "log/log_export.h"

#include <logbook/logbook.h>

#include "log/adif_export.h"
#include "log/log_walk.h"

namespace logbook {

ExportReport log_export(const std::string& from, const std::string& to,
                        std::chrono::system_clock::time_point created, const ExportControl& control,
                        AdifForm form) {
  ExportReport report;
  std::string text;
  adif_append_export_header(text, created, form);
  report.written = control.put(text);
  const DatesWalked walked = walk_dates(from, to, false, [&](const char* record) {
    text.clear();
    adif_append_contact(text, record, form);
    ++report.contacts;
    // After a refused header the walk still visits one contact, but && keeps put from being called
    // and the false returned ends the walk.
    report.written = report.written && control.put(text);
    return report.written && !(control.stop && control.stop());
  });
  report.undated = walked.undated;
  if (report.written && !walked.stopped) {
    text.clear();
    adif_append_end(text, form);
    if (!text.empty()) report.written = control.put(text);
  }
  const bool whole = from.empty() && to.empty() && !walked.stopped;
  report.stored = whole ? count_stored().records : report.contacts;
  return report;
}

}  // namespace logbook
