// The mapping between ADIF fields and a contact's fields, in process: what a value read
// becomes at the edges of each rule, why a record is rejected, and that every field
// comes back out of export as it went in.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include "log/adif_changes.h"
#include "log/adif_export.h"
#include "log/adif_import.h"
#include "log/adif_reader.h"
#include "log/contact_fields.h"

namespace logbook::testing {
namespace {

using F = ContactField;

// An ADIF record of fields, with a call, a date and a start time for each of those
// that fields does not give itself ("<CALL:0>" gives an empty one). The record's views
// point into the text it holds.
class Read {
 public:
  explicit Read(const std::string& fields) : text_(fields) {
    for (const auto& [tag, base] :
         {std::pair{"<CALL:", "<CALL:6>DL1ABC"}, std::pair{"<QSO_DATE:", "<QSO_DATE:8>20241201"},
          std::pair{"<TIME_ON:", "<TIME_ON:4>1200"}}) {
      if (fields.find(tag) == std::string::npos) text_ += std::string(" ") + base;
    }
    text_ += " <EOR>";
    file_ = adif_read(text_);
    EXPECT_EQ(file_.records.size(), 1u) << fields;
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  const AdifRecord& record() const { return file_.records.at(0); }

 private:
  std::string text_;
  AdifFile file_;
};

std::string reasons_of(const ImportedContact& c) {
  std::string s;
  for (const auto& [field, reason] : c.reasons) s += field + "|" + reason + "\n";
  return s;
}

TEST(AdifMapping, EachRuleAtItsEdgesAndEachRejection) {
  struct Case {
    std::string fields;
    F field;              // the field looked at
    std::string stored;   // its text in the record
    std::string reasons;  // "ADIF|reason\n" each; for a rejection "rejected|why|kind"
    long unknown = 0;     // fields counted as not held by the log
  };
  const std::string e_acute = "\xC3\xA9";  // two bytes
  const std::vector<Case> cases = {
      {"<COMMENT:30>" + std::string(28, 'a') + e_acute, F::comment, std::string(28, 'a') + e_acute,
       ""},
      {"<COMMENT:31>" + std::string(29, 'a') + e_acute, F::comment, std::string(29, 'a'),
       "COMMENT|cut to its first 29 bytes, at a character (the log holds 30)\n"},
      {"<COMMENT:31>" + std::string(31, 'a'), F::comment, std::string(30, 'a'),
       "COMMENT|cut to its first 30 bytes, all the log holds\n"},
      {"<CQZ:1>0", F::zone, "", "CQZ|left out: zone 0 is none of 1 to 40\n"},
      {"<CQZ:1>1", F::zone, "01", ""},
      {"<CQZ:2>40", F::zone, "40", ""},
      {"<CQZ:2>41", F::zone, "", "CQZ|left out: zone 41 is none of 1 to 40\n"},
      {"<APP_LOGBOOK_PF1:5>vp2ea", F::prefix, "VP2EA", ""},
      {"<APP_LOGBOOK_PF1:6>VP2EAB", F::prefix, "",
       "APP_LOGBOOK_PF1|left out: prefix VP2EAB is 6 characters; a prefix has at most 5\n"},
      {"<FREQ:6>14.074", F::band, "20", "", 1},
      {"<FREQ:5>12.00", F::band, "", "", 1},  // between 30m and 20m: no band
      {"<TIME_ON:4>0915", F::time, "09:15:00", ""},
      {"<TIME_ON:6>091530", F::time, "09:15:30", ""},
      {"<TIME_OFF:6>093045", F::end, "09:30",
       "TIME_OFF|093045 stored as 0930: the log holds the end time to the minute\n"},
      {"<TX_PWR:3>5.5", F::power, "6", "TX_PWR|5.5 stored as 6: the log holds whole watts\n"},
      {"<QSL_RCVD:1>v", F::qsl, "Y",
       "QSL_RCVD|v stored as Y: the log holds a QSL granted as received\n"},
      // The three sources of a confirmation make one QSL state: the strongest, never over I.
      {"<QSL_RCVD:1>N <LOTW_QSL_RCVD:1>Y", F::qsl, "L",
       "QSL_RCVD|N left out: the log holds one QSL state, LOTW_QSL_RCVD Y\n"},
      {"<EQSL_QSL_RCVD:1>Y <LOTW_QSL_RCVD:1>y", F::qsl, "L",
       "EQSL_QSL_RCVD|Y left out: the log holds one QSL state, LOTW_QSL_RCVD y\n"},
      {"<LOTW_QSL_RCVD:1>Y <QSL_RCVD:1>Y", F::qsl, "Y",
       "LOTW_QSL_RCVD|Y left out: the log holds one QSL state, QSL_RCVD Y\n"},
      {"<QSL_RCVD:1>I <LOTW_QSL_RCVD:1>Y", F::qsl, "I",
       "LOTW_QSL_RCVD|Y left out: the log holds one QSL state, QSL_RCVD I\n"},
      {"<EQSL_QSL_RCVD:1>V", F::qsl, "E",
       "EQSL_QSL_RCVD|V stored as Y: the log holds a QSL granted as received\n"},
      {"<LOTW_QSL_RCVD:1>N <EQSL_QSL_RCVD:1>R", F::qsl, "", "", 2},  // no confirmation
      {"<RST_SENT:4>5999", F::sent, "",
       "RST_SENT|left out: report 5999 is 4 characters; at most 3 fit\n"},
      {"<NAME:3>Bob <NOTES:3>abc", F::comment, "", "", 2},  // fields the log does not take
      {"<CALL:0>", F::call, "", "rejected|CALL is missing|CALL missing"},
      {"<CALL:5>12345", F::call, "",
       "rejected|CALL: call sign 12345 names no station: a call needs a letter and a digit in "
       "the part that names the station (DL1ABC, VP2E/DL1ABC/P)|CALL unusable"},
      {"<QSO_DATE:0>", F::date, "", "rejected|QSO_DATE is missing|QSO_DATE missing"},
      {"<QSO_DATE:8>19291231", F::date, "",
       "rejected|QSO_DATE: date 19291231 is outside 1930 to 2029 (the log keeps two-digit "
       "years)|QSO_DATE unusable"},
      {"<TIME_ON:0>", F::time, "", "rejected|TIME_ON is missing|TIME_ON missing"},
      {"<TIME_ON:3>120", F::time, "",
       "rejected|TIME_ON: time 120 is not a time of day HH:MM or HH:MM:SS|TIME_ON unusable"},
  };
  for (const Case& c : cases) {
    const Read read(c.fields);
    const ImportedContact contact = adif_contact(read.record());
    if (!contact.rejected.empty() || c.reasons.starts_with("rejected|")) {
      EXPECT_EQ("rejected|" + contact.rejected + "|" + contact.rejected_kind, c.reasons)
          << c.fields;
      EXPECT_TRUE(contact.record.empty()) << c.fields;
      continue;
    }
    EXPECT_EQ(contact_field(contact.record.data(), c.field), c.stored) << c.fields;
    EXPECT_EQ(reasons_of(contact), c.reasons) << c.fields;
    EXPECT_EQ(contact.unknown, c.unknown) << c.fields;
  }
}

// Import then export gives every field back as read, and adif_changes, which compares
// the two, finds nothing lost.
TEST(AdifMapping, EveryFieldComesBackOutOfExport) {
  const std::map<F, std::string> given = {
      {F::date, "<QSO_DATE:8>19991231"},
      {F::time, "<TIME_ON:6>235959"},
      {F::call, "<CALL:11>VP2E/DL1ABC"},
      {F::end, "<TIME_OFF:4>0005"},
      {F::received, "<RST_RCVD:3>-10"},
      {F::sent, "<RST_SENT:3>599"},
      {F::band, "<BAND:4>70cm"},
      {F::mode, "<MODE:4>MFSK <SUBMODE:3>FT4"},
      {F::power, "<TX_PWR:4>1500"},
      {F::comment, "<COMMENT:11>tnx fer QSO"},
      {F::prefix, "<APP_LOGBOOK_PF1:4>VP2E"},
      {F::zone, "<CQZ:1>8"},
      {F::qsl, "<QSL_RCVD:1>R"},
  };
  for (const FieldRow& row : kContactFields) {
    ASSERT_TRUE(given.contains(row.field)) << row.element << " has no value to go round";
    const Read read(given.at(row.field));
    const ImportedContact c = adif_contact(read.record());
    ASSERT_TRUE(c.rejected.empty()) << row.element << ": " << c.rejected;
    std::string written;
    for (const ExportedField& f : adif_contact_fields(c.record.data())) {
      written += std::string(" <") + f.name + ":" + std::to_string(f.value.size()) +
                 (f.type != 0 ? std::string(":") + f.type : "") + ">" + f.value;
    }
    const std::string field = given.at(row.field);
    const std::string as_given =
        row.adif_type != 0 ? std::string(field).insert(field.find('>'), ":S") : field;
    EXPECT_NE(written.find(" " + as_given), std::string::npos) << row.element << ":" << written;
    EXPECT_TRUE(adif_changes(read.record(), c.record.data(), c.reasons).empty()) << row.element;
  }
}

// Each confirmation goes out as its source's field and comes back as the same state.
TEST(AdifMapping, EachQslSourceComesBackOutOfExport) {
  for (const auto& [field, cfm] : {std::pair{"QSL_RCVD", "Y"}, std::pair{"LOTW_QSL_RCVD", "L"},
                                   std::pair{"EQSL_QSL_RCVD", "E"}}) {
    const std::string given = std::string("<") + field + ":1>Y";
    const Read read(given);
    const ImportedContact c = adif_contact(read.record());
    ASSERT_TRUE(c.rejected.empty()) << c.rejected;
    EXPECT_EQ(contact_field(c.record.data(), F::qsl), cfm) << given;
    std::string qsl_fields;
    for (const ExportedField& f : adif_contact_fields(c.record.data())) {
      if (std::string(f.name).find("QSL") != std::string::npos) {
        qsl_fields += std::string(f.name) + " " + f.value;
      }
    }
    EXPECT_EQ(qsl_fields, std::string(field) + " Y");
    EXPECT_TRUE(adif_changes(read.record(), c.record.data(), c.reasons).empty()) << given;
  }
}

// The record a full contact makes is made again, byte for byte, from its export.
TEST(AdifMapping, AnExportedRecordImportsToTheSameBytes) {
  const Read read(
      "<CALL:6>DL1ABC <QSO_DATE:8>20261222 <TIME_ON:6>091500 <TIME_OFF:4>0920 <RST_SENT:2>59 "
      "<RST_RCVD:2>57 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <TX_PWR:3>100 <COMMENT:7>tnx QSO "
      "<QSL_RCVD:1>Y <CQZ:2>14 <APP_LOGBOOK_PF1:2>DL");
  const ImportedContact first = adif_contact(read.record());
  ASSERT_TRUE(first.rejected.empty()) << first.rejected;
  std::string exported;
  adif_append_contact(exported, first.record.data());
  const AdifFile file = adif_read(exported);
  ASSERT_EQ(file.records.size(), 1u) << exported;
  const ImportedContact again = adif_contact(file.records[0]);
  EXPECT_EQ(again.record, first.record) << exported;
  EXPECT_EQ(again.unknown, 0);
}

// What the table promises of itself: each row is its element of the LOGBOOK layout,
// and an ADIF name belongs to one field only.
TEST(AdifMapping, TheFieldTableMatchesTheSchemaAndNamesEachAdifFieldOnce) {
  std::map<std::string, std::string> owner;
  for (const FieldRow& row : kContactFields) {
    EXPECT_STREQ(element_table[field_element(row.field) - 1].name, row.element);
    for (const char* name : {row.adif[0], row.adif[1], row.adif[2], row.alias}) {
      if (name == nullptr) continue;
      EXPECT_TRUE(owner.emplace(name, row.element).second)
          << name << " is read into " << owner[name] << " and " << row.element;
    }
  }
  EXPECT_EQ(file_layouts[kLogbook][kContactFields.size()], 0) << "a LOGBOOK field has no row";
}

}  // namespace
}  // namespace logbook::testing
