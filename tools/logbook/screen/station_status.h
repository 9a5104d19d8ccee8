// What the logging screen knows of the station around the log, for its status row: the
// rig as rigctld last answered, the last QSO that came over UDP, and a UDP port that
// could not be listened on. The event loop that talks to rig and ports says what it
// learnt (screen.h); nothing here opens a connection.
//
// The status row holds, left to right and three blanks apart, what is known:
//   the rig      "rig: 14.025.000 CW" (MHz.kHz.Hz and the mode as rigctld names it),
//                "rig: not connected" while no answer is at hand; nothing without a rig
//   the last QSO "WSJT-X: K1ABC FT8 12:03" (its sender, call, mode as stored, start)
//   a problem    "UDP 127.0.0.1:2237 taken: no WSJT-X QSOs", as the loop words it
// Invariants
//  (1) rig holds a reading only while rig_configured.
// Plain data and pure functions.
#ifndef LOGBOOK_TOOLS_LOGBOOK_SCREEN_STATION_STATUS_H_
#define LOGBOOK_TOOLS_LOGBOOK_SCREEN_STATION_STATUS_H_

#include <optional>
#include <string>
#include <string_view>

#include "station/rig_client.h"

namespace logbook {

struct StationStatus {
  bool rig_configured = false;    // the screen was started with a rig to read
  std::optional<RigReading> rig;  // the latest answer; none while not connected
  std::string udp_qso;            // the last QSO over UDP as shown; "" before the first
  std::string udp_problem;        // "" while every port listens
};

// A frequency in Hz as MHz, kHz and Hz: 14025000 is "14.025.000".
std::string frequency_text(long long hz);

// The rig as the row and `logbook serve` say it: "rig: 14.025.000 CW", "rig: not
// connected" for no reading.
std::string rig_text(const RigReading* reading);

// The text of the status row (see above); "" when nothing is known.
std::string station_row(const StationStatus& status);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_SCREEN_STATION_STATUS_H_
