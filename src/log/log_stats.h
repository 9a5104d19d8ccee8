// Statistics of a log: the counts an operator reads, from one scan of the LOGBOOK
// records: contacts, distinct calls, contacts per band, per mode and per year, and
// per band the entities (PF1) and CQ zones (ZON3) worked and confirmed (by a card or
// LoTW, CFM Y or L, as DXCC counts; qsl_sources.h), the table of someone chasing
// awards, and the contacts confirmed by each source.
//
// Invariants
//  (1) Every contact counts once in contacts, once in its band, mode and year (a blank
//      field counts under ""), and its call once in calls however often it was worked.
//      Modes are the ADIF standard's: a stored submode counts under its mode and, beneath
//      it, under itself (USB and LSB under SSB); a text the standard lacks counts as its
//      own mode.
//  (2) An entity or zone counts as worked on a band once a contact on that band has
//      it, and as confirmed once such a contact is confirmed; blank ones count neither.
#ifndef LOGBOOK_LOG_LOG_STATS_H_
#define LOGBOOK_LOG_LOG_STATS_H_

#include <array>
#include <map>
#include <set>
#include <string>

namespace logbook {

// Entities or zones of one band: worked, and confirmed among them.
struct Worked {
  std::set<std::string> worked;
  std::set<std::string> confirmed;
};

// The contacts of one mode, and of each of its submodes among them.
struct ModeCount {
  long contacts = 0;
  std::map<std::string, long> submodes;
};

struct LogStats {
  long contacts = 0;
  std::set<std::string> calls;
  std::map<std::string, long> per_band;       // stored BAND text
  std::map<std::string, ModeCount> per_mode;  // by ADIF mode
  std::map<int, long> per_year;               // four-digit year, calendar order; 0 for none
  std::map<std::string, Worked> entities;     // by band
  std::map<std::string, Worked> zones;        // by band
  std::array<long, 3> confirmed_by{};         // contacts per source, in kQslSources' order
};

// Adds one LOGBOOK record (record_size(0) bytes) to stats.
void stats_add(LogStats& stats, const char* record);

}  // namespace logbook

#endif  // LOGBOOK_LOG_LOG_STATS_H_
