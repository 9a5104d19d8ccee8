// logbook-station-bench: the log as the hub of the station, measured from outside with
// the real programs. On a log of N contacts (the benchmark workload's, added through the
// engine):
//
//   the floor    `logbook --version`, the start-up and exit of the program alone
//   owner        `logbook serve` holds the log; C clients at once, each a real
//                `logbook find CALL` for a call in the log, timed from spawn to exit
//   no owner     the same finds with serve stopped: the clients share the log as readers
//   datagram     a "QSO Logged" datagram sent to `logbook serve --udp`, timed to the
//                line serve prints for the contact it stored, and to the first `logbook
//                find` that shows it (runs when serve takes --udp)
//   awards       `logbook awards` alone on the log, one run after another: the table,
//                JSON, and CSV by source (runs when the program has the command)
//
// Each batch runs one client at a time too, which shows what concurrency adds.
//
//   logbook-station-bench [--records N] [--clients C] [--rounds R] [--datagrams D]
//                         [--dir DIR] [--logbook PATH]
//
// The log is made in DIR/logbook-station-bench-N (DIR: /tmp) and kept there: a later
// run with the same N takes it as it is, unless a run stopped while serve held it.
// PATH is the logbook program, by default the one beside this program.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <logbook/logbook.h>

#include "../workload.h"
#include "datagram_phase.h"
#include "runs.h"
#include "serve_process.h"

namespace logbook::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int records = 1000000;
  int clients = 100;
  int rounds = 5;
  int datagrams = 200;
  std::string dir = "/tmp";
  std::string logbook;
};

// The mark of a log this benchmark made whole and closed: the number of contacts.
constexpr const char* kBuiltMark = "station-bench.built";

pid_t owner_pid = -1;  // a running serve, stopped when the benchmark fails

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-station-bench: %s\n", what.c_str());
  if (owner_pid > 0) {
    kill(owner_pid, SIGTERM);
    static_cast<void>(wait_for(owner_pid));
  }
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options o;
  o.logbook = (std::filesystem::absolute(argv[0]).parent_path() / "logbook").string();
  if (argc % 2 == 0) fail("every option takes a value");
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--records") {
      o.records = std::atoi(value);
    } else if (name == "--clients") {
      o.clients = std::atoi(value);
    } else if (name == "--rounds") {
      o.rounds = std::atoi(value);
    } else if (name == "--datagrams") {
      o.datagrams = std::atoi(value);
    } else if (name == "--dir") {
      o.dir = std::filesystem::absolute(value).string();
    } else if (name == "--logbook") {
      o.logbook = std::filesystem::absolute(value).string();
    } else {
      fail("unknown option " + name);
    }
  }
  if (o.records < 1 || o.clients < 1 || o.rounds < 1 || o.datagrams < 0) {
    fail("--records, --clients and --rounds must be positive, --datagrams not negative");
  }
  if (access(o.logbook.c_str(), X_OK) != 0) fail("no logbook program at " + o.logbook);
  return o;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void mark_built(int records) {
  std::ofstream(kBuiltMark) << records << "\n";
}

