// Processes that meet on one database: two opening it at the same moment, and one
// killed while it adds records. The in_use marks (taken under a file lock) let exactly
// one process in at a time; a run that never closes leaves them set, so the folder is
// refused until mklogbook builds it again.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/workload.h"
#include "support/records_db.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChildEnd;
using testing::Pipe;

bool long_runs() {
  const char* flag = std::getenv("LOGBOOK_LONG");
  return flag != nullptr && std::string(flag) == "1";
}

const FileNo kLogbookOnly[] = {testing::kLogbook, -1};
const char* const kIndexNames[] = {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"};

void build_logbook(const testing::TempDir& dir) {
  testing::ProgramRun run;
  run.path = LOGBOOK_MKLOGBOOK_PATH;
  run.dir = dir.path();
  ASSERT_EQ(testing::run_program(run).exit_status, 0);
}

std::vector<int> in_use_marks(const testing::TempDir& dir) {
  std::vector<int> marks;
  for (const char* name : kIndexNames) marks.push_back(testing::file_i16(dir.file(name), 16));
  return marks;
}

TEST(Processes, OfTwoOpeningTheSameLogbookAtOnceExactlyOneWins) {
  const int rounds = long_runs() ? 4000 : 400;
  testing::TempDir dir;
  build_logbook(dir);
  const std::string prefix = dir.path() + "/";
  const std::vector<int> closed = {0, 0, 0, 0};
  std::array<int, 2> wins{};

  for (int round = 0; round < rounds; ++round) {
    Pipe go;
    Pipe won;
    Pipe release;
    std::array<testing::Child, 2> children;
    for (int c = 0; c < 2; ++c) {
      children[static_cast<std::size_t>(c)] = testing::start_child(
          [&, c] {
            go.close_write();
            won.close_read();
            release.close_write();
            if (go.get() < 0) return 3;
            if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 4;
            won.put(static_cast<char>('0' + c));
            if (release.get() < 0) return 5;
            close_database();
            return 0;
          },
          10);
    }
    won.close_write();
    go.put('g');
    go.put('g');
    const int winner = won.get() - '0';
    ASSERT_TRUE(winner == 0 || winner == 1) << "round " << round << ": nobody won";
    const auto w = static_cast<std::size_t>(winner);
    const ChildEnd loser = testing::finish_child(children[1 - w]);
    EXPECT_EQ(loser.exit_status, 1) << "round " << round << ": " << testing::describe(loser);
    EXPECT_TRUE(testing::shows_on_status_line(loser.out, "Index corrupted")) << loser.out;
    EXPECT_EQ(in_use_marks(dir), (std::vector<int>{1, 1, 1, 1})) << "round " << round;
    release.put('r');
    const ChildEnd end = testing::finish_child(children[w]);
    ASSERT_EQ(end.exit_status, 0) << "round " << round << ": " << testing::describe(end);
    ASSERT_EQ(in_use_marks(dir), closed) << "round " << round;
    ++wins[w];
  }
  // After the last winner closed, the files open again.
  ASSERT_EQ(open_database(prefix.c_str(), kLogbookOnly), 0);
  close_database();
  std::cout << rounds << " rounds: the first child won " << wins[0] << ", the second " << wins[1]
            << "\n";
}

// A contact with a primary key of its own for every i below a million.
testing::Record numbered_contact(int i) {
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", (i / 3600) % 24, (i / 60) % 60, i % 60);
  return testing::contact("260101", time, "K" + std::to_string(i) + "ABC", "killed run");
}

TEST(Processes, ARunKilledInTheMiddleOfAddsLeavesItsFilesRefusedUntilRebuilt) {
  const int rounds = long_runs() ? 400 : 30;
  for (int round = 0; round < rounds; ++round) {
    testing::TempDir dir;
    build_logbook(dir);
    const std::string prefix = dir.path() + "/";
    const std::vector<std::uint8_t> header_at_opening = testing::read_file(dir.file("LOGBOOK.dat"));

    Pipe progress;
    const testing::Child child = testing::start_child(
        [&] {
          progress.close_read();
          if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 3;
          for (int i = 0;; ++i) {
            if (record_add(testing::kLogbook, numbered_contact(i).data()) != 0) return 4;
            progress.put('+');
          }
        },
        60);
    progress.close_write();
    // Kill it after a number of adds that differs from round to round, so that the
    // kill lands in splits of different depths and at different points of an add.
    const int adds = 1 + round * 53 % 400;
    for (int i = 0; i < adds; ++i) ASSERT_EQ(progress.get(), '+') << "round " << round;
    kill(child.pid, SIGKILL);
    const ChildEnd killed = testing::finish_child(child);
    ASSERT_EQ(killed.signal, SIGKILL) << testing::describe(killed);

    // The data-file header is as it was at opening; every index keeps its mark.
    const std::vector<std::uint8_t> data = testing::read_file(dir.file("LOGBOOK.dat"));
    ASSERT_GE(data.size(), header_at_opening.size());
    EXPECT_TRUE(std::equal(header_at_opening.begin(), header_at_opening.end(), data.begin()));
    EXPECT_EQ(in_use_marks(dir), (std::vector<int>{1, 1, 1, 1})) << "round " << round;

    const ChildEnd refused = testing::run_child([&] {
      static_cast<void>(open_database(prefix.c_str(), kLogbookOnly));
      return 0;
    });
    EXPECT_EQ(refused.exit_status, 1) << testing::describe(refused);
    EXPECT_NE(refused.out.find("\n" + prefix + "LOGBOOK.x01"), std::string::npos) << refused.out;
    EXPECT_TRUE(testing::shows_on_status_line(refused.out, "Index corrupted")) << refused.out;

    // mklogbook makes the folder usable again, as a new empty database.
    build_logbook(dir);
    ASSERT_EQ(open_database(prefix.c_str(), kLogbookOnly), 0);
    testing::Record r = numbered_contact(0);
    EXPECT_EQ(record_first(testing::kLogbook, 1, r.data()), -1);
    EXPECT_EQ(record_add(testing::kLogbook, numbered_contact(0).data()), 0);
    EXPECT_EQ(record_first(testing::kLogbook, 1, r.data()), 0);
    close_database();
  }
  std::cout << rounds << " runs killed in the middle of adds, each refused and rebuilt\n";
}

}  // namespace
}  // namespace logbook
