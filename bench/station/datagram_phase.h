// The datagram phase of logbook-station-bench: "QSO Logged" datagrams (type 5) sent to a
// running `logbook serve --udp 127.0.0.1:PORT`, one at a time, each for a call the log
// does not hold yet, timed from the send to the line serve prints for the contact it
// stored, and on to the exit of the first `logbook find CALL` that shows the contact.
// The frame the logging screen draws for such a contact is timed by the screen's own
// benchmark from the store on; serve draws none.
#ifndef LOGBOOK_BENCH_STATION_DATAGRAM_PHASE_H_
#define LOGBOOK_BENCH_STATION_DATAGRAM_PHASE_H_

#include <string>
#include <vector>

#include "runs.h"

namespace logbook::bench {

struct DatagramTimes {
  std::vector<Timed> stored;  // send to serve's line naming the call
  std::vector<Timed> found;   // send to the end of the find that showed it
  std::string problem;        // why the phase stopped, or empty
};

// A UDP port of 127.0.0.1 that no one had bound a moment ago, as text.
[[nodiscard]] std::string free_udp_port();

// Sends count datagrams to port on 127.0.0.1, where the serve that program runs in the
// current folder listens (kServeOutput its output).
[[nodiscard]] DatagramTimes datagram_phase(const std::string& program, const std::string& port,
                                           int count);

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_STATION_DATAGRAM_PHASE_H_
