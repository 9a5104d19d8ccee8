// Decoding the UDP datagrams that WSJT-X and the programs that share its messages send
// to a listener. Two kinds carry a logged QSO: "QSO Logged" (type 5), its fields one by
// one, and "Logged ADIF" (type 12), one ADIF text. Every other type is read up to the end
// of its header and set aside.
//
// Layout (Qt's data stream, big-endian):
//   header      quint32 magic 0xADBCCBDA, quint32 schema, quint32 type, utf8 id
//   utf8        quint32 byte length, then the bytes; length 0xFFFFFFFF is a null string
//   QDateTime   qint64 Julian day, quint32 ms since midnight, quint8 time base
//               (0 local, 1 UTC, 2 offset: a qint32 of seconds east of UTC follows)
//   type 5      date-time off, DX call, DX grid, quint64 Tx Hz, mode, report sent,
//               report received, Tx power, comments, name, date-time on, operator call,
//               my call, my grid, exchange sent, exchange received, propagation mode
//   type 12     utf8 ADIF text
// The schema is the stream version the sender writes with (1 to 3), not a set of fields:
// a sender appends fields within a schema, so a message is read by the bytes present. A
// message that ends where a field would begin leaves that field and the ones after it
// absent (empty strings, a date-time not present, a frequency of 0); bytes after the
// last field known here are ignored. A message that ends inside a field is truncated.
//
// Invariants
//  (1) Nothing is read outside the bytes handed in: every length is checked against what
//      is left before it is used, so a length can never make a string larger than the
//      datagram.
//  (2) A result other than qso_logged or logged_adif carries no QSO and no ADIF text;
//      a refusal says why (DatagramStatus) and at which byte it was found.
// Pure functions; no state.
#ifndef LOGBOOK_STATION_WSJTX_DATAGRAM_H_
#define LOGBOOK_STATION_WSJTX_DATAGRAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace logbook {

inline constexpr std::uint32_t kWsjtxMagic = 0xADBCCBDA;
inline constexpr std::uint32_t kWsjtxMaxSchema = 3;
inline constexpr std::uint32_t kWsjtxQsoLogged = 5;
inline constexpr std::uint32_t kWsjtxLoggedAdif = 12;

// What a datagram turned out to be. The first two carry a QSO; other_type is a sound
// datagram of a type the log does not use (Heartbeat, Status, Decode, ...); the rest are
// refusals.
enum class DatagramStatus : std::uint8_t {
  qso_logged,      // type 5: WsjtxDatagram::qso holds its fields
  logged_adif,     // type 12: WsjtxDatagram::adif holds its text
  other_type,      // any other type, read up to the end of its header
  bad_magic,       // the first four bytes are not the magic, or fewer than four
  unknown_schema,  // a schema other than 1 to 3
  truncated,       // the datagram ends inside a field
  string_overrun,  // a string's length runs past the end of the datagram
  bad_time_base,   // a date-time reckoned neither in local time, UTC nor an offset
};
inline constexpr std::size_t kDatagramStatusCount = 8;

// A short name of a status, for counts and messages: "wrong magic", "unknown schema", ...
const char* datagram_status_name(DatagramStatus status);

// What a date-time's clock is reckoned from, as the byte after its time of day says.
enum class TimeBase : std::uint8_t {
  local = 0,   // the sender's local time
  utc = 1,     // UTC
  offset = 2,  // UTC shifted by offset_s
};

// A QDateTime as sent. present is false when the datagram ended before it.
struct WsjtxDateTime {
  bool present = false;
  std::int64_t julian_day = 0;  // 2451545 is 2000-01-01
  std::uint32_t ms = 0;         // since midnight; a null time is sent as 0xFFFFFFFF
  TimeBase base = TimeBase::utc;
  std::int32_t offset_s = 0;  // seconds east of UTC, for TimeBase::offset
};

// The fields of a "QSO Logged" message, in the order sent. A null string and an absent
// one are empty.
struct WsjtxQso {
  WsjtxDateTime off;
  std::string dx_call;
  std::string dx_grid;
  std::uint64_t tx_hz = 0;  // 0 when absent
  std::string mode;
  std::string report_sent;
  std::string report_received;
  std::string tx_power;
  std::string comments;
  std::string name;
  WsjtxDateTime on;
  std::string operator_call;
  std::string my_call;
  std::string my_grid;
  std::string exchange_sent;
  std::string exchange_received;
  std::string propagation_mode;
};

struct WsjtxDatagram {
  DatagramStatus status = DatagramStatus::bad_magic;
  std::uint32_t schema = 0;  // from the header; 0 when it could not be read
  std::uint32_t type = 0;
  std::string id;      // the sender's name ("WSJT-X")
  WsjtxQso qso;        // for qso_logged
  std::string adif;    // for logged_adif
  std::size_t at = 0;  // for a refusal: the offset of the field that could not be read
};

// Decodes one datagram (its bytes, as received).
[[nodiscard]] WsjtxDatagram wsjtx_decode(std::string_view bytes);

}  // namespace logbook

#endif  // LOGBOOK_STATION_WSJTX_DATAGRAM_H_
