// Processes that meet on one database: two opening it at the same moment, and one
// interrupted while it adds records. The in_use marks (taken under a file lock) let
// exactly one process in at a time; a run that never closes leaves them set, so the
// folder is refused until `logbook repair` has mended it, with every contact kept.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/workload.h"
#include "support/engine_settings.h"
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

// The bytes of every file of the folder, by name.
std::map<std::string, std::vector<std::uint8_t>> folder_bytes(const testing::TempDir& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = testing::read_file(entry.path().string());
  }
  return files;
}

// An open-file-description lock on one index, as a running program holds it.
class IndexLock {
 public:
  explicit IndexLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    taken_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &whole) == 0;
  }
  ~IndexLock() { release(); }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;
  bool taken() const { return taken_; }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool taken_ = false;
};

TEST(Processes, ABusyOpenLeavesEveryFileOfTheCallAsItFoundIt) {
  const testing::EngineDefaults defaults;
  testing::TempDir dir;
  const std::string prefix = dir.path() + "/";
  testing::create_files(
      prefix, {testing::kLogbook, testing::kPrefix, testing::kPfxTrans, testing::kOffset});
  const auto before = folder_bytes(dir);
  // The second index of the third file of the list: LOGBOOK, PREFIX and PFX_TRAN.x01
  // are open and marked in use when it is met.
  IndexLock held(dir.file("PFX_TRAN.x02"));
  ASSERT_TRUE(held.taken());
  const FileNo all[] = {testing::kLogbook, testing::kPrefix, testing::kPfxTrans, testing::kOffset,
                        -1};
  set_open_answers_busy(true);
  errno = 0;
  EXPECT_EQ(open_database(prefix.c_str(), all), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(folder_bytes(dir), before);
  // Nothing of the call is open in this process: a list of its files opens at once.
  const FileNo first_two[] = {testing::kLogbook, testing::kPrefix, -1};
  EXPECT_EQ(open_database(prefix.c_str(), first_two), 0);
  close_database();
  held.release();
  EXPECT_EQ(open_database(prefix.c_str(), all), 0);
  close_database();
  EXPECT_EQ(folder_bytes(dir), before);
}

TEST(Processes, WithoutAskingABusyIndexIsStillTheFatalReport) {
  testing::TempDir dir;
  build_logbook(dir);
  const std::string prefix = dir.path() + "/";
  IndexLock held(dir.file("LOGBOOK.x02"));
  ASSERT_TRUE(held.taken());
  const ChildEnd end = testing::run_child([&] {
    static_cast<void>(open_database(prefix.c_str(), kLogbookOnly));
    return 0;
  });
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_NE(end.out.find("Index corrupted"), std::string::npos) << end.out;
  EXPECT_EQ(in_use_marks(dir), std::vector<int>({0, 0, 0, 0}));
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

TEST(Processes, ARunInterruptedInTheMiddleOfAddsIsRefusedUntilRepairedAndLosesNoContact) {
  const int rounds = long_runs() ? 400 : 30;
  constexpr int kClosedBefore = 2000;
  testing::TempDir template_dir;
  build_logbook(template_dir);
  const ChildEnd filled = testing::run_child([&] {
    if (open_database((template_dir.path() + "/").c_str(), kLogbookOnly) != 0) return 3;
    for (int i = 0; i < kClosedBefore; ++i) {
      if (record_add(testing::kLogbook, numbered_contact(i).data()) != 0) return 4;
    }
    close_database();
    return 0;
  });
  ASSERT_EQ(filled.exit_status, 0) << testing::describe(filled);

  for (int round = 0; round < rounds; ++round) {
    testing::TempDir dir;
    for (const char* name :
         {"LOGBOOK.dat", "LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
      testing::write_file(dir.file(name), testing::read_file(template_dir.file(name)));
    }
    const std::string prefix = dir.path() + "/";
    const std::vector<std::uint8_t> header_at_opening = testing::read_file(dir.file("LOGBOOK.dat"));

    Pipe progress;
    const testing::Child child = testing::start_child(
        [&] {
          progress.close_read();
          if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 3;
          for (int i = kClosedBefore;; ++i) {
            if (record_add(testing::kLogbook, numbered_contact(i).data()) != 0) return 4;
            progress.put('+');
          }
        },
        60);
    progress.close_write();
    // Interrupt it after a number of adds that differs from round to round, so that it
    // lands in splits of different depths and at different points of an add.
    const int adds = 1 + round * 53 % 400;
    for (int i = 0; i < adds; ++i) ASSERT_EQ(progress.get(), '+') << "round " << round;
    kill(child.pid, round % 2 == 0 ? SIGINT : SIGKILL);
    int returned = adds;
    while (progress.get() == '+') ++returned;
    const ChildEnd interrupted = testing::finish_child(child);
    ASSERT_NE(interrupted.signal, 0) << testing::describe(interrupted);

    // The data-file header is as it was at opening; every index keeps its mark, and
    // the next open says why it is refused.
    const std::vector<std::uint8_t> data = testing::read_file(dir.file("LOGBOOK.dat"));
    ASSERT_GE(data.size(), header_at_opening.size());
    EXPECT_TRUE(std::equal(header_at_opening.begin(), header_at_opening.end(), data.begin()));
    EXPECT_EQ(in_use_marks(dir), (std::vector<int>{1, 1, 1, 1})) << "round " << round;
    const ChildEnd refused = testing::run_child([&] {
      static_cast<void>(open_database(prefix.c_str(), kLogbookOnly));
      return 0;
    });
    EXPECT_EQ(refused.exit_status, 1) << testing::describe(refused);
    EXPECT_EQ(refused.out.rfind(prefix +
                                    "LOGBOOK.x01: left open by a program that ended without "
                                    "closing it; run `logbook repair`\n\n" +
                                    prefix + "LOGBOOK.x01",
                                0),
              0u)
        << refused.out;
    EXPECT_TRUE(testing::shows_on_status_line(refused.out, "Index corrupted")) << refused.out;

    // logbook repair brings back every contact: those closed before and every add that
    // returned, and at most the one in flight.
    testing::ProgramRun repair;
    repair.path = LOGBOOK_TOOL_PATH;
    repair.args = {"-d", dir.path(), "repair"};
    const testing::ProgramResult repaired = testing::run_program(repair);
    ASSERT_EQ(repaired.exit_status, 0) << repaired.out << repaired.err;
    const ChildEnd counted = testing::run_child([&] {
      if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 3;
      testing::Record r = numbered_contact(0);
      for (int i = 0; i < kClosedBefore + returned; ++i) {
        const testing::Record expected = numbered_contact(i);
        const std::string key = testing::key_of(expected.data(), testing::kLogbook, 1);
        if (record_find(testing::kLogbook, 1, key.c_str(), r.data()) != 0 || r != expected) {
          return 4;
        }
      }
      int n = 0;
      for (int rc = record_first(testing::kLogbook, 2, r.data()); rc == 0;
           rc = record_next(testing::kLogbook, 2, r.data())) {
        ++n;
      }
      close_database();
      return n == kClosedBefore + returned || n == kClosedBefore + returned + 1 ? 0 : 5;
    });
    EXPECT_EQ(counted.exit_status, 0) << "round " << round << ", " << returned
                                      << " adds returned: " << testing::describe(counted);
  }
  std::cout << rounds << " runs interrupted in the middle of adds after " << kClosedBefore
            << " contacts closed cleanly, each refused, repaired and complete\n";
}

}  // namespace
}  // namespace logbook
