// QSOs over UDP, end to end: datagrams built from the documented layout and sent over
// loopback to the real `logbook serve` and to the screen on a pseudo-terminal. What they
// store equals what `logbook import` stores from the same QSOs as ADIF; the second
// message of a QSO makes no second contact; datagrams that are no QSO are counted and
// set aside; a port that is taken is said; an owner killed while datagrams arrive has
// kept every QSO it said it stored.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/datagram_builder.h"
#include "tool/station.h"

namespace logbook::testing {
namespace {

using test::Datagram;
using test::SentQso;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(std::string text, const std::string& lower_case) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t n = 0;
  for (std::size_t at = text.find(lower_case); at != std::string::npos;
       at = text.find(lower_case, at + 1)) {
    ++n;
  }
  return n;
}

// How a "QSO Logged" message of a QSO is sent.
struct Sending {
  std::uint32_t schema = 2;
  bool null_grid = false;        // the DX grid as a null string
  bool propagation_mode = true;  // false: an older sender, whose message ends before it
  std::string after;             // bytes of fields newer than this listener knows
};

Datagram logged(const SentQso& q, const Sending& how) {
  Datagram d = test::header(5, how.schema);
  d.date_time(test::kJulian20240315, q.off_ms).utf8(q.call);
  if (how.null_grid) {
    d.null_string();
  } else {
    d.utf8(q.grid);
  }
  d.u64(q.tx_hz).utf8(q.mode).utf8(q.sent).utf8(q.received).utf8(q.power).utf8(q.comments);
  d.utf8(q.name).date_time(test::kJulian20240315, q.on_ms);
  d.utf8(q.operator_call).utf8(q.my_call).utf8(q.my_grid);
  d.utf8(q.exchange_sent).utf8(q.exchange_received);
  if (how.propagation_mode) d.utf8(q.propagation_mode);
  d.bytes += how.after;
  return d;
}

std::string field(const std::string& name, const std::string& value) {
  return value.empty() ? "" : "<" + name + ":" + std::to_string(value.size()) + ">" + value + " ";
}

std::string hhmmss(std::uint32_t ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u%02u%02u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  return text;
}

// The QSO as the sender writes it in ADIF (the record of its "Logged ADIF" message), with
// the ADIF mode and submode and the band the sender names.
std::string adif_record(const SentQso& q, const std::string& mode, const std::string& submode,
                        const std::string& band, const std::string& freq, bool with_grid) {
  return field("call", q.call) + field("gridsquare", with_grid ? q.grid : "") +
         field("mode", mode) + field("submode", submode) + field("rst_sent", q.sent) +
         field("rst_rcvd", q.received) + field("qso_date", "20240315") +
         field("time_on", hhmmss(q.on_ms)) + field("qso_date_off", "20240315") +
         field("time_off", hhmmss(q.off_ms)) + field("band", band) + field("freq", freq) +
         field("station_callsign", q.my_call) + field("my_gridsquare", q.my_grid) +
         field("tx_pwr", q.power) + field("comment", q.comments) + field("name", q.name) +
         field("operator", q.operator_call) + "<eor>\n";
}

const std::string kAdifHeader = "<adif_ver:5>3.1.4 <programid:6>WSJT-X <EOH>\n";

TEST(UdpIntoServe, QsosStoredEqualTheirImportAndNoDatagramStopsTheOwner) {
  const TempDir served;
  const TempDir imported;
  // With the prefix tables, so that both fill PF1 and the zone of what they store.
  const std::string country_file =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/cty_small.dat")
          .string();
  for (const TempDir* dir : {&served, &imported}) {
    build_log(dir->path());
    ASSERT_EQ(run_logbook(dir->path(), {"prefixes", "load", country_file}).exit_status, 0);
  }
  const int port = free_udp_port();
  RunningProgram serve(serve_in(served.path(), {"--udp", udp_address(port)}));
  ASSERT_TRUE(serve.wait_for_out("WSJT-X messages on UDP " + udp_address(port) + "\n"))
      << serve.out() << serve.err();

  SentQso k1abc;
  SentQso w2xyz;
  w2xyz.call = "W2XYZ";
  w2xyz.mode = "FT4";
  w2xyz.tx_hz = 7047500;
  w2xyz.on_ms = test::clock_ms(13, 10, 0);
  w2xyz.off_ms = test::clock_ms(13, 11, 0);
  SentQso ja1aaa;
  ja1aaa.call = "JA1AAA";
  ja1aaa.tx_hz = 21074000;
  SentQso vk2bb;
  vk2bb.call = "VK2BB";
  vk2bb.tx_hz = 50313000;
  vk2bb.comments = "";
  const struct {
    SentQso qso;
    Sending how;
    std::string adif;  // the same QSO as the sender writes it in ADIF
  } sent[] = {
      {k1abc, {}, adif_record(k1abc, "FT8", "", "20m", "14.074000", true)},
      {w2xyz, {3, true, true, ""}, adif_record(w2xyz, "MFSK", "FT4", "40m", "7.047500", false)},
      {ja1aaa,
       {3, false, true, Datagram().utf8("a field of a later sender").u32(7).bytes},
       adif_record(ja1aaa, "FT8", "", "15m", "21.074000", true)},
      {vk2bb, {2, false, false, ""}, adif_record(vk2bb, "FT8", "", "6m", "50.313000", true)},
  };

  // WSJT-X sends a QSO twice, as "QSO Logged" and as "Logged ADIF": one contact.
  ASSERT_TRUE(send_datagram(port, logged(k1abc, {}).bytes));
  EXPECT_EQ(serve.line_starting("stored K1ABC"),
            "stored K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X)");
  ASSERT_TRUE(send_datagram(port, test::header(12).utf8(kAdifHeader + sent[0].adif).bytes));

  // Datagrams that carry no QSO, between QSOs that do: each is set aside, the next QSO
  // is stored.
  const std::string whole = logged(ja1aaa, {}).bytes;
  const std::size_t call_at = test::header(5).bytes.size() + 13;  // after the date-time off
  const std::vector<std::string> set_aside = {
      "not a datagram at all",
      test::header(5, 9).bytes + whole.substr(test::header(5).bytes.size()),  // schema 9
      whole.substr(0, call_at + 4 + 2),                                       // a call cut short
      whole.substr(0, call_at + 4 + 6 + 4 + 4 + 3),            // inside the frequency
      test::header(0).u32(3).utf8("2.7.0").utf8("abc").bytes,  // a heartbeat
  };
  for (const std::string& datagram : set_aside) {
    ASSERT_TRUE(send_datagram(port, datagram));
  }
  for (std::size_t i = 1; i < std::size(sent); ++i) {
    ASSERT_TRUE(send_datagram(port, logged(sent[i].qso, sent[i].how).bytes));
    EXPECT_NE(serve.line_starting("stored " + sent[i].qso.call + " "), "") << serve.out();
  }

  // The same QSO logged again later by the same message is a duplicate, kept aside.
  ASSERT_TRUE(send_datagram(port, logged(k1abc, {}).bytes));
  EXPECT_EQ(serve.line_starting("duplicate K1ABC"),
            "duplicate K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X): udp.duplicates.adi");
  const std::string duplicates = read_text(served.path() + "/udp.duplicates.adi");
  EXPECT_EQ(count_of(duplicates, "<eor>"), 1u) << duplicates;
  EXPECT_EQ(count_of(duplicates, "<call:5>k1abc"), 1u) << duplicates;

  // One that import would refuse is refused and kept aside.
  SentQso without_call;
  without_call.call = "";
  ASSERT_TRUE(send_datagram(port, logged(without_call, {}).bytes));
  const std::string rejected = serve.line_starting("rejected (WSJT-X): ");
  EXPECT_NE(rejected.find(": udp.rejected.adi"), std::string::npos) << serve.out();
  EXPECT_EQ(count_of(read_text(served.path() + "/udp.rejected.adi"), "<eor>"), 1u);

  serve.signal(SIGTERM);
  ASSERT_EQ(serve.wait_exit(), 0) << serve.out() << serve.err();
  EXPECT_EQ(count_of(serve.out(), "stored k1abc"), 1u) << serve.out();
  EXPECT_NE(serve.out().find("QSOs over UDP stored: 4, duplicates: 1, rejected: 1, "
                             "datagrams refused: 4\n"),
            std::string::npos)
      << serve.out();

  std::string file = kAdifHeader;
  for (const auto& s : sent) file += s.adif;
  write_file(imported.path() + "/wsjtx.adi", std::vector<std::uint8_t>(file.begin(), file.end()));
  const ProgramResult import = run_logbook(imported.path(), {"import", "wsjtx.adi"});
  ASSERT_EQ(import.exit_status, 0) << import.out << import.err;
  const std::vector<std::string> csv = {"list", "--format", "csv"};
  const std::string list = run_logbook(served.path(), csv).out;
  EXPECT_EQ(list, run_logbook(imported.path(), csv).out);
  EXPECT_NE(list.find("2024-03-15,12:03:15,K1ABC,20m,FT8,-12,+05,50,12:04,K,05,,tnx fb\n"),
            std::string::npos)
      << list;
  EXPECT_EQ(sorted_records(served.path() + "/LOGBOOK.dat"),
            sorted_records(imported.path() + "/LOGBOOK.dat"));
}

// Receives on a socket joined to group:port whether a datagram sent to the group comes
// back over this machine's own interfaces; why not, or "".
std::string multicast_missing(const std::string& group, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in bound = ipv4(group, port);
  std::string why;
  ip_mreq join{};
  join.imr_multiaddr = bound.sin_addr;
  join.imr_interface.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
    why = std::string("this machine cannot join a multicast group: ") + std::strerror(errno);
  } else if (!send_datagram(port, "probe", group)) {
    why = std::string("this machine has no route to a multicast group: ") + std::strerror(errno);
  } else {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) why = "a datagram sent to a multicast group does not come back";
  }
  close(fd);
  return why;
}

