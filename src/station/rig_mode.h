// What a rig's reading means for the log: the band of its frequency and the log's mode
// and submode for the mode rigctld names.
//
// Mapping of rig modes, named as rigctld writes them (upper case):
//   USB, LSB     -> SSB with submode USB, LSB
//   CW, CWR      -> CW
//   RTTY, RTTYR  -> RTTY
//   AM           -> AM
//   FM, WFM      -> FM
//   PKTUSB, PKTLSB, PKTFM, ... and every other name -> no mode: the digital mode that
//   runs over a packet mode is not the rig's to know.
// Pure functions over fixed tables; no state.
#ifndef LOGBOOK_STATION_RIG_MODE_H_
#define LOGBOOK_STATION_RIG_MODE_H_

#include <string>
#include <string_view>

namespace logbook {

// A mode of the log as the ADIF standard names it; both empty for no mode.
struct LogMode {
  std::string_view mode;     // "SSB", "CW", ...
  std::string_view submode;  // "USB", "LSB" or empty
};

// The log's mode for a mode name rigctld gives ("USB", "PKTUSB"); no mode for a name the
// mapping lacks.
LogMode log_mode_of_rig(std::string_view rig_mode);

// The stored form of the band holding a frequency in Hz (bands.h), or an empty text for
// a frequency outside every band.
std::string band_of_hz(long long hz);

}  // namespace logbook

#endif  // LOGBOOK_STATION_RIG_MODE_H_
