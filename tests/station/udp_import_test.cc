// A QSO logged over UDP, run through the real `logbook import`: the record made from its
// "QSO Logged" message stores the contact that the same QSO written as ADIF by hand
// stores, and its "Logged ADIF" message is then the same QSO to the log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "station/datagram_builder.h"
#include "station/wsjtx_datagram.h"
#include "station/wsjtx_qso.h"
#include "tool/tool.h"

namespace logbook {
namespace {

using testing::build_log;
using testing::ProgramResult;
using testing::run_logbook;
using testing::sorted_records;
using testing::TempDir;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool has_line(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

TEST(UdpImport, QsoLoggedStoresWhatTheSameQsoWrittenByHandStores) {
  test::SentQso sent;
  sent.call = "ea8/dl2abc";
  sent.tx_hz = 7047500;
  sent.mode = "FT4";
  sent.sent = "-12";
  sent.received = "-7";
  sent.power = "5W";
  const WsjtxDatagram d = wsjtx_decode(test::qso_logged(sent).bytes);
  ASSERT_EQ(d.status, DatagramStatus::qso_logged);

  TempDir udp;
  build_log(udp.path());
  write_text(udp.file("qso.adi"), wsjtx_qso_adif(d.qso));
  const ProgramResult stored = run_logbook(udp.path(), {"import", "qso.adi"});
  ASSERT_EQ(stored.exit_status, 0) << stored.err;
  // An ordinary QSO is written as the log keeps it: nothing of it is a change.
  EXPECT_TRUE(has_line(stored.out, "Stored: 1")) << stored.out;

  const char* const logged_adif =
      "\nADIF Export\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n"
      "<call:10>EA8/DL2ABC <gridsquare:4>FN42 <mode:4>MFSK <submode:3>FT4 <rst_sent:3>-12 "
      "<rst_rcvd:2>-7 <qso_date:8>20240315 <time_on:6>120315 <qso_date_off:8>20240315 "
      "<time_off:6>120430 <band:3>40m <freq:8>7.047500 <station_callsign:6>DL1XYZ "
      "<my_gridsquare:4>JO62 <tx_pwr:2>5W <comment:6>tnx fb <name:2>Al <EOR>\n";
  write_text(udp.file("logged.adi"), logged_adif);
  const ProgramResult again = run_logbook(udp.path(), {"import", "logged.adi"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(has_line(again.out, "Stored: 0")) << again.out;
  EXPECT_TRUE(has_line(again.out, "Duplicates: 1")) << again.out;

  TempDir hand;
  build_log(hand.path());
  write_text(hand.file("hand.adi"),
             "<CALL:10>EA8/DL2ABC <QSO_DATE:8>20240315 <TIME_ON:6>120315 <TIME_OFF:4>1204 "
             "<BAND:3>40m <MODE:4>MFSK <SUBMODE:3>FT4 <RST_SENT:3>-12 <RST_RCVD:2>-7 "
             "<TX_PWR:1>5 <COMMENT:6>tnx fb <EOR>\n");
  const ProgramResult by_hand = run_logbook(hand.path(), {"import", "hand.adi"});
  ASSERT_EQ(by_hand.exit_status, 0) << by_hand.err;
  EXPECT_EQ(sorted_records(udp.file("LOGBOOK.dat")), sorted_records(hand.file("LOGBOOK.dat")));
  const ProgramResult found = run_logbook(udp.path(), {"find", "EA8/DL2ABC"});
  EXPECT_EQ(found.out, run_logbook(hand.path(), {"find", "EA8/DL2ABC"}).out);
}

}  // namespace
}  // namespace logbook
