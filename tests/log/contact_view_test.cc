// The forms a list of contacts is written in: a table shows any stored bytes as text a
// terminal prints as it stands, JSON is valid UTF-8 whatever the bytes, and each form
// is written row by row.
#include "log/contact_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace logbook::testing {
namespace {

TEST(ContactView, ATableShowsControlCharactersAndBrokenBytesAsEscapes) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // Where the character after a hex escape is itself a hex digit, the literal is split, because
  // the escape would otherwise take it in: "\x9b1m" would read as one escape, 9B1. The case with a
  // NUL gives its length, 3, since a plain C string would end at the "a".
  const std::vector<Case> cases = {
      {"tnx QSO", "tnx QSO"},
      {"\x1b[2J", "\\x1B[2J"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"C:\\x1B", "C:\\\\x1B"},  // a backslash of its own cannot pass for an escape
      {"\x7f", "\\x7F"},
      {"\xc2\x9b"
       "1m",
       "\\xC2\\x9B1m"},  // U+009B, the one-character CSI
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"caf\xe9", "caf\\xE9"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(table_text(c.stored), c.shown) << c.shown;
}

// Only four fields are set, so the columns from band to QSL stay empty in the expected texts. In
// CSV that gives nine empty fields between call and comment.
ContactView view(const std::string& call, const std::string& comment) {
  ContactView v;
  v.date = "2026-12-22";
  v.time = "09:15:00";
  v.call = call;
  v.comment = comment;
  return v;
}

std::string written(ContactForm form, const std::vector<ContactView>& contacts,
                    ContactWriter* out = nullptr) {
  // One writer goes through the whole run because it carries state from call to call: the widths,
  // whether a row has been written yet, and the count of mended contacts.
  ContactWriter writer = contact_writer(form);
  // Every contact is measured before the first row is written, since the heading and the first row
  // already need the final widths.
  for (const ContactView& v : contacts) widen(writer, v);
  std::string text;
  for (const ContactView& v : contacts) text += next_contact(writer, v);
  text += contacts_end(writer);
  if (out != nullptr) *out = writer;
  return text;
}

TEST(ContactView, EachFormRowByRowWithTheTableAsWideAsItsWidestShownValue) {
  const std::vector<ContactView> two = {view("DL1ABC",
                                             "a\x1b"
                                             "b"),
                                        view("G4XYZ", "")};
  // The escape byte counts as the four characters it is shown as. The row with an empty comment
  // ends right after its call, without padding.
  EXPECT_EQ(written(ContactForm::Table, two),
            "Date       Time     Call   Band Mode Sent Rcvd Power End PF1 Zone QSL Comment\n"
            "2026-12-22 09:15:00 DL1ABC                                            a\\x1Bb\n"
            "2026-12-22 09:15:00 G4XYZ\n");
  // With no contacts the table writes nothing at all, while CSV still gives its heading and JSON
  // an empty array.
  EXPECT_EQ(written(ContactForm::Table, {}), "");
  const std::string heading =
      "date,time,call,band,mode,sent,received,power,end,prefix,zone,qsl,"
      "comment\n";
  EXPECT_EQ(written(ContactForm::Csv, {}), heading);
  // A value with a comma or quote is put in quotes and its own quotes are doubled, so a,"b"
  // becomes "a,""b""".
  EXPECT_EQ(written(ContactForm::Csv, {view("DL1ABC", "a,\"b\"")}),
            heading + "2026-12-22,09:15:00,DL1ABC,,,,,,,,,,\"a,\"\"b\"\"\"\n");
  EXPECT_EQ(written(ContactForm::Json, {}), "[]\n");
}

TEST(ContactView, JsonIsValidUtf8WhateverTheBytesAndCountsTheContactsMended) {
  ContactWriter writer;
  const std::string text = written(ContactForm::Json,
                                   {view("DL1ABC", "caf\xe9 \xc3\xa9 \"q\" \\ \x01"),
                                    view("G4XYZ", "ok"), view("JA1XYZ", "\xf0\x28\x8c\x28")},
                                   &writer);
  // The count is of contacts, not bytes: E9 in the first and F0 and 8C in the third make three
  // replacements but two contacts.
  EXPECT_EQ(writer.replaced, 2);
  // The search starts at 2 to pass the newline of the opening "[\n", so the cut falls at the end
  // of the first contact's line.
  const std::string first = text.substr(0, text.find('\n', 2));
  EXPECT_NE(first.find("\"comment\": \"caf\xef\xbf\xbd \xc3\xa9 \\\"q\\\" \\\\ \\u0001\""),
            std::string::npos)
      << first;
  EXPECT_NE(text.find("\"comment\": \"\xef\xbf\xbd(\xef\xbf\xbd(\""), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("[\n  {\"date\": \"2026-12-22\", "));
  EXPECT_TRUE(text.ends_with("}\n]\n"));
}

}  // namespace
}  // namespace logbook::testing