// Enters the folder of the log of records contacts, making the log unless a run before
// left it whole. The workload's calls, one per contact.
std::vector<std::string> enter_log(const Options& o) {
  const std::filesystem::path folder =
      std::filesystem::path(o.dir) / ("logbook-station-bench-" + std::to_string(o.records));
  const Clock::time_point start = Clock::now();
  const Workload workload = make_workload(o.records, 20261223);
  std::vector<std::string> calls;
  for (const Contact& c : workload.contacts) calls.push_back(c.call);
  int built = 0;
  std::ifstream(folder / kBuiltMark) >> built;
  if (built == o.records) {
    std::filesystem::current_path(folder);
    std::printf("log of %d contacts in %s, kept from a run before\n", o.records, folder.c_str());
    return calls;
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  if (create_database("", 0) != 0) fail("cannot make the log in " + folder.string());
  const FileNo files[] = {0, -1};
  if (open_database("", files) != 0) fail("cannot open the log");
  for (const Contact& c : workload.contacts) {
    const Image image = image_of(c);
    if (record_add(0, image.data()) != 0) fail("the workload's contacts could not be added");
  }
  close_database();
  mark_built(o.records);
  std::printf("log of %d contacts made in %s in %.1f s\n", o.records, folder.c_str(),
              seconds_since(start));
  return calls;
}

// How often each form of `logbook awards` runs.
constexpr int kAwardsRuns = 5;

// True when the program has the awards command (`logbook awards --help` succeeds).
bool has_awards(const std::string& logbook) {
  const std::vector<Timed> help = run_batch(logbook, {{"awards", "--help"}}, false);
  return help.front().status == 0;
}

void print_row(const std::string& label, const std::vector<Timed>& runs, bool must_succeed = true) {
  std::vector<double> times;
  for (const Timed& run : runs) {
    if (must_succeed && run.status != 0) {
      fail(label + ": a run ended with status " + std::to_string(run.status));
    }
    times.push_back(run.ms);
  }
  const Spread s = spread_of(times);
  std::printf("%-44s %8.2f %8.2f %8.2f %8.2f\n", label.c_str(), s.median, s.p90, s.p99, s.max);
  std::fflush(stdout);
}

// One batch one client at a time, then rounds batches all at once, each of C runs of
// the program with the arguments arguments_of(round, client).
template <typename Arguments>
void measure(const Options& o, const std::string& name, Arguments arguments_of) {
  const auto batch = [&](int round) {
    std::vector<std::vector<std::string>> arguments;
    for (int client = 0; client < o.clients; ++client) {
      arguments.push_back(arguments_of(round, client));
    }
    return arguments;
  };
  print_row(name + ", one at a time", run_batch(o.logbook, batch(0), false));
  std::vector<Timed> all;
  for (int round = 1; round <= o.rounds; ++round) {
    const std::vector<Timed> runs = run_batch(o.logbook, batch(round), true);
    print_row(name + ", " + std::to_string(o.clients) + " at once, round " + std::to_string(round),
              runs);
    all.insert(all.end(), runs.begin(), runs.end());
  }
  print_row(name + ", every round", all);
}

}  // namespace
}  // namespace logbook::bench

int main(int argc, char** argv) {
  using namespace logbook::bench;
  const Options o = parse(argc, argv);
  const std::vector<std::string> calls = enter_log(o);
  const bool udp = serve_takes_udp(o.logbook);
  std::printf("%u cores; %d clients, %d rounds; from spawn to exit, ms:\n",
              std::thread::hardware_concurrency(), o.clients, o.rounds);
  std::printf("%-44s %8s %8s %8s %8s\n", "", "median", "p90", "p99", "max");

  measure(o, "logbook --version", [](int, int) { return std::vector<std::string>{"--version"}; });
  const auto find = [&](int round, int client) {
    const std::size_t at =
        (static_cast<std::size_t>(client) * 7919 + static_cast<std::size_t>(round) * 104729) %
        calls.size();
    return std::vector<std::string>{"find", calls[at]};
  };

  std::filesystem::remove(kBuiltMark);  // until serve has closed the log again
  std::vector<std::string> serve = {"serve"};
  if (udp) serve.insert(serve.end(), {"--udp", "off"});
  owner_pid = start_owner(o.logbook, serve);
  if (owner_pid < 0) fail("`logbook serve` did not start");
  measure(o, "find through the owner", find);
  if (!stop_owner(owner_pid)) fail("`logbook serve` did not close the log cleanly");
  owner_pid = -1;

  measure(o, "find with no owner", find);

  if (has_awards(o.logbook)) {
    for (const std::vector<std::string>& awards : {std::vector<std::string>{"awards"},
                                                   {"awards", "--format", "json"},
                                                   {"awards", "--by-source", "--format", "csv"}}) {
      std::string label;
      for (const std::string& word : awards) label += (label.empty() ? "" : " ") + word;
      print_row(
          label + ", " + std::to_string(kAwardsRuns) + " runs",
          run_batch(o.logbook, std::vector<std::vector<std::string>>(kAwardsRuns, awards), false));
    }
  } else {
    std::puts("awards: skipped, this logbook has no `awards` command");
  }

  if (!udp) {
    std::puts(
        "datagram to stored contact: skipped, this `logbook serve` takes no --udp (it has no "
        "UDP intake yet)");
  } else if (o.datagrams > 0) {
    const std::string port = free_udp_port();
    owner_pid = start_owner(o.logbook, {"serve", "--udp", "127.0.0.1:" + port});
    if (owner_pid < 0) fail("`logbook serve --udp` did not start");
    const DatagramTimes times = datagram_phase(o.logbook, port, o.datagrams);
    if (!times.problem.empty()) fail(times.problem);
    if (!stop_owner(owner_pid)) fail("`logbook serve` did not close the log cleanly");
    owner_pid = -1;
    print_row("datagram sent to serve's line for it", times.stored);
    print_row("datagram sent to `logbook find` showing it", times.found);
  }
  mark_built(o.records);
  return 0;
}
