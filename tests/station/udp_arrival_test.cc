// The two messages a sender logs one QSO with are one arrival by the log's rule of the
// same QSO; another QSO is not.
#include "station/udp_arrival.h"

#include <gtest/gtest.h>

#include <string>

#include "station/datagram_builder.h"
#include "station/wsjtx_qso.h"

namespace logbook {
namespace {

// The "Logged ADIF" text a sender writes for the FT4 QSO of ft4_qso().
constexpr const char* kLoggedAdif =
    "\nADIF Export\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n"
    "<call:5>K1ABC <gridsquare:4>FN42 <mode:4>MFSK <submode:3>FT4 <rst_sent:3>-12 "
    "<rst_rcvd:3>+05 <qso_date:8>20240315 <time_on:6>120315 <qso_date_off:8>20240315 "
    "<time_off:6>120430 <band:3>20m <freq:9>14.080000 <station_callsign:6>DL1XYZ "
    "<my_gridsquare:4>JO62 <tx_pwr:2>50 <comment:6>tnx fb <name:2>Al <EOR>";

// Only mode and frequency are set. The rest are the defaults of SentQso, which have to agree with
// kLoggedAdif for the two to be one QSO.
test::SentQso ft4_qso() {
  test::SentQso q;
  q.mode = "FT4";
  q.tx_hz = 14080000;
  return q;
}

// The message is decoded and written as ADIF before its facts are taken, so both kinds of message
// reach arrival_facts() as text. A failed decode is reported here, but the facts are still asked
// for.
std::optional<QsoFacts> facts_of(const test::SentQso& q) {
  const WsjtxDatagram d = wsjtx_decode(test::qso_logged(q).bytes);
  EXPECT_EQ(d.status, DatagramStatus::qso_logged);
  return arrival_facts(wsjtx_qso_adif(d.qso));
}

TEST(UdpArrival, QsoLoggedAndLoggedAdifOfOneQsoAreOneArrival) {
  const std::optional<QsoFacts> logged = facts_of(ft4_qso());
  const std::optional<QsoFacts> adif = arrival_facts(kLoggedAdif);
  ASSERT_TRUE(logged && adif);
  EXPECT_TRUE(same_qso(*logged, *adif));
  RecentArrivals recent;
  EXPECT_FALSE(arrival_seen(recent, *logged, ArrivalWay::qso_logged));
  EXPECT_TRUE(arrival_seen(recent, *adif, ArrivalWay::logged_adif));
  // Its plain ADIF datagram as well, from a sender that sends that too.
  EXPECT_TRUE(arrival_seen(recent, *adif, ArrivalWay::adif_datagram));
  // In the other order as well.
  RecentArrivals reversed;
  // Starts from an empty list, since the first one already holds this QSO from every way.
  EXPECT_FALSE(arrival_seen(reversed, *adif, ArrivalWay::logged_adif));
  EXPECT_TRUE(arrival_seen(reversed, *logged, ArrivalWay::qso_logged));
}

// What tells a repeat from a second message is the way it came. The second qso_logged finds that
// way already used and opens a new arrival, which the next logged_adif joins. One more logged_adif
// finds its way used in that arrival too, and is new again.
TEST(UdpArrival, TheSameQsoLoggedAgainIsANewArrival) {
  const std::optional<QsoFacts> logged = facts_of(ft4_qso());
  const std::optional<QsoFacts> adif = arrival_facts(kLoggedAdif);
  ASSERT_TRUE(logged && adif);
  RecentArrivals recent;
  ASSERT_FALSE(arrival_seen(recent, *logged, ArrivalWay::qso_logged));
  ASSERT_TRUE(arrival_seen(recent, *adif, ArrivalWay::logged_adif));
  EXPECT_FALSE(arrival_seen(recent, *logged, ArrivalWay::qso_logged));
  EXPECT_TRUE(arrival_seen(recent, *adif, ArrivalWay::logged_adif));
  EXPECT_FALSE(arrival_seen(recent, *adif, ArrivalWay::logged_adif));
}

// Each variant changes one thing: the call, the band (7047500 Hz is 40 m), the mode, or the start,
// 30 seconds later.
TEST(UdpArrival, AnotherCallBandModeOrStartIsAnotherQso) {
  RecentArrivals recent;
  ASSERT_FALSE(arrival_seen(recent, *facts_of(ft4_qso()), ArrivalWay::qso_logged));
  test::SentQso call = ft4_qso();
  call.call = "K1ABD";
  test::SentQso band = ft4_qso();
  band.tx_hz = 7047500;
  test::SentQso mode = ft4_qso();
  mode.mode = "FT8";
  test::SentQso later = ft4_qso();
  later.on_ms = test::clock_ms(12, 3, 45);
  for (const test::SentQso* q : {&call, &band, &mode, &later}) {
    const std::optional<QsoFacts> f = facts_of(*q);
    ASSERT_TRUE(f);
    // Sent by the other way on purpose: a second qso_logged would count as new even for the same
    // QSO and prove nothing. Each variant stays in the list, so it must differ from the later ones
    // as well.
    EXPECT_FALSE(arrival_seen(recent, *f, ArrivalWay::logged_adif))
        << q->call << " " << q->tx_hz << " " << q->mode;
  }
}

TEST(UdpArrival, TextImportWouldRefuseGivesNoFacts) {
  EXPECT_FALSE(arrival_facts(""));
  EXPECT_FALSE(arrival_facts("<call:5>K1ABC <eor>"));
  EXPECT_FALSE(arrival_facts("header only <eoh>"));
  // A call, a date and a start are enough, without a header, band or mode, and the time may lack
  // its seconds.
  EXPECT_TRUE(arrival_facts("<call:5>K1ABC <qso_date:8>20240315 <time_on:4>1203 <eor>"));
}

}  // namespace
}  // namespace logbook
