// Runs that end in the middle of their work: a child adds, updates and deletes contacts
// and is killed (SIGKILL, SIGINT, SIGTERM), runs out of disk, or meets a failing host
// call, at a point that differs from round to round. After `logbook repair` every
// contact whose operation returned is there with its exact bytes, every contact whose
// delete returned is gone, the operation in flight went one way or the other, and
// `logbook check` finds the folder sound.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "platform/host.h"
#include "reliability/child_process.h"
#include "reliability/workload.h"
#include "support/records_db.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

using testing::ChildEnd;
using testing::kLogbook;
using testing::Record;
using Contacts = std::map<std::string, Record>;

const FileNo kLogbookOnly[] = {kLogbook, -1};
constexpr int kPrefilled = 300;

bool long_runs() {
  const char* flag = std::getenv("LOGBOOK_LONG");
  return flag != nullptr && std::string(flag) == "1";
}

int rounds(int normal) {
  return long_runs() ? normal * 10 : normal;
}

// A contact of its own for every serial; call signs, prefixes and zones repeat, so
// every key but the first holds runs of equal values.
Record numbered_contact(int serial, const std::string& comment) {
  char dt[16];
  char time[16];
  std::snprintf(dt, sizeof dt, "%02d%02d%02d", 90 + serial % 10, 1 + serial / 28 % 12,
                1 + serial % 28);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", serial / 3600 % 24, serial / 60 % 60,
                serial % 60);
  const std::string call = "DL" + std::to_string(serial % 40) + "KR";
  char zone[4];
  std::snprintf(zone, sizeof zone, "%02d", serial % 37);
  Record r = testing::contact(dt, time, call, comment, zone);
  testing::set_field(r.data(), kLogbook, testing::kPf1, "DL" + std::to_string(serial % 9));
  return r;
}

struct Op {
  enum Kind { Add, RefusedAdd, Update, Delete } kind = Add;
  std::string key;  // the key 1 value of the contact updated or deleted
  Record record;    // the contact added, or the new version of the one updated
};

// The next operation for a log that holds contacts: the same sequence for the same
// generator state and contacts, in the child that runs it and in the test that
// replays it.
Op next_op(const Contacts& contacts, std::mt19937& rng, int& serial) {
  Op op;
  const auto roll = static_cast<unsigned>(rng() % 100);
  if (contacts.empty() || roll < 45) {
    op.record = numbered_contact(serial++, "added");
    return op;
  }
  auto pick = contacts.begin();
  std::advance(pick, static_cast<long>(rng() % contacts.size()));
  op.key = pick->first;
  if (roll < 52) {
    op.kind = Op::RefusedAdd;
    op.record = pick->second;
  } else if (roll < 78) {
    op.kind = Op::Update;
    // Half the updates move the contact to a primary key of its own.
    op.record = rng() % 2 == 0 ? numbered_contact(serial++, "moved") : pick->second;
    testing::set_field(op.record.data(), kLogbook, 10, "updated " + std::to_string(rng() % 1000));
    testing::set_field(op.record.data(), kLogbook, 19, std::to_string(10 + rng() % 30));
  } else {
    op.kind = Op::Delete;
  }
  return op;
}

void apply_op(Contacts& contacts, const Op& op) {
  switch (op.kind) {
    case Op::Add:
      contacts[testing::key_of(op.record.data(), kLogbook, 1)] = op.record;
      break;
    case Op::RefusedAdd:
      break;
    case Op::Update:
      contacts.erase(op.key);
      contacts[testing::key_of(op.record.data(), kLogbook, 1)] = op.record;
      break;
    case Op::Delete:
      contacts.erase(op.key);
      break;
  }
}

// SIGKILL cannot be held off while the kernel copies a record write, and a write that
// spans two pages can then stop at the page boundary: the one record in flight may be
// left half old, half new. True when the open LOGBOOK holds every record that before
// and after agree on, exactly, and nothing else but at most one record besides.
bool every_returned_operation_kept(const Contacts& before, const Contacts& after) {
  Record r = testing::blank_record(kLogbook);
  std::size_t agreed_seen = 0;
  int others = 0;
  for (int rc = record_first(kLogbook, 1, r.data()); rc == 0;
       rc = record_next(kLogbook, 1, r.data())) {
    const std::string key = testing::key_of(r.data(), kLogbook, 1);
    const auto b = before.find(key);
    const auto a = after.find(key);
    if (b != before.end() && a != after.end() && b->second == a->second) {
      if (r != b->second) return false;
      ++agreed_seen;
    } else if (++others > 1) {
      return false;
    }
  }
  std::size_t agreed = 0;
  for (const auto& [key, record] : before) {
    const auto a = after.find(key);
    if (a != after.end() && a->second == record) ++agreed;
  }
  return agreed_seen == agreed;
}

