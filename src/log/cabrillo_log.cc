/*
 * Picks the contacts that belong in a contest log and writes the log. cabrillo_moment makes the
 * window's two ends in the form that cabrillo_take compares with a contact's date and time.
 * cabrillo_take is then called once per contact with the same selection, which gathers QSO fields
 * and counts. cabrillo_text comes last, since it sorts and writes what has been gathered.
 */
#include "log/cabrillo_log.h"

#include <algorithm>

#include "log/bands.h"
#include "log/shown_text.h"
#include "log/text.h"

namespace logbook {

Checked cabrillo_moment(std::string_view given, bool last) {
  const std::string_view text = trim(given, " ");
  const std::string_view day = text.substr(0, 10);
  const Checked date = date_text(day);
  const auto refused = [&] {
    return Checked{"", "date and time " + shown_text(text) +
                           " is not of the form YYYY-MM-DD, YYYY-MM-DD HH:MM or "
                           "YYYY-MM-DD HH:MM:SS (UTC)"};
  };
  if (!date.ok()) return text.size() <= 10 ? date : refused();
  if (text.size() == 10) return {std::string(day) + (last ? " 23:59:59" : " 00:00:00"), ""};
  if (text[10] != ' ' && text[10] != 'T') return refused();
  const std::string_view clock = trim(text.substr(11), " ");
  const Checked time = time_text(clock);
  if (!time.ok()) return {"", time.error};
  std::string moment = std::string(day) + " " + time.text;
  // Five characters mean HH:MM, so as the last moment "12:30" runs to 12:30:59; a time given with
  // seconds stays as it is.
  if (last && clock.size() == 5) moment.replace(moment.size() - 2, 2, "59");
  return {moment, ""};
}

void cabrillo_take(CabrilloSelection& selection, const CabrilloEntry& entry,
                   const ContactView& view) {
  ++selection.read;
  const CabrilloContest& contest = *entry.contest;
  const std::string moment = view.date + " " + view.time;
  // Date and time are fixed-width text with the largest unit first, so comparing strings compares
  // moments.
  if (date_text(view.date).text.empty() || view.time.size() != 8 || moment < entry.from ||
      moment > entry.to) {
    ++selection.outside;
    return;
  }
  if (mode_group(view.mode) != contest.group) {
    ++selection.other_mode;
    return;
  }
  // A refused band gives an empty text, which is in no contest's bands and so counts under
  // other_band.
  const std::string band = band_text(view.band).text;
  if (std::find(contest.bands.begin(), contest.bands.end(), band) == contest.bands.end()) {
    ++selection.other_band;
    return;
  }
  const Checked zone = cq_zone_text(view.zone);
  if (!zone.ok()) {
    ++selection.without_zone;
    return;
  }
  // Counts by report and not by contact: one with both reports blank adds 2.
  const auto report = [&](const std::string& stored) {
    if (!stored.empty()) return stored;
    ++selection.reports_filled;
    return std::string(contest.report);
  };
  CabrilloQso qso;
  qso.frequency = cabrillo_frequency(band);
  qso.mode = cabrillo_mode(view.mode);
  qso.date = view.date;
  qso.time = view.time.substr(0, 2) + view.time.substr(3, 2);
  qso.sent_call = entry.call;
  qso.sent_report = report(view.sent);
  qso.sent_zone = entry.zone;
  qso.call = view.call;
  qso.report = report(view.received);
  qso.zone = zone.text;
  // band is the stored form here, so "20m" and "20M" make the same key; a dupe is counted and
  // still added below.
  if (!selection.worked.insert(view.call + " " + band).second) ++selection.dupes;
  selection.qsos.emplace_back(moment + " " + view.call, std::move(qso));
}

std::string cabrillo_text(CabrilloSelection& selection, const CabrilloHeader& header) {
  std::sort(selection.qsos.begin(), selection.qsos.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = cabrillo_header(header);
  for (const auto& [when, qso] : selection.qsos) text += cabrillo_qso_line(qso);
  text += kCabrilloEnd;
  return text;
}

}  // namespace logbook
