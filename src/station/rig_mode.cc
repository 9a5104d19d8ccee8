/*
 * Turns rigctld's answers into the log's terms: a search of a small fixed table for the mode, and
 * a conversion from Hz to MHz (14074000 to 14.074) for the band lookup.
 */
#include "station/rig_mode.h"

#include <array>

#include "log/bands.h"

namespace logbook {
namespace {

struct RigModeName {
  const char* rig;
  LogMode log;
};

constexpr std::array<RigModeName, 9> kRigModes = {{
    {"USB", {"SSB", "USB"}},
    {"LSB", {"SSB", "LSB"}},
    {"CW", {"CW", ""}},
    {"CWR", {"CW", ""}},
    {"RTTY", {"RTTY", ""}},
    {"RTTYR", {"RTTY", ""}},
    {"AM", {"AM", ""}},
    {"FM", {"FM", ""}},
    {"WFM", {"FM", ""}},
}};

}  // namespace

LogMode log_mode_of_rig(std::string_view rig_mode) {
  for (const RigModeName& name : kRigModes) {
    // The match is exact, so "usb" or an empty name ends as no mode.
    if (rig_mode == name.rig) return name.log;
  }
  return {};
}

std::string band_of_hz(long long hz) {
  const Checked band = band_of_frequency(static_cast<double>(hz) / 1e6);
  return band.ok() ? band.text : std::string();
}

}  // namespace logbook
