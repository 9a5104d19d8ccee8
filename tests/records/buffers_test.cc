// Blanking record buffers and copying the fields two layouts share.
#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <vector>

#include "support/records_db.h"

namespace logbook {
namespace {

using testing::get_field;
using testing::kLogbook;
using testing::kOffset;
using testing::kPfxTrans;
using testing::kPrefix;
using testing::set_field;

// The buffer is exactly one record long and filled with a known byte, so anything a function fails
// to write stays visible.
std::vector<char> filled(FileNo file, char c) {
  return std::vector<char>(static_cast<std::size_t>(record_size(file)), c);
}

TEST(RecordClear, WritesEveryByteOfALogbookRecord) {
  std::vector<char> r = filled(kLogbook, 'x');
  record_clear(kLogbook, r.data());
  std::string expected;
  // A layout is a list of element numbers ended by 0. The numbers start at 1, hence the - 1 when
  // indexing element_table. Each field takes its length in blanks plus one byte for its
  // terminator, so DT with length 6 fills offsets 0 to 6.
  for (const ElementId* e = file_layouts[kLogbook]; *e != 0; ++e) {
    expected += std::string(static_cast<std::size_t>(element_table[*e - 1].length), ' ');
    expected.push_back('\0');
  }
  ASSERT_EQ(expected.size(), 98u);
  EXPECT_EQ(std::string(r.data(), r.size()), expected);
  EXPECT_EQ(r[6], '\0') << "DT ends at offset 6";
  EXPECT_EQ(r[96], ' ') << "CFM at 96";
  EXPECT_EQ(r[97], '\0');
}

TEST(RecordClear, AFileOutsideTheSchemaLeavesTheBufferUntouched) {
  std::vector<char> r(98, 'x');
  // The numbers lie below the schema, just past its last file, which is 3, and far beyond it. None
  // has a layout to blank by, so the call must do nothing.
  for (int f : {-1, 4, 21}) record_clear(static_cast<FileNo>(f), r.data());
  EXPECT_EQ(r, std::vector<char>(98, 'x'));
}

TEST(RecordClear, PfxTransIsTenBlanksNulFiveBlanksNul) {
  std::vector<char> r = filled(kPfxTrans, 'x');
  record_clear(kPfxTrans, r.data());
  EXPECT_EQ(std::string(r.data(), r.size()),
            std::string(10, ' ') + '\0' + std::string(5, ' ') + '\0');
}

TEST(FieldsCopy, CopiesOnlyTheElementsBothLayoutsHold) {
  std::vector<char> from = filled(kPfxTrans, 0);
  record_clear(kPfxTrans, from.data());
  // Element 12 is the one both layouts hold. Element 11 has no place in the destination and is
  // skipped. 15 and 17 are set only in the destination and must survive the copy.
  set_field(from.data(), kPfxTrans, 11, "DL1ABC");
  set_field(from.data(), kPfxTrans, 12, "DL");
  std::vector<char> to = filled(kPrefix, 0);
  record_clear(kPrefix, to.data());
  set_field(to.data(), kPrefix, 15, "Germany");
  set_field(to.data(), kPrefix, 17, "14");
  fields_copy(from.data(), to.data(), file_layouts[kPfxTrans], file_layouts[kPrefix]);
  EXPECT_EQ(get_field(to.data(), kPrefix, 12), "DL   ");
  // "Germany" is 7 characters and comes back with 18 blanks, the full field width of 25.
  EXPECT_EQ(get_field(to.data(), kPrefix, 15), "Germany" + std::string(18, ' '));
  EXPECT_EQ(get_field(to.data(), kPrefix, 17), "14");
}

TEST(FieldsCopy, SameLayoutCopiesEveryFieldAndDisjointLayoutsNothing) {
  std::vector<char> a = testing::contact("261222", "12:00:00", "K1ABC", "hello", "05");
  std::vector<char> b = filled(kLogbook, 0);
  record_clear(kLogbook, b.data());
  fields_copy(a.data(), b.data(), file_layouts[kLogbook], file_layouts[kLogbook]);
  // Whole buffers are compared, so blanks and terminators must match as well as the text.
  EXPECT_EQ(a, b);

  std::vector<char> off = filled(kOffset, 'q');
  const std::vector<char> before = off;
  fields_copy(a.data(), off.data(), file_layouts[kLogbook], file_layouts[kOffset]);
  EXPECT_EQ(off, before);
}

TEST(FieldsCopy, AShortTextKeepsTheDestinationsBytesBehindItsTerminator) {
  std::vector<char> from = filled(kPfxTrans, 0);
  record_clear(kPfxTrans, from.data());
  char* pfx = from.data() + field_offset(12, file_layouts[kPfxTrans]);
  // The text is ended by hand after 2 of the field's 5 characters. The blanks from record_clear
  // still follow it in the source and must not be copied.
  pfx[0] = 'G';
  pfx[1] = 'M';
  pfx[2] = '\0';
  std::vector<char> to = filled(kPrefix, 'z');
  fields_copy(from.data(), to.data(), file_layouts[kPfxTrans], file_layouts[kPrefix]);
  const char* dest = to.data() + field_offset(12, file_layouts[kPrefix]);
  // Six bytes are the field's width of 5 and its terminator. Only "GM" and its terminator are
  // written, so three old bytes stay, even in the place of the field's own terminator. The length
  // is passed because the text holds a zero byte.
  EXPECT_EQ(std::string(dest, 6), std::string("GM\0zzz", 6));
}

TEST(FieldsCopy, AnUnterminatedSourceFieldStopsAtItsWidth) {
  std::vector<char> from = filled(kPfxTrans, 'A');  // no terminator anywhere
  std::vector<char> to = filled(kPrefix, 'z');
  fields_copy(from.data(), to.data(), file_layouts[kPfxTrans], file_layouts[kPrefix]);
  const char* dest = to.data() + field_offset(12, file_layouts[kPrefix]);
  // With no terminator in the source, the copy takes 5 characters, adds a terminator itself and
  // leaves the seventh byte, which belongs to the next field, alone. An unbounded string copy
  // would run on through the whole record.
  EXPECT_EQ(std::string(dest, 7), std::string("AAAAA\0z", 7));
}

}  // namespace
}  // namespace logbook