// Runs op on the open LOGBOOK; false when the engine answers otherwise than the model.
bool run_op(const Op& op) {
  Record found = testing::blank_record(kLogbook);
  switch (op.kind) {
    case Op::Add:
      return record_add(kLogbook, op.record.data()) == 0;
    case Op::RefusedAdd:
      return record_add(kLogbook, op.record.data()) == -1 && errno == DUPLICATE;
    case Op::Update:
      return record_find(kLogbook, 1, op.key.c_str(), found.data()) == 0 &&
             record_update(kLogbook, op.record.data()) == 0;
    case Op::Delete:
      return record_find(kLogbook, 1, op.key.c_str(), found.data()) == 0 &&
             record_delete(kLogbook) == 0;
  }
  return false;
}

// How a round's run is made to end.
enum class Ending { Kill, FullDisk, HostFault };

struct Round {
  Ending ending = Ending::Kill;
  int signal = SIGKILL;
  unsigned seed = 0;
};

std::string describe(const Round& r) {
  const char* how = r.ending == Ending::Kill       ? strsignal(r.signal)
                    : r.ending == Ending::FullDisk ? "full disk"
                                                   : "host fault";
  return std::string(how) + ", seed " + std::to_string(r.seed);
}

testing::ProgramResult run_tool(const std::string& dir, const char* command) {
  testing::ProgramRun run;
  run.path = LOGBOOK_TOOL_PATH;
  run.args = {"-d", dir, command};
  return testing::run_program(run);
}

class KilledRuns : public ::testing::Test {
 protected:
  // One folder of kPrefilled contacts, closed cleanly, copied into every round.
  static void SetUpTestSuite() {
    template_dir_ = new testing::TempDir;
    testing::create_files(template_dir_->path() + "/", {kLogbook});
    const ChildEnd end = testing::run_child([] {
      if (open_database((template_dir_->path() + "/").c_str(), kLogbookOnly) != 0) return 3;
      for (int i = 0; i < kPrefilled; ++i) {
        if (record_add(kLogbook, numbered_contact(1000000 + i, "before").data()) != 0) return 4;
      }
      close_database();
      return 0;
    });
    ASSERT_EQ(end.exit_status, 0) << testing::describe(end);
  }
  static void TearDownTestSuite() {
    delete template_dir_;
    template_dir_ = nullptr;
  }

  static Contacts prefilled() {
    Contacts contacts;
    for (int i = 0; i < kPrefilled; ++i) {
      const Record r = numbered_contact(1000000 + i, "before");
      contacts[testing::key_of(r.data(), kLogbook, 1)] = r;
    }
    return contacts;
  }

  // Runs one round in a fresh copy of the prefilled folder and checks what it leaves.
  void run_round(const Round& round) {
    testing::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(template_dir_->path())) {
      std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    }
    const std::string prefix = dir.path() + "/";
    std::mt19937 plan(round.seed);
    const auto target_acks = static_cast<unsigned>(plan() % 250);
    const auto pause_us = static_cast<unsigned>(plan() % 400);
    const auto fault_at = static_cast<unsigned>(1 + plan() % 2500);
    const auto disk_room = static_cast<unsigned>(plan() % 6000);
    const auto op_seed = static_cast<unsigned>(plan());

    testing::Pipe acks;
    const testing::Child child = testing::start_child(
        [&] {
          acks.close_read();
          if (round.ending == Ending::FullDisk) {
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t size = std::filesystem::file_size(dir.file("LOGBOOK.dat")) + disk_room;
            const rlimit limit{size, size};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
          }
          if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 91;
          if (round.ending == Ending::HostFault) {
            host_fail_nth(fault_at % 2 == 0 ? HostCall::Write : HostCall::Read, fault_at);
          }
          Contacts contacts = prefilled();
          std::mt19937 rng(op_seed);
          int serial = 0;
          for (int i = 0; i < 3000; ++i) {
            const Op op = next_op(contacts, rng, serial);
            if (!run_op(op)) return 92;
            apply_op(contacts, op);
            acks.put('+');
          }
          close_database();
          return 0;
        },
        120);
    acks.close_write();
    if (round.ending == Ending::Kill) {
      for (unsigned i = 0; i < target_acks; ++i) ASSERT_EQ(acks.get(), '+') << describe(round);
      usleep(pause_us);
      kill(child.pid, round.signal);
    }
    int returned = round.ending == Ending::Kill ? static_cast<int>(target_acks) : 0;
    while (acks.get() == '+') ++returned;
    const ChildEnd end = testing::finish_child(child);
    if (round.ending == Ending::Kill) {
      ASSERT_TRUE(end.signal == round.signal || end.exit_status == 0)
          << describe(round) << ": " << testing::describe(end);
    } else {
      ASSERT_TRUE(end.exit_status == 1 || end.exit_status == 0)
          << describe(round) << ": " << testing::describe(end);
      if (end.exit_status == 1) {
        EXPECT_TRUE(testing::shows_on_status_line(end.out, "Disk i/o error")) << end.out;
      }
    }

