#include "station/udp_intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "log/adif_reader.h"
#include "log/contact_view.h"
#include "log/log_import.h"
#include "log/qso_clash.h"
#include "log/shown_text.h"
#include "log/side_files.h"
#include "station/wsjtx_qso.h"

namespace logbook {
namespace {

using Kind = UdpOutcome::Kind;

// What the headers of the side files name as where their records came from.
constexpr const char* kFromUdp = "UDP datagrams";

const char* side_path(SideKind kind) {
  switch (kind) {
    case SideKind::changed:
      return kUdpChanged;
    case SideKind::duplicates:
      return kUdpDuplicates;
    default:
      return kUdpRejected;
  }
}

// Writes all of bytes to fd. False, with errno, when a write fails.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Sends the current folder's entries to the disk, so that a side file just made keeps
// its name after a power loss.
bool sync_folder() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// Appends entry to the side file of kind, its header first when the file is new or
// empty, and sends it to the disk. False, with errno, when any of it failed.
bool append_synced(SideKind kind, const std::string& entry) {
  // O_NONBLOCK: a FIFO under the name refuses at once instead of waiting for a reader.
  const int fd = ::open(side_path(kind),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st {};
  bool done = ::fstat(fd, &st) == 0;
  if (done && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    done = false;
  }
  const bool fresh = done && st.st_size == 0;
  if (done && !write_all(fd, (fresh ? side_file_header(kind, kFromUdp) : "") + entry)) {
    // A record cut short would run into the next one: the file goes back to its end.
    const int error = errno;
    static_cast<void>(::ftruncate(fd, st.st_size));
    errno = error;
    done = false;
  }
  if (done) done = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return done && (!fresh || sync_folder());
}

// The ADIF text a datagram carries and who sent it; without one, whether it is ignored
// or bad, and why.
struct Carried {
  bool text_carried = false;
  std::string text;
  std::string sender;
  ArrivalWay way = ArrivalWay::adif_datagram;
  Kind kind = Kind::bad;  // without a text: ignored or bad
  std::string why;
  DatagramStatus status = DatagramStatus::logged_adif;
};

// At most this much of a sender's id goes into a line.
constexpr std::size_t kSenderShown = 32;

// text with each control byte as a space, so that no line the owner prints carries a
// terminal's control sequence from a datagram.
std::string without_controls(std::string text) {
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  }
  return text;
}

Carried carried(UdpForm form, std::string_view datagram) {
  Carried c;
  if (form == UdpForm::adif) {
    c.text_carried = true;
    c.text = datagram;
    c.sender = "ADIF";
    return c;
  }
  WsjtxDatagram d = wsjtx_decode(datagram);
  c.status = d.status;
  c.sender = d.id.empty() ? "WSJT-X" : shown_text(without_controls(d.id.substr(0, kSenderShown)));
  switch (d.status) {
    case DatagramStatus::qso_logged:
      c.text_carried = true;
      c.text = wsjtx_qso_adif(d.qso);
      c.way = ArrivalWay::qso_logged;
      break;
    case DatagramStatus::logged_adif:
      c.text_carried = true;
      c.text = std::move(d.adif);
      c.way = ArrivalWay::logged_adif;
      break;
    case DatagramStatus::other_type:
      c.kind = Kind::ignored;
      break;
    default:
      c.why = std::string(datagram_status_name(d.status)) + " at byte " + std::to_string(d.at);
      break;
  }
  return c;
}

// How the kinds of a datagram's records rank for its outcome: the first of these that
// one of them was.
int rank(Kind kind) {
  switch (kind) {
    case Kind::stored:
      return 0;
    case Kind::duplicate:
      return 1;
    case Kind::rejected:
      return 2;
    default:
      return 3;
  }
}

// The side file's line and the failure of its write, if any, for outcome.
void set_aside(UdpIntake& intake, UdpOutcome& outcome, const AdifRecord& record,
               const RecordFate& fate) {
  if (append_synced(fate.side, side_entry(record, fate.why))) return;
  ++intake.side_failed;
  if (!outcome.why.empty()) outcome.why += "; ";
  outcome.why += std::string(side_path(fate.side)) + ": " + std::strerror(errno);
}

// What became of one record, as its line says it, and its kind.
struct Said {
  Kind kind;
  std::string line;
};

// Takes one record of a datagram: the other message of a QSO taken, or stored by
// import's rules; counts it and sets it aside as that says.
Said take_record(UdpIntake& intake, UdpOutcome& outcome, const AdifRecord& record,
                 const Carried& from, const std::function<void(char*)>& fill) {
  const std::optional<QsoFacts> facts = arrival_facts(record);
  if (facts && arrival_seen(intake.recent, *facts, from.way)) {
    ++intake.same_arrival;
    return {Kind::same_arrival, ""};
  }
  ImportReport report;
  const RecordFate fate = import_record(record, fill, report);
  const std::string by = " (" + from.sender + ")";
  const std::string side = fate.why.empty() ? "" : std::string(": ") + side_path(fate.side);
  if (!fate.why.empty()) set_aside(intake, outcome, record, fate);
  switch (fate.end) {
    case RecordEnd::stored: {
      ++intake.stored;
      const ContactView v = contact_view(fate.contact.data());
      intake.last =
          without_controls(from.sender + ": " + v.call + " " + v.mode + " " + v.time.substr(0, 5));
      if (!fate.why.empty()) {
        ++intake.changed;
        outcome.changed = true;
      }
      return {Kind::stored, "stored " + qso_named(fate.contact.data()) + by +
                                (fate.why.empty() ? "" : ", with a change") + side};
    }
    case RecordEnd::duplicate:
      ++intake.duplicates;
      return {Kind::duplicate, "duplicate " + qso_named(fate.contact.data()) + by + side};
    case RecordEnd::rejected:
      break;
  }
  ++intake.rejected;
  // The line of why is "Rejected: " and the reason.
  const std::string& why = fate.why.front();
  return {Kind::rejected, "rejected" + by + ": " + why.substr(why.find(' ') + 1) + side};
}

}  // namespace

UdpOutcome udp_intake(UdpIntake& intake, UdpForm form, std::string_view datagram,
                      const std::function<void(char*)>& fill) {
  UdpOutcome outcome;
  const Carried from = carried(form, datagram);
  outcome.status = from.status;
  if (!from.text_carried) {
    outcome.kind = from.kind;
    outcome.why = from.why;
    ++(from.kind == Kind::ignored ? intake.ignored : intake.bad);
    return outcome;
  }
  AdifScan scan = adif_open(from.text);
  AdifRecord record;
  bool any = false;
  while (adif_next(scan, record)) {
    const Said said = take_record(intake, outcome, record, from, fill);
    if (!said.line.empty()) outcome.line += without_controls(said.line) + "\n";
    if (!any || rank(said.kind) < rank(outcome.kind)) outcome.kind = said.kind;
    any = true;
  }
  if (!any) {
    ++intake.bad;
    outcome.kind = Kind::bad;
    outcome.why = "no ADIF record";
  }
  return outcome;
}

}  // namespace logbook
