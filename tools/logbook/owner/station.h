// The station around a held log: the owner's socket (owner.h), the UDP ports on which
// WSJT-X and its kin send the QSOs they log, and the rig through rigctld, all served by
// one poll loop that the logging screen and `logbook serve` each run with their own
// descriptors beside these (the terminal; the stop signals).
//
// Invariants
//  (1) Nothing here waits: a datagram is read only when poll said so, the rig only
//      through its non-blocking link.
//  (2) A datagram is stored only while no other command runs on the log; while one runs
//      its port is not polled, datagrams wait in the socket's buffer, and no new command
//      starts until they are stored (owner hold).
//  (3) A UDP port that cannot be had is said in udp_problem and left closed; the other
//      sources run on.
// Requires: the log is open in the current folder while a Station is started and used.
// Single-threaded.
#ifndef LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_H_
#define LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_H_

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "station/rig_client.h"
#include "station/udp_intake.h"
#include "station/udp_listener.h"
#include "tools/logbook/owner/owner.h"
#include "tools/logbook/owner/station_options.h"

namespace logbook {

struct Station {
  Owner owner;
  UdpListener wsjtx;  // fd -1 when off or not had
  UdpListener adif;
  std::string udp_problem;  // why a port is not listened on, for a person; "" when all are
  UdpIntake intake;
  std::unique_ptr<RigLink> rig;
  bool hold_keys = false;  // the loop holds a key that changes the log
  bool udp_waiting = false;
};

// Starts the station of options on the log open here: the owner's
// socket (false, with a message, when it cannot be had), the UDP ports (a port that
// cannot be had is said in udp_problem) and the rig's link.
[[nodiscard]] bool station_start(Station& station, const StationOptions& options,
                                 std::string& problem);

// Appends the station's descriptors to poll; how long the loop may wait at most (-1:
// without end).
void station_poll_fds(const Station& station, std::vector<pollfd>& fds);
[[nodiscard]] int station_wait_ms(const Station& station, OwnerClock::time_point now);

// What a step brought that the loop shows.
struct StationEvents {
  bool log_changed = false;          // another command, or a datagram, changed the log
  std::vector<UdpOutcome> arrivals;  // datagrams taken, in order
};

// Takes what poll found on the station's descriptors in fds; fill completes each contact
// a datagram brings from the prefix tables (may be empty).
[[nodiscard]] StationEvents station_step(Station& station, const std::vector<pollfd>& fds,
                                         OwnerClock::time_point now,
                                         const std::function<void(char*)>& fill);

// Ends the owner (owner_stop) and closes the ports and the rig's link.
void station_stop(Station& station);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_OWNER_STATION_H_
