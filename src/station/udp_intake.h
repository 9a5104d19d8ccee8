// Storing the QSOs that arrive over UDP in the open LOGBOOK: the owner of the log hands
// each datagram it receives to udp_intake, which decodes it, stores what it carries by the
// rules of `logbook import` (log_import.h) and says what became of it.
//
//   --udp port       WSJT-X messages: "QSO Logged" (type 5) as the record wsjtx_qso.h
//                    makes of it, "Logged ADIF" (type 12) as its text; any other type is
//                    ignored, and a datagram the decoder refuses is bad
//   --adif-udp port  a datagram of plain ADIF text: a header (optional) and its records;
//                    one without a record is bad
//
// Each record is first matched against the recent arrivals (udp_arrival.h): the second
// message of a QSO already taken (a type 5 after its type 12, or the other way round) is
// one arrival with it, stored once and never reported as a duplicate. Any other record
// is stored, or not, by import's rules, and a record rejected, stored with a change, or
// the same QSO as a stored contact is appended to its side file in the current folder
// (the log's):
//
//   udp.rejected.adi    udp.changed.adi    udp.duplicates.adi
//
// each record after the lines that say why, as import's side files hold them. An owner
// runs for days, so these grow as it goes: each is opened for appending
// (O_NOFOLLOW: a link under the name is refused), made with mode 0600 and an ADIF
// header when new or empty, and sent to the disk after every record, so that an owner
// killed outright loses none; they are never renamed.
//
// Invariants
//  (1) Every datagram is counted once in a UdpIntake: ignored, bad, or each of its
//      records once as stored, same_arrival, duplicates or rejected.
//  (2) A side file that cannot be written costs nothing of the log: the contact is
//      stored all the same, the failure counted and said in UdpOutcome::why.
//  (3) Nothing is read outside the datagram handed in (wsjtx_datagram.h, adif_reader.h).
// Requires: LOGBOOK open for writing, the current folder the log's. Single-threaded;
// nothing here writes to standard output or standard error.
#ifndef LOGBOOK_STATION_UDP_INTAKE_H_
#define LOGBOOK_STATION_UDP_INTAKE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "station/udp_arrival.h"
#include "station/wsjtx_datagram.h"

namespace logbook {

// The side files, in the current folder.
inline constexpr const char* kUdpRejected = "udp.rejected.adi";
inline constexpr const char* kUdpChanged = "udp.changed.adi";
inline constexpr const char* kUdpDuplicates = "udp.duplicates.adi";

// What kind of port a datagram came in on.
enum class UdpForm : std::uint8_t {
  wsjtx,  // --udp: WSJT-X messages
  adif,   // --adif-udp: plain ADIF text
};

// What a listener's owner keeps from one datagram to the next.
struct UdpIntake {
  RecentArrivals recent;
  long stored = 0;        // records stored (with a change or not)
  long changed = 0;       // of them stored with a change
  long same_arrival = 0;  // records that were another message of a QSO taken
  long duplicates = 0;    // records that were the same QSO as a stored contact
  long rejected = 0;      // records not stored
  long ignored = 0;       // datagrams of a type that carries no QSO
  long bad = 0;           // datagrams refused: wrong magic, unknown schema, truncated, ...
  long side_failed = 0;   // side-file writes that failed
  std::string last;       // the last QSO stored as a status row shows it: "WSJT-X: K1ABC FT8 12:03"
};

struct UdpOutcome {
  enum class Kind : std::uint8_t { stored, same_arrival, duplicate, rejected, ignored, bad };
  // For a datagram of several records, the first of stored, duplicate, rejected and
  // same_arrival that one of them was.
  Kind kind = Kind::bad;
  bool changed = false;  // a record was stored with a change
  // One line per record stored, a duplicate or rejected, each ending in a newline:
  //   stored K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X)
  //   stored K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X), with a change: udp.changed.adi
  //   duplicate K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X): udp.duplicates.adi
  //   rejected (WSJT-X): CALL is missing: udp.rejected.adi
  // The sender is the id of a WSJT-X message, "ADIF" for a plain ADIF datagram.
  std::string line;
  // Why a datagram is bad ("truncated at byte 42"), or which side file could not be
  // written and why; "" otherwise.
  std::string why;
  // What the decoder made of a --udp datagram, for the listener's counts by reason
  // (udp_count_ignored); logged_adif for a plain ADIF datagram.
  DatagramStatus status = DatagramStatus::logged_adif;
};

// Takes one datagram as received (its bytes) from a port of form; fill (may be empty)
// completes each contact from the prefix tables before it is compared and stored, as
// import's fill does. Counts it in intake, and sets intake.last for a contact stored.
[[nodiscard]] UdpOutcome udp_intake(UdpIntake& intake, UdpForm form, std::string_view datagram,
                                    const std::function<void(char*)>& fill);

}  // namespace logbook

#endif  // LOGBOOK_STATION_UDP_INTAKE_H_
