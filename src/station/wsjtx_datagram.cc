/*
 * Turns the bytes of one datagram into a WsjtxDatagram. wsjtx_decode checks the magic and schema,
 * reads the type and id, then picks a body reader by type. A single Reader carries the position
 * through the calls, so fields must be asked for in the order they were sent. The first failure
 * stops the chain of && and leaves its status and offset in the Reader, from which the refusal is
 * built.
 */
#include "station/wsjtx_datagram.h"

#include <array>
#include <span>
#include <utility>

namespace logbook {
namespace {

constexpr std::uint32_t kNullString = 0xFFFFFFFF;

// Reads fields from the front of a datagram. A field asked for when the bytes are used
// up is absent: the read succeeds and leaves its target as it was. A field begun but not
// ended is a refusal, kept in status with the offset where the field began.
struct Reader {
  std::string_view bytes;
  std::size_t pos = 0;
  DatagramStatus status = DatagramStatus::qso_logged;
  std::size_t failed_at = 0;

  bool done() const { return pos == bytes.size(); }
  std::size_t left() const { return bytes.size() - pos; }

  bool fail(DatagramStatus why, std::size_t at) {
    status = why;
    failed_at = at;
    return false;
  }

  // Takes n bytes as a big-endian number; false, truncated, when fewer are left.
  bool number(std::size_t n, std::uint64_t& value) {
    // Comparing with left() keeps pos at or below bytes.size(), so left() cannot wrap. A failed
    // read moves nothing.
    if (left() < n) return fail(DatagramStatus::truncated, pos);
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The cast stops a byte of 0x80 or more from being sign-extended where char is signed.
      value = value << 8 | static_cast<unsigned char>(bytes[pos + i]);
    }
    pos += n;
    return true;
  }

  bool u32(std::uint32_t& value) {
    std::uint64_t v = 0;
    if (!number(4, v)) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  bool string(std::string& value) {
    const std::size_t at = pos;
    std::uint32_t length = 0;
    if (!u32(length)) return false;
    // Must come before the length check, which would refuse the null marker as an overrun.
    if (length == kNullString) {
      value.clear();
      return true;
    }
    // The offset reported is that of the length, not of the text: a length of 10 at offset 12 with
    // 4 bytes after it is refused at 12.
    if (length > left()) return fail(DatagramStatus::string_overrun, at);
    value.assign(bytes.substr(pos, length));
    pos += length;
    return true;
  }

  // The optional readers: true without reading when the datagram has ended before them.
  bool strings(std::span<std::string* const> values) {
    for (std::string* value : values) {
      if (!done() && !string(*value)) return false;
    }
    return true;
  }

  bool u64(std::uint64_t& value) { return done() || number(8, value); }

  bool date_time(WsjtxDateTime& value) {
    if (done()) return true;
    const std::size_t at = pos;
    std::uint64_t day = 0;
    std::uint64_t ms = 0;
    std::uint64_t base = 0;
    if (!number(8, day) || !number(4, ms) || !number(1, base)) {
      // Replaces the offset number() recorded: with 10 bytes left the day is read and the time
      // fails 8 bytes in, yet the refusal names the start of the date-time.
      return fail(DatagramStatus::truncated, at);
    }
    value.julian_day = static_cast<std::int64_t>(day);
    value.ms = static_cast<std::uint32_t>(ms);
    // Checked before the cast, so base holds only declared values.
    if (base > static_cast<std::uint64_t>(TimeBase::offset)) {
      return fail(DatagramStatus::bad_time_base, at);
    }
    value.base = static_cast<TimeBase>(base);
    if (value.base == TimeBase::offset) {
      std::uint64_t offset = 0;
      if (!number(4, offset)) return fail(DatagramStatus::truncated, at);
      // The 32 bits are taken as signed: 0xFFFFF1F0 is -3600, an hour west of UTC.
      value.offset_s = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset));
    }
    value.present = true;
    return true;
  }
};

bool read_qso(Reader& r, WsjtxQso& q) {
  std::string* const to_frequency[] = {&q.dx_call, &q.dx_grid};
  std::string* const to_start[] = {&q.mode,     &q.report_sent, &q.report_received,
                                   &q.tx_power, &q.comments,    &q.name};
  std::string* const to_end[] = {&q.operator_call, &q.my_call,           &q.my_grid,
                                 &q.exchange_sent, &q.exchange_received, &q.propagation_mode};
  return r.date_time(q.off) && r.strings(to_frequency) && r.u64(q.tx_hz) && r.strings(to_start) &&
         r.date_time(q.on) && r.strings(to_end);
}

}  // namespace

const char* datagram_status_name(DatagramStatus status) {
  // Indexed by the enum's value, so the order must follow DatagramStatus.
  static constexpr std::array<const char*, kDatagramStatusCount> kNames = {
      "QSO logged",     "logged ADIF", "other type",      "wrong magic",
      "unknown schema", "truncated",   "string past end", "unknown time base",
  };
  return kNames[static_cast<std::size_t>(status)];
}

WsjtxDatagram wsjtx_decode(std::string_view bytes) {
  WsjtxDatagram d;
  Reader r{bytes};
  std::uint32_t magic = 0;
  if (!r.u32(magic) || magic != kWsjtxMagic) {
    d.status = DatagramStatus::bad_magic;
    return d;
  }
  bool read = r.u32(d.schema);
  if (read && (d.schema == 0 || d.schema > kWsjtxMaxSchema)) {
    r.fail(DatagramStatus::unknown_schema, 4);
    read = false;
  }
  // The header has no optional fields: a datagram ending before its type or id is truncated.
  read = read && r.u32(d.type) && r.string(d.id);
  if (read && d.type == kWsjtxQsoLogged) {
    read = read_qso(r, d.qso);
    d.status = DatagramStatus::qso_logged;
  } else if (read && d.type == kWsjtxLoggedAdif) {
    read = r.strings(std::array{&d.adif});
    d.status = DatagramStatus::logged_adif;
  } else if (read) {
    d.status = DatagramStatus::other_type;
  }
  if (!read) {
    // A fresh result leaves behind any QSO fields read before the failure.
    WsjtxDatagram refused;
    refused.status = r.status;
    refused.schema = d.schema;
    refused.type = d.type;
    refused.id = std::move(d.id);
    refused.at = r.failed_at;
    return refused;
  }
  return d;
}

}  // namespace logbook
