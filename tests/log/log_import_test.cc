// The library import on a real LOGBOOK opened in this process: what its report says of
// each record (stored, changed, a duplicate, rejected), the side files it names and
// never writes over, where they go when they cannot go beside the input, and an import
// asked to stop half way.
#include "log/log_import.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/records_db.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

// Five records: a contact with a field the log does not hold; one whose comment is cut
// and whose CALL is given twice (a problem of the file); the first one again, to the
// second (a duplicate); one without a call; another QSO at the first one's key, whose
// start moves on by a second.
constexpr const char* kJune =
    "june\n<EOH>\n"
    "<CALL:6>DL1ABC<QSO_DATE:8>20260601<TIME_ON:4>1200<BAND:3>20m<MODE:2>CW<APP_X_Y:1>z<EOR>\n"
    "<CALL:5>G4XYZ<CALL:5>G4ABC<QSO_DATE:8>20260601<TIME_ON:6>120100"
    "<COMMENT:35>a comment of thirty-five bytes long<EOR>\n"
    "<CALL:6>DL1ABC<QSO_DATE:8>20260601<TIME_ON:6>120030<BAND:3>20m<MODE:2>CW<EOR>\n"
    "<QSO_DATE:8>20260601<TIME_ON:4>1203<EOR>\n"
    "<CALL:6>DL1ABC<QSO_DATE:8>20260601<TIME_ON:4>1200<BAND:3>40m<MODE:2>CW<EOR>\n";

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> side_paths(const ImportReport& report) {
  std::vector<std::string> paths;
  for (const SideFileOutcome& side : report.side_files) paths.push_back(side.path);
  return paths;
}

class LogImport : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::create_files(log_.path() + "/", {0});
    const FileNo files[] = {0, -1};
    ASSERT_EQ(open_database((log_.path() + "/").c_str(), files), 0);
    input_ = in_.file("june.adi");
    std::ofstream(input_) << kJune;
  }
  void TearDown() override { close_database(); }

  // A whole import of input_, stop asked as stop says.
  ImportReport import(const std::function<bool()>& stop = {}) {
    ImportRun run;
    ImportReport report;
    EXPECT_EQ(import_start(run, input_, "june.adi", log_.path(), report), ImportStart::started);
    ImportControl control;
    control.stop = stop;
    import_records(run, control, report);
    import_finish(run, control, report);
    return report;
  }

  testing::TempDir log_;
  testing::TempDir in_;
  std::string input_;
};

TEST_F(LogImport, CountsEachRecordOnceAndNamesTheSideFilesBesideTheInput) {
  const ImportReport r = import();
  EXPECT_EQ(r.read, 5);
  EXPECT_EQ(r.stored, 3);
  EXPECT_EQ(r.with_change, 2);
  EXPECT_EQ(r.changed_fields, (std::map<std::string, long>{{"COMMENT", 1}, {"TIME_ON", 1}}));
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_EQ(r.rejected, 1);
  EXPECT_EQ(r.reasons, (std::map<std::string, long>{{"CALL missing", 1}}));
  EXPECT_EQ(r.unknown, 1);
  EXPECT_EQ(r.problems, 1u);
  EXPECT_EQ(r.doubtful, 0u);
  EXPECT_FALSE(r.stopped);
  EXPECT_FALSE(r.place.in_log_folder);
  EXPECT_EQ(r.place.folder, in_.path());
  EXPECT_EQ(side_paths(r), (std::vector<std::string>{
                               in_.file("june.rejected.adi"), in_.file("june.changed.adi"),
                               in_.file("june.duplicates.adi"), in_.file("june.problems.txt")}));
  const std::string rejected = text_of(in_.file("june.rejected.adi"));
  EXPECT_EQ(rejected.rfind("Records of june.adi that logbook could not store\n", 0), 0u)
      << rejected;
  EXPECT_NE(rejected.find("Rejected: CALL is missing\n<QSO_DATE:8>20260601"), std::string::npos)
      << rejected;
  EXPECT_NE(text_of(in_.file("june.duplicates.adi"))
                .find("Duplicate: the same QSO as DL1ABC 2026-06-01 12:00:00 20m CW\n"),
            std::string::npos);

  // Everything stored is met again, and no side file of the first run is written over;
  // with no change to set aside, no changed file is made.
  const ImportReport again = import();
  EXPECT_EQ(again.read, 5);
  EXPECT_EQ(again.stored, 0);
  EXPECT_EQ(again.duplicates, 4);
  EXPECT_EQ(again.rejected, 1);
  EXPECT_EQ(side_paths(again), (std::vector<std::string>{in_.file("june.rejected-2.adi"), "",
                                                         in_.file("june.duplicates-2.adi"),
                                                         in_.file("june.problems-2.txt")}));
  EXPECT_EQ(text_of(in_.file("june.rejected.adi")), rejected);
}

TEST_F(LogImport, AStopComesBetweenTwoRecordsAndLeavesTheRestForASecondRun) {
  int asked = 0;
  const ImportReport stopped = import([&] { return ++asked > 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.read, 2);
  EXPECT_EQ(stopped.stored, 2);
  EXPECT_EQ(side_paths(stopped), (std::vector<std::string>{"", in_.file("june.changed.adi"), "",
                                                           in_.file("june.problems.txt")}));

  const ImportReport rest = import();
  EXPECT_FALSE(rest.stopped);
  EXPECT_EQ(rest.stored, 1);
  EXPECT_EQ(rest.duplicates, 3);
  EXPECT_EQ(rest.rejected, 1);
}

TEST_F(LogImport, StartsOnlyWhereTheInputCanBeReadAndTheSideFilesCanGo) {
  // An open file named through /proc: no place for side files beside it.
  std::FILE* open = std::fopen(input_.c_str(), "r");
  ASSERT_NE(open, nullptr);
  const std::string through_proc = "/proc/self/fd/" + std::to_string(fileno(open));
  struct Case {
    std::string path;
    std::string log_folder;
    ImportStart start;
    int error;
    std::string folder;
    std::string beside_why;
  };
  for (const Case& c : std::vector<Case>{
           {in_.file("july.adi"), log_.path(), ImportStart::unreadable, ENOENT, "", ""},
           {through_proc, log_.path(), ImportStart::started, 0, log_.path(), "a system folder"},
           {through_proc, "", ImportStart::no_side_folder, 0, "", "a system folder"},
       }) {
    ImportRun run;
    ImportReport report;
    EXPECT_EQ(import_start(run, c.path, c.path, c.log_folder, report), c.start) << c.path;
    EXPECT_EQ(report.error, c.error) << c.path;
    EXPECT_EQ(report.place.folder, c.folder) << c.path;
    EXPECT_EQ(report.place.beside_why, c.beside_why) << c.path;
    EXPECT_EQ(report.place.in_log_folder, !c.beside_why.empty()) << c.path;
  }
  std::fclose(open);
}

}  // namespace
}  // namespace logbook