// Sends bytes to group:port out of the loopback interface, as a sender on this machine
// configured so does.
bool send_on_loopback(int port, const std::string& bytes, const std::string& group) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  in_addr loopback{htonl(INADDR_LOOPBACK)};
  const sockaddr_in to = ipv4(group, port);
  const bool sent =
      fd >= 0 && setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback) == 0 &&
      sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  return sent;
}

TEST(UdpIntoServe, AMulticastGroupIsJoinedAndEachDatagramTakenOnce) {
  const std::string group = "239.255.0.1";
  const int port = free_udp_port();
  const std::string missing = multicast_missing(group, port);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const TempDir dir;
  build_log(dir.path());
  const std::string address = group + ":" + std::to_string(port);
  RunningProgram serve(serve_in(dir.path(), {"--udp", address}));
  ASSERT_TRUE(serve.wait_for_out("WSJT-X messages on UDP " + address + "\n"))
      << serve.out() << serve.err();
  // Out of the default interface, then out of loopback.
  ASSERT_TRUE(send_datagram(port, logged(SentQso{}, {}).bytes, group));
  EXPECT_NE(serve.line_starting("stored K1ABC"), "") << serve.out() << serve.err();
  SentQso other;
  other.call = "W1AW";
  if (send_on_loopback(port, logged(other, {}).bytes, group)) {
    EXPECT_NE(serve.line_starting("stored W1AW"), "") << serve.out() << serve.err();
  }
  serve.signal(SIGTERM);
  EXPECT_EQ(serve.wait_exit(), 0);
  EXPECT_NE(serve.out().find(", duplicates: 0,"), std::string::npos)
      << "a datagram heard on both interfaces is one: " << serve.out();
}

