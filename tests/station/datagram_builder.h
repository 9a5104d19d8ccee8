// Datagrams as a sender writes them, built field by field from the documented layout
// (Qt's data stream, big-endian), for the station suites.
#ifndef LOGBOOK_TESTS_STATION_DATAGRAM_BUILDER_H_
#define LOGBOOK_TESTS_STATION_DATAGRAM_BUILDER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace logbook::test {

struct Datagram {
  std::string bytes;

  Datagram& number(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return *this;
  }
  Datagram& u32(std::uint32_t value) { return number(value, 4); }
  Datagram& u64(std::uint64_t value) { return number(value, 8); }
  Datagram& utf8(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes += text;
    return *this;
  }
  Datagram& null_string() { return u32(0xFFFFFFFF); }
  // A QDateTime: Julian day, ms since midnight, time base (1 UTC; 2 adds the offset).
  Datagram& date_time(std::int64_t julian_day, std::uint32_t ms, std::uint8_t base = 1,
                      std::int32_t offset_s = 0) {
    number(static_cast<std::uint64_t>(julian_day), 8).u32(ms).number(base, 1);
    if (base == 2) u32(static_cast<std::uint32_t>(offset_s));
    return *this;
  }
};

// Magic, schema, type and id.
inline Datagram header(std::uint32_t type, std::uint32_t schema = 2,
                       std::string_view id = "WSJT-X") {
  Datagram d;
  d.u32(0xADBCCBDA).u32(schema).u32(type).utf8(id);
  return d;
}

inline constexpr std::int64_t kJulian20240315 = 2460385;

inline constexpr std::uint32_t clock_ms(int h, int m, int s) {
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000);
}

// A QSO as a sender logs it: the fields of "QSO Logged" in their order.
struct SentQso {
  std::string call = "K1ABC";
  std::string grid = "FN42";
  std::uint64_t tx_hz = 14074000;
  std::string mode = "FT8";
  std::string sent = "-12";
  std::string received = "+05";
  std::string power = "50";
  std::string comments = "tnx fb";
  std::string name = "Al";
  std::uint32_t on_ms = clock_ms(12, 3, 15);
  std::uint32_t off_ms = clock_ms(12, 4, 30);
  std::string operator_call = "DL1XYZ";
  std::string my_call = "DL1XYZ";
  std::string my_grid = "JO62";
  std::string exchange_sent;
  std::string exchange_received;
  std::string propagation_mode;
};

// "QSO Logged" of qso, its fields up to and with the ADIF propagation mode.
inline Datagram qso_logged(const SentQso& q, std::uint32_t schema = 2) {
  Datagram d = header(5, schema);
  d.date_time(kJulian20240315, q.off_ms).utf8(q.call).utf8(q.grid).u64(q.tx_hz);
  d.utf8(q.mode).utf8(q.sent).utf8(q.received).utf8(q.power).utf8(q.comments).utf8(q.name);
  d.date_time(kJulian20240315, q.on_ms);
  d.utf8(q.operator_call).utf8(q.my_call).utf8(q.my_grid);
  d.utf8(q.exchange_sent).utf8(q.exchange_received).utf8(q.propagation_mode);
  return d;
}

}  // namespace logbook::test

#endif  // LOGBOOK_TESTS_STATION_DATAGRAM_BUILDER_H_