    // The contacts before and after the operation in flight.
    Contacts before = prefilled();
    std::mt19937 rng(op_seed);
    int serial = 0;
    for (int i = 0; i < returned; ++i) apply_op(before, next_op(before, rng, serial));
    Contacts after = before;
    apply_op(after, next_op(after, rng, serial));

    const testing::ProgramResult repaired = run_tool(dir.path(), "repair");
    ASSERT_EQ(repaired.exit_status, 0) << describe(round) << "\n" << repaired.out << repaired.err;
    const ChildEnd verified = testing::run_child([&] {
      if (open_database(prefix.c_str(), kLogbookOnly) != 0) return 80;
      testing::Model model;
      // 0: the operation in flight left no trace; 1: it went through.
      model[kLogbook] = before;
      int rc = testing::verify_file(kLogbook, model);
      if (rc != 0) {
        model[kLogbook] = after;
        rc = testing::verify_file(kLogbook, model) == 0 ? 1 : rc;
      }
      if (rc > 1 && round.signal == SIGKILL && every_returned_operation_kept(before, after)) {
        rc = 2;
      }
      close_database();
      return rc;
    });
    EXPECT_TRUE(verified.exit_status == 0 || verified.exit_status == 1 || verified.exit_status == 2)
        << describe(round) << ", " << returned
        << " operations returned: " << testing::describe(verified);
    tally_.in_flight_done += verified.exit_status == 1 ? 1 : 0;
    tally_.torn += verified.exit_status == 2 ? 1 : 0;
    tally_.fatal += end.exit_status == 1 ? 1 : 0;
    tally_.operations += returned;
    const testing::ProgramResult checked = run_tool(dir.path(), "check");
    EXPECT_EQ(checked.exit_status, 0) << describe(round) << "\n" << checked.out << checked.err;
  }

  // What the rounds of a test saw, for its closing line.
  struct Tally {
    int fatal = 0;           // runs that ended with the fatal report
    int in_flight_done = 0;  // runs whose operation in flight went through
    long operations = 0;     // operations that returned before the end
    int torn = 0;            // runs whose record in flight SIGKILL cut at a page boundary
  };
  std::string tally(int n) const {
    return std::to_string(n) + " runs, " + std::to_string(tally_.operations) +
           " operations returned, " + std::to_string(tally_.fatal) + " fatal reports, " +
           std::to_string(tally_.in_flight_done) + " operations in flight went through, " +
           std::to_string(tally_.torn) + " left their record cut at a page boundary";
  }

  Tally tally_;
  static testing::TempDir* template_dir_;
};

testing::TempDir* KilledRuns::template_dir_ = nullptr;

unsigned round_seed(unsigned round) {
  const char* seed = std::getenv("LOGBOOK_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10))
                         : 7919u * round + 17u;
}

// How a parameterised round ends, its rounds by default, and its name.
struct EndingCase {
  Ending ending;
  int signal;
  int rounds;
  const char* name;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class EndedRuns : public KilledRuns, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndedRuns, EveryReturnedOperationSurvivesARepairAndTheOneInFlightGoesOneWay) {
  const EndingCase c = GetParam();
  const int n = rounds(c.rounds);
  for (int i = 0; i < n; ++i) {
    run_round({c.ending, c.signal, round_seed(static_cast<unsigned>(i))});
    if (HasFatalFailure()) return;
  }
  std::cout << c.name << ": " << tally(n) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedRuns,
                         ::testing::Values(EndingCase{Ending::Kill, SIGKILL, 120, "SIGKILL"},
                                           EndingCase{Ending::Kill, SIGINT, 60, "SIGINT"},
                                           EndingCase{Ending::Kill, SIGTERM, 60, "SIGTERM"},
                                           EndingCase{Ending::FullDisk, 0, 40, "FullDisk"},
                                           EndingCase{Ending::HostFault, 0, 40, "HostFault"}),
                         [](const ::testing::TestParamInfo<EndingCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace logbook