TEST(UdpIntoServe, APortTakenEndsServeUnlessUdpIsOffAndPlainAdifHasItsOwnPort) {
  const TempDir dir;
  build_log(dir.path());
  const HeldUdpPort taken;
  const std::string address = udp_address(taken.port());
  const std::string in_use = "logbook: UDP " + address + ": cannot bind: Address already in use";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"serve", "--udp", address}, in_use + "; `--udp off` serves without it\n"},
      {{"serve", "--udp", "off", "--adif-udp", address},
       in_use + "; `--adif-udp off` serves without it\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult refused = run_logbook(dir.path(), c.args);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, c.err);
    EXPECT_EQ(refused.out, "");
  }
  const ProgramResult check = run_logbook(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 0) << "the log closed again: " << check.out << check.err;

  const int adif_port = free_udp_port();
  RunningProgram serve(
      serve_in(dir.path(), {"--udp", "off", "--adif-udp", udp_address(adif_port)}));
  ASSERT_TRUE(serve.wait_for_out("ADIF datagrams on UDP " + udp_address(adif_port) + "\n"))
      << serve.out() << serve.err();
  EXPECT_EQ(serve.out().find("WSJT-X messages"), std::string::npos) << serve.out();
  ASSERT_TRUE(
      send_datagram(adif_port,
                    "<adif_ver:5>3.1.4<eoh>\n<call:5>G4XYZ<qso_date:8>20240316<time_on:4>0930"
                    "<band:3>40m<mode:2>CW<rst_sent:3>599<eor>\n"));
  EXPECT_EQ(serve.line_starting("stored G4XYZ"), "stored G4XYZ 2024-03-16 09:30:00 40m CW (ADIF)");
  serve.signal(SIGTERM);
  EXPECT_EQ(serve.wait_exit(), 0) << serve.err();
  const ProgramResult find = run_logbook(dir.path(), {"find", "G4XYZ", "--format", "csv"});
  EXPECT_NE(find.out.find("2024-03-16,09:30:00,G4XYZ,40m,CW,599"), std::string::npos) << find.out;
}

