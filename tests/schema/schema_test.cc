#include <gtest/gtest.h>
#include <logbook/logbook.h>

namespace logbook {
namespace {

TEST(Schema, RecordSizesOfTheFourFiles) {
  EXPECT_EQ(record_size(0), 98);
  EXPECT_EQ(record_size(1), 49);
  EXPECT_EQ(record_size(2), 17);
  EXPECT_EQ(record_size(3), 51);
}

}  // namespace
}  // namespace logbook
