// Datagrams taken into a real log opened in this process, as the owner takes them: the
// two messages of one QSO make one contact, a QSO logged again is a duplicate, refused
// and changed records go to their side files in the log's folder, what is stored equals
// what `logbook import` stores from the same QSO, and datagrams that carry no QSO are
// counted and store nothing.
#include "station/udp_intake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/adif_reader.h"
#include "log/qso_clash.h"
#include "station/datagram_builder.h"
#include "station/wsjtx_datagram.h"
#include "tool/tool.h"

namespace logbook {
namespace {

using Kind = UdpOutcome::Kind;
using testing::TempDir;

// The "Logged ADIF" text a sender writes for the QSO of test::SentQso().
constexpr const char* kLoggedAdif =
    "\nADIF Export\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n"
    "<call:5>K1ABC <gridsquare:4>FN42 <mode:3>FT8 <rst_sent:3>-12 <rst_rcvd:3>+05 "
    "<qso_date:8>20240315 <time_on:6>120315 <qso_date_off:8>20240315 <time_off:6>120430 "
    "<band:3>20m <freq:9>14.074000 <station_callsign:6>DL1XYZ <my_gridsquare:4>JO62 "
    "<tx_pwr:2>50 <comment:6>tnx fb <name:2>Al <EOR>\n";

std::string logged_adif(const std::string& text) {
  return test::header(kWsjtxLoggedAdif).utf8(text).bytes;
}

std::string qso_bytes(const test::SentQso& q) {
  return test::qso_logged(q).bytes;
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// What follows the header of an ADIF side file: the lines of why and the records.
std::string after_header(const std::string& text) {
  const std::size_t eoh = text.find("<EOH>\n");
  return eoh == std::string::npos ? text : text.substr(eoh + 6);
}

class UdpIntakeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::build_log(log_.path());
    for (const auto& entry : std::filesystem::directory_iterator(log_.path())) {
      std::filesystem::copy_file(entry.path(), copy_.file(entry.path().filename().string()));
    }
    in_ = std::make_unique<testing::ChangeDir>(log_.path());
    const FileNo files[] = {testing::kLogbook, -1};
    ASSERT_EQ(open_database("", files), 0);
    open_ = true;
  }
  void TearDown() override { close(); }

  void close() {
    if (open_) close_database();
    open_ = false;
  }

  UdpOutcome take(const std::string& datagram, UdpForm form = UdpForm::wsjtx) {
    return udp_intake(intake_, form, datagram, {});
  }

  // The contacts of the log, as messages name them, in key order.
  std::vector<std::string> contacts() {
    std::vector<std::string> all;
    std::vector<char> r(static_cast<std::size_t>(record_size(testing::kLogbook)));
    for (int rc = record_first(testing::kLogbook, 1, r.data()); rc == 0;
         rc = record_next(testing::kLogbook, 1, r.data())) {
      all.push_back(qso_named(r.data()));
    }
    return all;
  }

  bool side_file(const char* name) const { return testing::file_exists(log_.file(name)); }

