#include "tools/logbook/owner/station.h"

namespace logbook {
namespace {

// Datagrams taken in one step at most, so that a flood cannot keep the loop from the
// terminal and the socket.
constexpr int kDatagramsPerStep = 64;

// What poll found on fd in fds; 0 for a descriptor that is not there (or is -1).
short events_of(const std::vector<pollfd>& fds, int fd) {
  for (const pollfd& p : fds) {
    if (fd >= 0 && p.fd == fd) return p.revents;
  }
  return 0;
}

// Opens endpoint into listener, or says why not in problem.
void listen_on(UdpListener& listener, const UdpEndpoint& endpoint, std::string& problem) {
  if (endpoint.off) return;
  std::string message;
  if (udp_listen(listener, endpoint, message) != 0) {
    if (!problem.empty()) problem += "; ";
    problem += message;
  }
}

void take_datagrams(Station& station, UdpListener& listener, UdpForm form,
                    const std::function<void(char*)>& fill, StationEvents& events) {
  std::string datagram;
  for (int n = 0; n < kDatagramsPerStep; ++n) {
    if (udp_receive(listener, datagram) != UdpReceive::datagram) return;
    UdpOutcome outcome = udp_intake(station.intake, form, datagram, fill);
    if (outcome.kind == UdpOutcome::Kind::ignored || outcome.kind == UdpOutcome::Kind::bad) {
      udp_count_ignored(listener, outcome.status);
    }
    if (outcome.kind == UdpOutcome::Kind::stored) events.log_changed = true;
    events.arrivals.push_back(std::move(outcome));
  }
}

// Names the station's descriptors as they are now for the owner's children to close:
// the UDP ports and the rig's connection, which changes as the link connects again.
void close_in_children(Station& station) {
  std::vector<int>& closes = station.owner.child_closes;
  closes.clear();
  for (const UdpListener* listener : {&station.wsjtx, &station.adif}) {
    if (listener->fd >= 0) closes.push_back(listener->fd);
  }
  if (station.rig && station.rig->fd() >= 0) closes.push_back(station.rig->fd());
}

}  // namespace

bool station_start(Station& station, const StationOptions& options, std::string& problem) {
  if (!owner_start(station.owner, problem)) return false;
  listen_on(station.wsjtx, options.udp, station.udp_problem);
  listen_on(station.adif, options.adif_udp, station.udp_problem);
  if (options.rig) station.rig = std::make_unique<RigLink>(*options.rig);
  close_in_children(station);
  return true;
}

void station_poll_fds(const Station& station, std::vector<pollfd>& fds) {
  owner_poll_fds(station.owner, fds);
  if (!station.udp_waiting) {
    for (const UdpListener* listener : {&station.wsjtx, &station.adif}) {
      if (listener->fd >= 0) fds.push_back({listener->fd, POLLIN, 0});
    }
  }
  if (station.rig && station.rig->fd() >= 0) {
    fds.push_back({station.rig->fd(), station.rig->events(), 0});
  }
}

int station_wait_ms(const Station& station, OwnerClock::time_point now) {
  const int wait = owner_wait_ms(station.owner, now);
  return station.rig ? wait_until(wait, station.rig->next_tick(), now) : wait;
}

StationEvents station_step(Station& station, const std::vector<pollfd>& fds,
                           OwnerClock::time_point now, const std::function<void(char*)>& fill) {
  StationEvents events;
  if (events_of(fds, station.wsjtx.fd) != 0 || events_of(fds, station.adif.fd) != 0) {
    station.udp_waiting = true;
  }
  station.owner.hold = station.hold_keys || station.udp_waiting;
  close_in_children(station);
  owner_step(station.owner, fds, now);
  events.log_changed = owner_take_changed(station.owner);
  if (station.udp_waiting && owner_log_free(station.owner)) {
    station.udp_waiting = false;
    if (station.wsjtx.fd >= 0) take_datagrams(station, station.wsjtx, UdpForm::wsjtx, fill, events);
    if (station.adif.fd >= 0) take_datagrams(station, station.adif, UdpForm::adif, fill, events);
    station.owner.hold = station.hold_keys;
    owner_step(station.owner, {}, now);  // the commands held back may start now
  }
  if (station.rig) {
    RigLink& rig = *station.rig;
    const int fd = rig.fd();
    const short revents = events_of(fds, fd);
    if (fd >= 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) rig.on_readable(now);
    if (fd >= 0 && fd == rig.fd() && (revents & POLLOUT) != 0) rig.on_writable(now);
    if (now >= rig.next_tick()) rig.on_tick(now);
  }
  return events;
}

void station_stop(Station& station) {
  owner_stop(station.owner);
  station.wsjtx = UdpListener();
  station.adif = UdpListener();
  station.rig.reset();
}

}  // namespace logbook
