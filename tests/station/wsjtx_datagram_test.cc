// Decoding the datagrams of WSJT-X and its kin: "QSO Logged" field by field whatever
// the schema, fields missing at the end or added after the known ones, "Logged ADIF",
// other types read and set aside, and every refusal with its reason, never a read
// outside the datagram.
#include "station/wsjtx_datagram.h"

#include <gtest/gtest.h>

#include <string>

#include "station/datagram_builder.h"

namespace logbook {
namespace {

using test::Datagram;
using test::header;
using test::qso_logged;
using test::SentQso;

// Fills the last three fields of the message, so that a test can tell a field that was read from
// one left empty.
SentQso contest_qso() {
  SentQso q;
  q.exchange_sent = "599 14";
  q.exchange_received = "599 05";
  q.propagation_mode = "ES";
  return q;
}

TEST(WsjtxDatagram, QsoLoggedGivesEveryFieldInOrderUnderSchemaTwoAndThree) {
  // The same fields are written under both schemas and must decode alike; only the schema number
  // reported differs.
  for (const std::uint32_t schema : {2u, 3u}) {
    const WsjtxDatagram d = wsjtx_decode(qso_logged(contest_qso(), schema).bytes);
    ASSERT_EQ(d.status, DatagramStatus::qso_logged) << schema;
    EXPECT_EQ(d.schema, schema);
    EXPECT_EQ(d.id, "WSJT-X");
    const WsjtxQso& q = d.qso;
    EXPECT_TRUE(q.off.present);
    EXPECT_EQ(q.off.julian_day, test::kJulian20240315);
    // Times are milliseconds since midnight: 12:04:30 is 43470 seconds, so 43470000.
    EXPECT_EQ(q.off.ms, test::clock_ms(12, 4, 30));
    EXPECT_EQ(q.off.base, TimeBase::utc);
    EXPECT_EQ(q.dx_call, "K1ABC");
    EXPECT_EQ(q.dx_grid, "FN42");
    EXPECT_EQ(q.tx_hz, 14074000u);
    EXPECT_EQ(q.mode, "FT8");
    EXPECT_EQ(q.report_sent, "-12");
    EXPECT_EQ(q.report_received, "+05");
    EXPECT_EQ(q.tx_power, "50");
    EXPECT_EQ(q.comments, "tnx fb");
    EXPECT_EQ(q.name, "Al");
    EXPECT_TRUE(q.on.present);
    EXPECT_EQ(q.on.ms, test::clock_ms(12, 3, 15));
    EXPECT_EQ(q.operator_call, "DL1XYZ");
    EXPECT_EQ(q.my_call, "DL1XYZ");
    EXPECT_EQ(q.my_grid, "JO62");
    EXPECT_EQ(q.exchange_sent, "599 14");
    EXPECT_EQ(q.exchange_received, "599 05");
    EXPECT_EQ(q.propagation_mode, "ES");
  }
}

TEST(WsjtxDatagram, NullStringIsEmptyAndTheFieldsAfterItStillRead) {
  Datagram d = header(5);
  // In Qt's stream format a null string is the length 0xFFFFFFFF with no bytes behind it. Taken as
  // a real length it would overrun the datagram; the frequency and mode that follow show that
  // reading goes on right after the marker.
  d.date_time(test::kJulian20240315, 0).utf8("K1ABC").null_string().u64(7074000).utf8("FT4");
  const WsjtxDatagram got = wsjtx_decode(d.bytes);
  ASSERT_EQ(got.status, DatagramStatus::qso_logged);
  EXPECT_EQ(got.qso.dx_grid, "");
  EXPECT_EQ(got.qso.tx_hz, 7074000u);
  EXPECT_EQ(got.qso.mode, "FT4");
}

TEST(WsjtxDatagram, FieldsMissingAtTheEndAreAbsentAndBytesAfterTheKnownOnesIgnored) {
  // A sender from before the propagation mode, and one before the date-time on.
  Datagram older = header(5);
  // Ten fields, from the date-time off to the name. The message stops exactly at the end of a
  // field, which is what makes it a shorter message and not a damaged one.
  older.date_time(test::kJulian20240315, 0).utf8("K1ABC").utf8("FN42").u64(14074000);
  older.utf8("FT8").utf8("-12").utf8("-03").utf8("5").utf8("").utf8("");
  const WsjtxDatagram got = wsjtx_decode(older.bytes);
  ASSERT_EQ(got.status, DatagramStatus::qso_logged);
  EXPECT_EQ(got.qso.report_received, "-03");
  EXPECT_FALSE(got.qso.on.present);
  EXPECT_EQ(got.qso.my_call, "");

  // A newer sender with a field appended after the propagation mode.
  Datagram newer = qso_logged(contest_qso(), 3);
  // The extra string and number come after the last known field and must neither change the status
  // nor spill into the propagation mode.
  newer.utf8("a field of tomorrow").u32(42);
  const WsjtxDatagram more = wsjtx_decode(newer.bytes);
  ASSERT_EQ(more.status, DatagramStatus::qso_logged);
  EXPECT_EQ(more.qso.propagation_mode, "ES");

  // Type 12 carries its ADIF text as a single string after the header; the number added behind it
  // is ignored in the same way.
  Datagram adif = header(12, 3);
  adif.utf8("<call:5>K1ABC <eor>").u32(7);
  const WsjtxDatagram text = wsjtx_decode(adif.bytes);
  ASSERT_EQ(text.status, DatagramStatus::logged_adif);
  EXPECT_EQ(text.adif, "<call:5>K1ABC <eor>");
}

TEST(WsjtxDatagram, OtherTypesAreReadToTheirHeaderAndSetAside) {
  Datagram heartbeat_fields = header(0, 3, "JTDX");
  const Datagram heartbeat = heartbeat_fields.u32(3).utf8("2.7.0").utf8("abc123");
  const Datagram close = header(6);
  // The last value would be nonsense as a length or a count, yet must cause no refusal, since the
  // body of such a type is not read. The result is stored by value because the chained calls hand
  // back the builder itself, here a temporary that is gone after this statement.
  const Datagram decode_then_junk = header(2).utf8("x").u32(0xFFFFFFFF);
  for (const Datagram* d : {&heartbeat, &close, &decode_then_junk}) {
    const WsjtxDatagram got = wsjtx_decode(d->bytes);
    EXPECT_EQ(got.status, DatagramStatus::other_type) << got.type;
    EXPECT_TRUE(got.adif.empty());
    EXPECT_TRUE(got.qso.dx_call.empty());
  }
  // The id belongs to the header, so it is given even for a type that is set aside.
  EXPECT_EQ(wsjtx_decode(heartbeat.bytes).id, "JTDX");
}

TEST(WsjtxDatagram, RefusesDamagedDatagramsSayingWhyAndWhere) {
  // An undamaged message from which the cases below cut pieces.
  const std::string good = qso_logged(SentQso()).bytes;
  struct Case {
    const char* what;
    std::string bytes;
    DatagramStatus status;
    // The offset in bytes where the refused field begins, not where the bytes ran out.
    std::size_t at;
  };
  Datagram time_zone = header(5);
  // A date-time is an 8-byte day, 4 bytes of milliseconds and a 1-byte time base. Base 3 names a
  // time zone, which is refused; the offset given is the start of the date-time, not of the base
  // byte.
  time_zone.number(test::kJulian20240315, 8).u32(0).number(3, 1).utf8("Europe/Berlin");
  Datagram offset_cut = header(5);
  // Base 2 needs a 4-byte offset from UTC, of which only two bytes are here.
  offset_cut.number(test::kJulian20240315, 8).u32(0).number(2, 1).number(0, 2);
  Datagram call_past_end = header(5);
  // The length says 6 but five letters follow. They are appended raw, since utf8 would write a
  // correct length in front of them.
  call_past_end.date_time(test::kJulian20240315, 0).u32(6).bytes += "K1ABC";
  Datagram adif_past_end = header(12);
  adif_past_end.u32(100).bytes += "<call:5>K1ABC <eor>";
  // Magic, schema and type take 12 bytes and the id its 4-byte length and text: with the id
  // "WSJT-X" that makes 12 + 4 + 6 = 22.
  const std::size_t after_header = header(5).bytes.size();
  // A number or length that is itself cut is truncated; a whole length that promises more text
  // than is left is string_overrun. So 12 bytes, with no id length at all, are truncated at 12,
  // while 17 bytes, with the length and one letter, overrun at 12. The call past the end starts 13
  // bytes after the header, behind a date-time of 8 + 4 + 1.
  const Case cases[] = {
      {"empty", "", DatagramStatus::bad_magic, 0},
      {"three bytes", good.substr(0, 3), DatagramStatus::bad_magic, 0},
      {"wrong magic", "\xAD\xBC\xCB\xDB" + good.substr(4), DatagramStatus::bad_magic, 0},
      {"text", "<call:5>K1ABC <eor>", DatagramStatus::bad_magic, 0},
      {"schema 0", header(5, 0).bytes, DatagramStatus::unknown_schema, 4},
      {"schema 4", header(5, 4).bytes, DatagramStatus::unknown_schema, 4},
      {"no schema", good.substr(0, 6), DatagramStatus::truncated, 4},
      {"no type", good.substr(0, 8), DatagramStatus::truncated, 8},
      {"no id", good.substr(0, 12), DatagramStatus::truncated, 12},
      {"id past end", good.substr(0, 17), DatagramStatus::string_overrun, 12},
      {"date-time cut", good.substr(0, after_header + 10), DatagramStatus::truncated, after_header},
      {"time zone", time_zone.bytes, DatagramStatus::bad_time_base, after_header},
      {"offset cut", offset_cut.bytes, DatagramStatus::truncated, after_header},
      {"call past end", call_past_end.bytes, DatagramStatus::string_overrun, after_header + 13},
      {"ADIF past end", adif_past_end.bytes, DatagramStatus::string_overrun, after_header},
  };
  for (const Case& c : cases) {
    const WsjtxDatagram got = wsjtx_decode(c.bytes);
    EXPECT_EQ(got.status, c.status) << c.what << ": " << datagram_status_name(got.status);
    EXPECT_EQ(got.at, c.at) << c.what;
    // A refusal must not hand out a call or an ADIF text that was only partly there.
    EXPECT_TRUE(got.qso.dx_call.empty() && got.adif.empty()) << c.what;
  }
}

TEST(WsjtxDatagram, EveryCutOfAQsoEitherEndsAtAFieldOrIsRefused) {
  const std::string good = qso_logged(contest_qso(), 3).bytes;
  const WsjtxDatagram whole = wsjtx_decode(good);
  int ended_at_a_field = 0;
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The rest of the message still lies in memory behind the view, so a decoder that read too far
    // would find real values there, and the checks below would see them.
    const WsjtxDatagram got = wsjtx_decode(std::string_view(good).substr(0, n));
    if (got.status == DatagramStatus::qso_logged) {
      ++ended_at_a_field;
      // What was read is what the whole datagram gives; nothing is made up.
      EXPECT_TRUE(got.qso.dx_call.empty() || got.qso.dx_call == whole.qso.dx_call) << n;
      // Zero and the empty string stand for a field that was not reached.
      EXPECT_TRUE(got.qso.tx_hz == 0 || got.qso.tx_hz == whole.qso.tx_hz) << n;
      // The propagation mode comes last and every cut takes at least its final byte, so it can
      // never be complete.
      EXPECT_TRUE(got.qso.propagation_mode.empty()) << n;
      continue;
    }
    // Cutting leaves the remaining bytes as they were, so an unknown schema or a bad time base
    // cannot come of it.
    EXPECT_TRUE(got.status == DatagramStatus::bad_magic ||
                got.status == DatagramStatus::truncated ||
                got.status == DatagramStatus::string_overrun)
        << n << ": " << datagram_status_name(got.status);
    // The offset may equal n, when the missing field would have begun exactly at the cut, but not
    // lie beyond it.
    EXPECT_LT(got.at, n + 1) << n;
  }
  // The end of the header and of each of the 17 fields but the last.
  EXPECT_EQ(ended_at_a_field, 17);
}

}  // namespace
}  // namespace logbook