  TempDir log_;
  TempDir copy_;  // the log as it was before anything arrived
  std::unique_ptr<testing::ChangeDir> in_;
  bool open_ = false;
  UdpIntake intake_;
};

TEST_F(UdpIntakeLog, BothMessagesOfOneQsoStoreOneContactInEitherOrder) {
  const UdpOutcome first = take(qso_bytes(test::SentQso()));
  EXPECT_EQ(first.kind, Kind::stored);
  EXPECT_FALSE(first.changed);
  EXPECT_EQ(first.line, "stored K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X)\n");
  EXPECT_EQ(intake_.last, "WSJT-X: K1ABC FT8 12:03");
  const UdpOutcome second = take(logged_adif(kLoggedAdif));
  EXPECT_EQ(second.kind, Kind::same_arrival);
  EXPECT_EQ(second.line, "");

  // The other order, for a QSO on 40m FT4.
  test::SentQso ft4;
  ft4.tx_hz = 7047500;
  ft4.mode = "FT4";
  std::string adif = kLoggedAdif;
  adif.replace(adif.find("<mode:3>FT8"), 11, "<mode:4>MFSK <submode:3>FT4");
  adif.replace(adif.find("<band:3>20m"), 11, "<band:3>40m");
  EXPECT_EQ(take(logged_adif(adif)).kind, Kind::stored);
  EXPECT_EQ(take(qso_bytes(ft4)).kind, Kind::same_arrival);

  EXPECT_EQ(contacts(), (std::vector<std::string>{"K1ABC 2024-03-15 12:03:15 20m FT8",
                                                  "K1ABC 2024-03-15 12:03:16 40m FT4"}));
  EXPECT_EQ(intake_.stored, 2);
  EXPECT_EQ(intake_.same_arrival, 2);
  // The FT4 QSO's Logged ADIF: its TIME_OFF came with seconds, its start moved on.
  EXPECT_EQ(intake_.changed, 1);
  EXPECT_EQ(intake_.duplicates + intake_.rejected + intake_.bad + intake_.side_failed, 0);
  EXPECT_FALSE(side_file(kUdpDuplicates));
  EXPECT_FALSE(side_file(kUdpRejected));
}

TEST_F(UdpIntakeLog, AQsoLoggedAgainIsADuplicateAppendedToItsSideFile) {
  ASSERT_EQ(take(qso_bytes(test::SentQso())).kind, Kind::stored);
  ASSERT_EQ(take(logged_adif(kLoggedAdif)).kind, Kind::same_arrival);
  const UdpOutcome again = take(qso_bytes(test::SentQso()));
  EXPECT_EQ(again.kind, Kind::duplicate);
  EXPECT_EQ(again.line,
            "duplicate K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X): udp.duplicates.adi\n");
  EXPECT_EQ(take(logged_adif(kLoggedAdif)).kind, Kind::same_arrival);
  EXPECT_EQ(take(qso_bytes(test::SentQso())).kind, Kind::duplicate);
  EXPECT_EQ(contacts().size(), 1u);
  EXPECT_EQ(intake_.duplicates, 2);

  const std::string text = text_of(log_.file(kUdpDuplicates));
  const AdifFile file = adif_read(text);
  EXPECT_EQ(file.records.size(), 2u);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_NE(text.find("Records of UDP datagrams that are the same QSO as a contact in the log"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nDuplicate: the same QSO as K1ABC 2024-03-15 12:03:15 20m FT8\n<"),
            std::string::npos)
      << text;
  struct stat st {};
  ASSERT_EQ(stat(log_.file(kUdpDuplicates).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UdpIntakeLog, RefusedAndChangedRecordsGoToTheirSideFiles) {
  test::SentQso no_call;
  no_call.call = "";
  const UdpOutcome refused = take(qso_bytes(no_call));
  EXPECT_EQ(refused.kind, Kind::rejected);
  EXPECT_EQ(refused.line, "rejected (WSJT-X): CALL is missing: udp.rejected.adi\n");
  // A sender's id is said without the control bytes that could drive a terminal.
  const UdpOutcome from_odd = take(
      test::header(kWsjtxLoggedAdif, 2, "X\x1b]0;t\x07").utf8("<qso_date:8>20240315 <eor>").bytes);
  EXPECT_EQ(from_odd.line, "rejected (X ]0;t ): CALL is missing: udp.rejected.adi\n");
  test::SentQso long_comment;
  long_comment.comments = "a comment longer than the thirty bytes the log keeps";
  const UdpOutcome changed = take(qso_bytes(long_comment));
  EXPECT_EQ(changed.kind, Kind::stored);
  EXPECT_TRUE(changed.changed);
  EXPECT_EQ(changed.line,
            "stored K1ABC 2024-03-15 12:03:15 20m FT8 (WSJT-X), with a change: "
            "udp.changed.adi\n");
  EXPECT_EQ(contacts().size(), 1u);
  EXPECT_EQ(intake_.rejected, 2);

  const std::string rejected = text_of(log_.file(kUdpRejected));
  EXPECT_NE(rejected.find("\nRejected: CALL is missing\n<QSO_DATE:8>20240315"), std::string::npos)
      << rejected;
  const std::string changes = text_of(log_.file(kUdpChanged));
  EXPECT_NE(changes.find("\nChanged: COMMENT cut to its first 30 bytes, all the log holds\n"),
            std::string::npos)
      << changes;
  EXPECT_EQ(adif_read(changes).records.size(), 1u);
  EXPECT_FALSE(side_file(kUdpDuplicates));
}

TEST_F(UdpIntakeLog, StoresWhatImportStoresFromTheSameQsoAndNotesTheSameChanges) {
  test::SentQso ft4;
  ft4.call = "ea8/dl2abc";
  ft4.tx_hz = 7047500;
  ft4.mode = "FT4";
  ft4.power = "5W";
  ASSERT_EQ(take(qso_bytes(ft4)).kind, Kind::stored);
  // A Logged ADIF first: its TIME_OFF with seconds is a change, noted as import notes it.
  std::string adif = kLoggedAdif;
  adif.replace(adif.find("<call:5>K1ABC"), 13, "<call:5>G4XYZ");
  const UdpOutcome g4 = take(logged_adif(adif));
  ASSERT_EQ(g4.kind, Kind::stored);
  EXPECT_TRUE(g4.changed);
  EXPECT_FALSE(side_file(kUdpRejected));
  close();

  std::ofstream(copy_.file("qso.adi"))
      << "<CALL:10>EA8/DL2ABC <QSO_DATE:8>20240315 <TIME_ON:6>120315 <TIME_OFF:6>120430 "
         "<FREQ:6>7.0475 <MODE:4>MFSK <SUBMODE:3>FT4 <RST_SENT:3>-12 <RST_RCVD:3>+05 "
         "<TX_PWR:2>5W <COMMENT:6>tnx fb <EOR>\n"
      << adif;
  const testing::ProgramResult imported = testing::run_logbook(copy_.path(), {"import", "qso.adi"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(testing::sorted_records(log_.file("LOGBOOK.dat")),
            testing::sorted_records(copy_.file("LOGBOOK.dat")));
  // Import notes the hand-written TIME_OFF and TX_PWR of the first as well; the G4XYZ
  // entry is the same in both.
  const std::string by_import = after_header(text_of(copy_.file("qso.changed.adi")));
  const std::string by_udp = after_header(text_of(log_.file(kUdpChanged)));
  ASSERT_FALSE(by_udp.empty());
  EXPECT_NE(by_import.find(by_udp), std::string::npos) << by_import << "\n---\n" << by_udp;
}

TEST_F(UdpIntakeLog, DatagramsWithoutAQsoAreCountedAndStoreNothing) {
  const std::string sound = qso_bytes(test::SentQso());
  std::string overrun = test::header(5).date_time(test::kJulian20240315, 0).u32(1000).bytes;
  overrun += "K1ABC";
  struct Case {
    const char* what;
    std::string bytes;
    UdpForm form;
    Kind kind;
  };
  const Case cases[] = {
      {"a heartbeat", test::header(0).u32(3).utf8("2.7.0").utf8("").bytes, UdpForm::wsjtx,
       Kind::ignored},
      {"a status", test::header(1).u64(14074000).utf8("FT8").bytes, UdpForm::wsjtx, Kind::ignored},
      {"nothing", "", UdpForm::wsjtx, Kind::bad},
      {"a wrong magic", "\xAD\xBC\xCB\xDB" + sound.substr(4), UdpForm::wsjtx, Kind::bad},
      {"schema 9", test::header(5, 9).bytes, UdpForm::wsjtx, Kind::bad},
      {"cut inside a field", sound.substr(0, sound.size() - 3), UdpForm::wsjtx, Kind::bad},
      {"a string past the end", overrun, UdpForm::wsjtx, Kind::bad},
      {"a Logged ADIF of a header only", logged_adif("ADIF Export <EOH>"), UdpForm::wsjtx,
       Kind::bad},
      {"a QSO Logged on the ADIF port", sound, UdpForm::adif, Kind::bad},
      {"garbage on the ADIF port", "\x01\x02<<>>:", UdpForm::adif, Kind::bad},
  };
  for (const Case& c : cases) {
    const UdpOutcome outcome = take(c.bytes, c.form);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.line, "") << c.what;
    EXPECT_EQ(outcome.why.empty(), c.kind == Kind::ignored) << c.what << ": " << outcome.why;
  }
  EXPECT_EQ(intake_.ignored, 2);
  EXPECT_EQ(intake_.bad, 8);
  EXPECT_TRUE(contacts().empty());
  const UdpOutcome past_end = take(overrun);
  EXPECT_EQ(past_end.why, "string past end at byte 35");
  EXPECT_EQ(past_end.status, DatagramStatus::string_overrun);
}

TEST_F(UdpIntakeLog, APlainAdifDatagramStoresEachOfItsRecords) {
  std::string two = kLoggedAdif;
  two += "<call:5>G4XYZ <qso_date:8>20240315 <time_on:4>1210 <band:3>20m <mode:3>FT8 <eor>\n";
  const UdpOutcome outcome = take(two, UdpForm::adif);
  EXPECT_EQ(outcome.kind, Kind::stored);
  EXPECT_EQ(outcome.line,
            "stored K1ABC 2024-03-15 12:03:15 20m FT8 (ADIF), with a change: udp.changed.adi\n"
            "stored G4XYZ 2024-03-15 12:10:00 20m FT8 (ADIF)\n");
  EXPECT_EQ(intake_.last, "ADIF: G4XYZ FT8 12:10");
  // The sender's own messages of the first QSO are one arrival with it.
  EXPECT_EQ(take(qso_bytes(test::SentQso())).kind, Kind::same_arrival);
  EXPECT_EQ(take(logged_adif(kLoggedAdif)).kind, Kind::same_arrival);
  EXPECT_EQ(contacts().size(), 2u);
}

TEST_F(UdpIntakeLog, ASideFileThatCannotBeWrittenCostsNoContact) {
  // A link under the name is never followed: the file it names stays as it was.
  TempDir elsewhere;
  std::ofstream(elsewhere.file("target")) << "kept";
  ASSERT_EQ(symlink(elsewhere.file("target").c_str(), log_.file(kUdpChanged).c_str()), 0);
  test::SentQso long_comment;
  long_comment.comments = "a comment longer than the thirty bytes the log keeps";
  const UdpOutcome outcome = take(qso_bytes(long_comment));
  EXPECT_EQ(outcome.kind, Kind::stored);
  EXPECT_EQ(outcome.why, "udp.changed.adi: Too many levels of symbolic links");
  EXPECT_EQ(intake_.side_failed, 1);
  EXPECT_EQ(contacts().size(), 1u);
  EXPECT_EQ(text_of(elsewhere.file("target")), "kept");
}

}  // namespace
}  // namespace logbook
