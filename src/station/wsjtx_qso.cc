#include "station/wsjtx_qso.h"

#include <cstdint>
#include <cstdio>

#include "log/adif_writer.h"
#include "log/bands.h"
#include "log/modes.h"
#include "log/text.h"

namespace logbook {
namespace {

// The blanks a sender may leave around a value.
constexpr std::string_view kBlanks = " \t";

constexpr std::int64_t kSecondsPerDay = 86400;
// Julian days far enough from the log's years that no arithmetic below can overflow.
constexpr std::int64_t kLastJulianDay = 100000000;

// A date-time in UTC as ADIF's date and time, "YYYYMMDD" and "HHMMSS"; both empty when
// it is absent or out of range.
struct AdifDateTime {
  std::string date;
  std::string time;
};

AdifDateTime adif_date_time(const WsjtxDateTime& t) {
  if (!t.present || t.julian_day < 0 || t.julian_day > kLastJulianDay ||
      t.ms >= kSecondsPerDay * 1000) {
    return {};
  }
  std::int64_t seconds = t.julian_day * kSecondsPerDay + t.ms / 1000;
  if (t.base == TimeBase::offset) seconds -= t.offset_s;
  if (seconds < 0) return {};
  const std::int64_t jd = seconds / kSecondsPerDay;
  const std::int64_t in_day = seconds % kSecondsPerDay;
  // The Gregorian calendar date of a Julian day number.
  const std::int64_t a = jd + 32044;
  const std::int64_t b = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * b / 4;
  const std::int64_t d = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * d / 4;
  const std::int64_t m = (5 * e + 2) / 153;
  const std::int64_t day = e - (153 * m + 2) / 5 + 1;
  const std::int64_t month = m + 3 - 12 * (m / 10);
  const std::int64_t year = 100 * b + d - 4800 + m / 10;
  char date[48];
  char time[16];
  std::snprintf(date, sizeof date, "%04lld%02d%02d", static_cast<long long>(year),
                static_cast<int>(month), static_cast<int>(day));
  std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  return {date, time};
}

// Hz as MHz, exactly, with at least three decimals: 14074000 is "14.074".
std::string megahertz(std::uint64_t hz) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(hz / 1000000),
                static_cast<unsigned long long>(hz % 1000000));
  std::string s = text;
  while (s.back() == '0' && s.size() - s.find('.') > 4) s.pop_back();
  return s;
}

// The Tx power as the log keeps it: a number of watts given with its unit ("5W",
// "100 W") as the number alone; anything else as sent, for import to judge.
std::string_view watts(std::string_view power) {
  power = trim(power, kBlanks);
  if (power.empty() || (power.back() != 'W' && power.back() != 'w')) return power;
  const std::string_view number = trim(power.substr(0, power.size() - 1), kBlanks);
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string_view::npos) {
    return power;
  }
  return number;
}

void put(std::string& out, std::string_view name, std::string_view value) {
  // The names are the ADIF standard's own, which the writer always takes.
  static_cast<void>(adif_write_field(out, name, trim(value, kBlanks)));
}

}  // namespace

std::pair<std::string, std::string> wsjtx_adif_mode(std::string_view mode) {
  mode = trim(mode, kBlanks);
  for (const char* current : adif_modes()) {
    if (same_ignoring_case(mode, current)) return {current, ""};
  }
  for (const Submode& s : adif_submodes()) {
    if (same_ignoring_case(mode, s.name)) return {s.mode, s.name};
  }
  return {std::string(mode), ""};
}

std::string wsjtx_qso_adif(const WsjtxQso& qso) {
  std::string out;
  const AdifDateTime off = adif_date_time(qso.off);
  AdifDateTime on = adif_date_time(qso.on);
  if (on.date.empty()) on = off;
  put(out, "CALL", qso.dx_call);
  put(out, "QSO_DATE", on.date);
  put(out, "TIME_ON", on.time);
  put(out, "QSO_DATE_OFF", off.date);
  // The log keeps the end to the minute: its seconds would only make a change to note.
  put(out, "TIME_OFF", std::string_view(off.time).substr(0, 4));
  if (qso.tx_hz != 0) {
    const Checked band = band_of_frequency(static_cast<double>(qso.tx_hz) / 1e6);
    if (band.ok()) put(out, "BAND", band_adif(band.text));
    put(out, "FREQ", megahertz(qso.tx_hz));
  }
  const auto [mode, submode] = wsjtx_adif_mode(qso.mode);
  put(out, "MODE", mode);
  put(out, "SUBMODE", submode);
  put(out, "RST_SENT", qso.report_sent);
  put(out, "RST_RCVD", qso.report_received);
  put(out, "TX_PWR", watts(qso.tx_power));
  put(out, "COMMENT", qso.comments);
  put(out, "NAME", qso.name);
  put(out, "GRIDSQUARE", qso.dx_grid);
  put(out, "OPERATOR", qso.operator_call);
  put(out, "STATION_CALLSIGN", qso.my_call);
  put(out, "MY_GRIDSQUARE", qso.my_grid);
  put(out, "STX_STRING", qso.exchange_sent);
  put(out, "SRX_STRING", qso.exchange_received);
  put(out, "PROP_MODE", qso.propagation_mode);
  out += "<EOR>\n";
  return out;
}

}  // namespace logbook
