// A "QSO Logged" message as ADIF: the contact an import of it stores is the one an import
// of the same QSO written by hand stores; modes by the ADIF standard's table; date-times
// in UTC; and the two messages of one QSO recognised as one arrival by the log's rule.
#include "station/wsjtx_qso.h"

#include <gtest/gtest.h>

#include <string>

#include "log/adif_import.h"
#include "log/adif_reader.h"
#include "log/contact_fields.h"
#include "station/datagram_builder.h"
#include "station/udp_arrival.h"

namespace logbook {
namespace {

using test::qso_logged;
using test::SentQso;

// The QSO of a "QSO Logged" datagram as its ADIF record.
std::string adif_of(const test::Datagram& d) {
  const WsjtxDatagram got = wsjtx_decode(d.bytes);
  // Not fatal, as the function returns a value; a datagram that was refused goes on as a QSO with
  // its fields empty.
  EXPECT_EQ(got.status, DatagramStatus::qso_logged);
  return wsjtx_qso_adif(got.qso);
}

std::string_view value_of(const AdifRecord& record, std::string_view key) {
  // A missing field and one with an empty value both come back as "", which the tables below use
  // for "left out". The view is no copy: the record and the text it was read from must outlive it.
  const AdifField* f = adif_find(record.fields, key);
  return f == nullptr ? std::string_view() : f->value;
}

ImportedContact imported(const std::string& adif) {
  const AdifFile file = adif_read(adif);
  // The message is put together only when the check fails, and then there is a first problem to
  // name.
  EXPECT_TRUE(file.problems.empty()) << adif << "\n" << file.problems[0].text;
  EXPECT_EQ(file.records.size(), 1u) << adif;
  // The size check above does not stop the test, so the case of no record is caught here before
  // the first one is indexed.
  return file.records.empty() ? ImportedContact{} : adif_contact(file.records[0]);
}

TEST(WsjtxQso, ModesFollowTheAdifModeTable) {
  struct Case {
    const char* sent;
    const char* mode;
    const char* submode;
  };
  // A mode that ADIF lists as a submode is split in two, FT4 becoming MFSK with submode FT4,
  // whatever the case it was sent in. Others keep their name and get an empty submode; "Echo"
  // comes through just as it was sent.
  const Case cases[] = {
      {"FT8", "FT8", ""},         {"FT4", "MFSK", "FT4"},   {"ft4", "MFSK", "FT4"},
      {"JT65", "JT65", ""},       {"JT9", "JT9", ""},       {"JT4", "JT4", ""},
      {"Q65", "MFSK", "Q65"},     {"MSK144", "MSK144", ""}, {"FST4", "MFSK", "FST4"},
      {"FST4W", "MFSK", "FST4W"}, {"JS8", "MFSK", "JS8"},   {"WSPR", "WSPR", ""},
      {"ISCAT", "ISCAT", ""},     {"Echo", "Echo", ""},
  };
  for (const Case& c : cases) {
    const auto [mode, submode] = wsjtx_adif_mode(c.sent);
    EXPECT_EQ(mode, c.mode) << c.sent;
    EXPECT_EQ(submode, c.submode) << c.sent;
  }
}

TEST(WsjtxQso, StoresTheContactThatTheSameQsoWrittenByHandStores) {
  struct Case {
    SentQso sent;
    const char* by_hand;
  };
  // This contact differs from its hand-written form in spelling only: a call in lower case, a
  // power with spaces and a unit where the other has 5, and a comment longer than is kept.
  SentQso ft4;
  ft4.call = "ea8/dl2abc";
  ft4.tx_hz = 7047500;
  ft4.mode = "FT4";
  ft4.power = " 5W ";
  ft4.comments = "a comment much longer than the thirty bytes the log keeps";
  SentQso q65;
  q65.call = "OH2XYZ";
  q65.tx_hz = 50275000;
  q65.mode = "Q65";
  // The empty report and power must act like fields not sent: the hand-written record has no
  // RST_RCVD and no TX_PWR.
  q65.sent = "-5";
  q65.received = "";
  q65.power = "";
  // The records also differ in what they give for the band: the second has BAND without FREQ and
  // the third FREQ without BAND, yet each must end up equal to the contact made from the frequency
  // in hertz.
  const Case cases[] = {
      {SentQso(),
       "<QSO_DATE:8>20240315 <TIME_ON:6>120315 <TIME_OFF:4>1204 <CALL:5>K1ABC "
       "<BAND:3>20m <FREQ:6>14.074 <MODE:3>FT8 <RST_SENT:3>-12 <RST_RCVD:3>+05 "
       "<TX_PWR:2>50 <COMMENT:6>tnx fb <EOR>"},
      {ft4,
       "<CALL:10>EA8/DL2ABC <QSO_DATE:8>20240315 <TIME_ON:6>120315 "
       "<TIME_OFF:4>1204 <BAND:3>40M <MODE:4>MFSK <SUBMODE:3>FT4 <RST_SENT:3>-12 <RST_RCVD:3>+05 "
       "<TX_PWR:1>5 "
       "<COMMENT:57>a comment much longer than the thirty bytes the log keeps <EOR>"},
      {q65,
       "<CALL:6>OH2XYZ <QSO_DATE:8>20240315 <TIME_ON:6>120315 <TIME_OFF:4>1204 <FREQ:6>50.275 "
       "<MODE:4>MFSK <SUBMODE:3>Q65 <RST_SENT:2>-5 <COMMENT:6>tnx fb <EOR>"},
  };
  for (const Case& c : cases) {
    const std::string adif = adif_of(qso_logged(c.sent));
    // Both texts go through the same reader and import, so any difference left comes from the ADIF
    // made out of the datagram.
    const ImportedContact from_udp = imported(adif);
    const ImportedContact by_hand = imported(c.by_hand);
    ASSERT_TRUE(from_udp.rejected.empty()) << adif << ": " << from_udp.rejected;
    ASSERT_TRUE(by_hand.rejected.empty()) << by_hand.rejected;
    EXPECT_EQ(from_udp.record, by_hand.record) << adif;
    // What the import remarked on has to agree too, not just the record it made.
    EXPECT_EQ(from_udp.reasons, by_hand.reasons) << adif;
  }
}

TEST(WsjtxQso, DateTimesAreTakenInUtc) {
  struct Case {
    const char* what;
    test::Datagram d;
    const char* date_on;  // "" when left out
    const char* time_on;
  };
  // Builds a message whose date-time off and on are the same, with the given base: 0 is local, 1
  // UTC and 2 an offset in seconds east of UTC.
  const auto with_times = [](std::int64_t day, std::uint32_t ms, std::uint8_t base,
                             std::int32_t offset) {
    test::Datagram d = test::header(5);
    d.date_time(day, ms, base, offset).utf8("K1ABC").utf8("").u64(14074000).utf8("FT8");
    // Five empty strings for the two reports, the power, the comments and the name, which must be
    // there for the next date-time to be read as the one on.
    d.utf8("").utf8("").utf8("").utf8("").utf8("");
    d.date_time(day, ms, base, offset);
    return d;
  };
  const std::uint32_t half_past_midnight = test::clock_ms(0, 30, 0);
  // Day 2451545 is 1 January 2000. An hour east of UTC, 00:30 is 23:30 UTC on the day before, so
  // the date goes back over the year's end as well. Local time is taken as it stands, there being
  // no offset to convert it by. The time 0xFFFFFFFF marks a null time; that and a negative day
  // leave out both date and time.
  const Case cases[] = {
      {"UTC", with_times(2451545, half_past_midnight, 1, 0), "20000101", "003000"},
      {"an hour east", with_times(2451545, half_past_midnight, 2, 3600), "19991231", "233000"},
      {"local", with_times(test::kJulian20240315, half_past_midnight, 0, 0), "20240315", "003000"},
      {"a null time", with_times(test::kJulian20240315, 0xFFFFFFFF, 1, 0), "", ""},
      {"a day far off", with_times(-5, half_past_midnight, 1, 0), "", ""},
  };
  for (const Case& c : cases) {
    const std::string adif = adif_of(c.d);
    const AdifFile file = adif_read(adif);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(value_of(file.records[0], "QSO_DATE"), c.date_on) << c.what;
    EXPECT_EQ(value_of(file.records[0], "TIME_ON"), c.time_on) << c.what;
  }
  // A sender without the date-time on: the QSO starts when it was logged.
  test::Datagram older = test::header(5);
  older.date_time(test::kJulian20240315, test::clock_ms(9, 1, 2)).utf8("K1ABC");
  // TIME_ON keeps the seconds, 090102, while TIME_OFF has hours and minutes only, 0901. Frequency,
  // mode and the rest were never sent and give no fields at all, not empty ones.
  EXPECT_EQ(adif_of(older),
            "<CALL:5>K1ABC <QSO_DATE:8>20240315 <TIME_ON:6>090102 <QSO_DATE_OFF:8>20240315 "
            "<TIME_OFF:4>0901 <EOR>\n");
}

TEST(WsjtxQso, BandComesFromTheTxFrequencyWhenABandHoldsIt) {
  struct Case {
    std::uint64_t hz;
    const char* band;  // "": no BAND field
    const char* freq;  // "": no FREQ field
  };
  // The upper edge belongs to the band: 54000000 Hz is still 6m and one hertz more is 5m. FREQ is
  // in MHz with at least three decimals and more only when the hertz need them, as in 54.000001.
  // 10489540000 does not fit in 32 bits. A frequency outside the bands keeps FREQ without BAND,
  // and 0 gives neither.
  const Case cases[] = {
      {1840000, "160m", "1.840"},
      {54000000, "6m", "54.000"},
      {54000001, "5m", "54.000001"},
      {144174000, "2m", "144.174"},
      {10489540000, "3cm", "10489.540"},
      {12000000, "", "12.000"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    SentQso q;
    q.tx_hz = c.hz;
    const std::string adif = adif_of(qso_logged(q));
    const AdifFile file = adif_read(adif);
    ASSERT_EQ(file.records.size(), 1u);
    // Looked up in the record as read back, so the check does not depend on the order of the
    // fields in the text.
    EXPECT_EQ(value_of(file.records[0], "BAND"), c.band) << c.hz;
    EXPECT_EQ(value_of(file.records[0], "FREQ"), c.freq) << c.hz;
  }
}

}  // namespace
}  // namespace logbook