// Calls of the form K1AAA, K1AAB, ... for the n-th contact of a kind.
std::string nth_call(const std::string& prefix, int n) {
  std::string call = prefix;
  for (int d : {n / 676 % 26, n / 26 % 26, n % 26}) call += static_cast<char>('A' + d);
  return call;
}

TEST(UdpIntoServe, AnOwnerKilledWhileQsosArriveHasKeptEveryQsoItSaidItStored) {
  const TempDir dir;
  build_log(dir.path());
  const int port = free_udp_port();
  RunningProgram serve(serve_in(dir.path(), {"--udp", udp_address(port)}));
  ASSERT_TRUE(serve.wait_for_out("WSJT-X messages on UDP")) << serve.out() << serve.err();

  std::atomic<bool> stop = false;
  std::thread sender([&] {
    for (int n = 0; !stop; ++n) {
      SentQso q;
      q.call = nth_call("K1", n);
      static_cast<void>(send_datagram(port, logged(q, {}).bytes));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::string> added;  // the adds that exited 0, read once the adder ended
  std::atomic<int> adds = 0;
  std::thread adder([&] {
    for (int n = 0; !stop; ++n) {
      const std::string call = nth_call("G4", n);
      if (run_logbook(dir.path(), {"add", call, "--band", "20m", "--mode", "CW"}).exit_status ==
          0) {
        added.push_back(call);
        ++adds;
      }
    }
  });
  // Killed once both have been at it for a while, whatever either is doing then.
  EXPECT_TRUE(serve.wait_for_out("stored K1", 40)) << serve.out() << serve.err();
  for (int waited = 0; adds < 5 && waited < 200; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(adds, 5);
  serve.signal(SIGKILL);
  serve.wait_exit();
  stop = true;
  sender.join();
  adder.join();

  std::vector<std::string> stored;
  for (const std::string& line : lines_of(serve.out())) {
    if (line.rfind("stored ", 0) == 0) stored.push_back(line.substr(7, line.find(' ', 7) - 7));
  }
  ASSERT_GE(stored.size(), 40u);
  const ProgramResult repair = run_logbook(dir.path(), {"repair"});
  ASSERT_EQ(repair.exit_status, 0) << repair.out << repair.err;
  const std::string list = run_logbook(dir.path(), {"list", "--format", "csv"}).out;
  for (const std::vector<std::string>* calls : {&stored, &added}) {
    for (const std::string& call : *calls) {
      EXPECT_NE(list.find("," + call + ","), std::string::npos) << call << " is lost";
    }
  }
}

}  // namespace
}  // namespace logbook::testing
