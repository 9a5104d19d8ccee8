// The library export on a real LOGBOOK opened in this process: the pieces it hands to
// its writer (the header, then one contact each in calendar order, those without a date
// last), the days asked for, and how a refused piece or a stop ends it.
#include "log/log_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

class LogExport : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::create_files(log_.path() + "/", {0});
    const FileNo files[] = {0, -1};
    ASSERT_EQ(open_database((log_.path() + "/").c_str(), files), 0);
    for (const auto& [dt, call] : std::vector<std::pair<const char*, const char*>>{
             {"261201", "DL1ABC"}, {"99ZZ01", "K1XX"}, {"991231", "G4XYZ"}, {"300101", "W1AW"}}) {
      const std::vector<char> r = testing::contact(dt, "12:00:00", call);
      ASSERT_EQ(record_add(0, r.data()), 0) << call;
    }
  }
  void TearDown() override { close_database(); }

  // Exports with put taking the pieces as refuse_at and stop_after say: the piece
  // numbered refuse_at (from 0, the header) is refused, and a stop is asked for once
  // stop_after contacts have been handed over.
  ExportReport run(const std::string& from, const std::string& to, int refuse_at = -1,
                   long stop_after = -1) {
    ExportControl control;
    control.put = [&](const std::string& piece) {
      pieces_.push_back(piece);
      return static_cast<int>(pieces_.size()) - 1 != refuse_at;
    };
    control.stop = [&] { return static_cast<long>(pieces_.size()) - 1 == stop_after; };
    return log_export(from, to, std::chrono::system_clock::from_time_t(1798200000), control);
  }

  testing::TempDir log_;
  std::vector<std::string> pieces_;
};

TEST_F(LogExport, HandsOverTheHeaderThenEachContactInCalendarOrderUndatedLast) {
  const ExportReport r = run("", "");
  EXPECT_EQ(r.contacts, 4);
  EXPECT_EQ(r.stored, 4);
  EXPECT_EQ(r.undated, 1);
  EXPECT_TRUE(r.written);
  ASSERT_EQ(pieces_.size(), 5u);
  EXPECT_EQ(pieces_[0].rfind("Exported by logbook ", 0), 0u) << pieces_[0];
  EXPECT_NE(pieces_[0].find("<PROGRAMID:7>LOGBOOK"), std::string::npos) << pieces_[0];
  EXPECT_NE(pieces_[0].find("<CREATED_TIMESTAMP:15>20261225 120000"), std::string::npos)
      << pieces_[0];
  const char* order[] = {"<CALL:4>W1AW", "<CALL:5>G4XYZ", "<CALL:6>DL1ABC", "<CALL:4>K1XX"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NE(pieces_[i + 1].find(order[i]), std::string::npos) << i << ": " << pieces_[i + 1];
    EXPECT_EQ(pieces_[i + 1].find("<EOR>"), pieces_[i + 1].size() - 6) << "one contact a piece";
  }
}

TEST_F(LogExport, TheDaysAskedForLeaveTheUndatedOutAndCountNoStoredRecords) {
  const ExportReport r = run("991231", "261231");
  EXPECT_EQ(r.contacts, 2);
  EXPECT_EQ(r.stored, 2);
  EXPECT_EQ(r.undated, 0);
  ASSERT_EQ(pieces_.size(), 3u);
  EXPECT_NE(pieces_[1].find("G4XYZ"), std::string::npos);
  EXPECT_NE(pieces_[2].find("DL1ABC"), std::string::npos);
}

TEST_F(LogExport, ARefusedPieceOrAStopEndsItWithNothingHandedOverAfter) {
  struct Case {
    int refuse_at;
    long stop_after;
    std::size_t pieces;
    long contacts;
    bool written;
  };
  for (const Case& c :
       {Case{0, -1, 1, 1, false}, Case{2, -1, 3, 2, false}, Case{-1, 1, 2, 1, true}}) {
    pieces_.clear();
    const ExportReport r = run("", "", c.refuse_at, c.stop_after);
    EXPECT_EQ(pieces_.size(), c.pieces) << c.refuse_at << " " << c.stop_after;
    EXPECT_EQ(r.contacts, c.contacts) << c.refuse_at << " " << c.stop_after;
    EXPECT_EQ(r.written, c.written) << c.refuse_at << " " << c.stop_after;
    EXPECT_EQ(r.stored, r.contacts) << "a walk ended early counts no stored records";
  }
}

}  // namespace
}  // namespace logbook
