// logbook-recovery-bench: check and repair of a large LOGBOOK log, timed, with the peak
// memory of each in a child process of its own.
//
//   logbook-recovery-bench                 1,000,000 records
//   logbook-recovery-bench --records 100000 --dir /tmp --seed 7
//
// The log is the benchmark workload's contacts written straight into LOGBOOK.dat through
// the data-file codec; a first repair makes its four indexes. Then: check of that sound
// log; repair of a copy as a run that was killed after adding every record to a new log
// leaves it (data header of the new file, every index header empty and marked in use),
// so that repair recovers every record and rebuilds all four indexes; and that repair's
// own check of the result, which is part of its time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <logbook/logbook.h>

#include "../workload.h"
#include "storage/codec.h"
#include "storage/format.h"

namespace logbook::bench {
namespace {

struct Options {
  int records = 1000000;
  std::string dir = "/tmp";
  unsigned seed = 20261222;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-recovery-bench: %s\n", what.c_str());
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--records") {
      o.records = std::atoi(argv[i + 1]);
    } else if (a == "--dir") {
      o.dir = argv[i + 1];
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      fail("unknown option " + a);
    }
  }
  if (argc % 2 == 0) fail("every option takes a value");
  return o;
}

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
  int result = 0;
};

// Runs body in a child process; its wall time, peak resident memory and result.
template <typename Body>
Measure in_child(Body body) {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    Measure m;
    m.result = body();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    _exit(write(fds[1], &m, sizeof m) == sizeof m ? 0 : 3);
  }
  close(fds[1]);
  Measure m;
  const bool got = read(fds[0], &m, sizeof m) == sizeof m;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measured child failed");
  m.peak_kib = usage.ru_maxrss;
  return m;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// LOGBOOK.dat with the workload's contacts, in the order they are added, and empty
// indexes.
void make_log(const std::string& folder, const Options& o) {
  const Workload w = make_workload(o.records, o.seed);
  std::vector<std::uint8_t> bytes(kDataHeaderSize);
  bytes.reserve(kDataHeaderSize + w.contacts.size() * kRecordSize);
  encode_data_header({0, static_cast<RecNo>(w.contacts.size() + 1), kRecordSize}, bytes.data());
  for (const Contact& c : w.contacts) {
    const Image image = image_of(c);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  write_bytes(folder + "/LOGBOOK.dat", bytes);
  if (create_file_indexes((folder + "/").c_str(), 0) != 0) fail("cannot create the indexes");
}

// The folder as a run that added every record to a new log and was killed leaves it.
void as_killed_run(const std::string& folder) {
  std::vector<std::uint8_t> data = read_bytes(folder + "/LOGBOOK.dat");
  encode_data_header({0, 1, kRecordSize}, data.data());
  write_bytes(folder + "/LOGBOOK.dat", data);
  for (const char* name : {"LOGBOOK.x01", "LOGBOOK.x02", "LOGBOOK.x03", "LOGBOOK.x04"}) {
    std::vector<std::uint8_t> index = read_bytes(folder + "/" + name);
    IndexHeader h = decode_index_header(index.data());
    encode_index_header({0, h.key_len, h.max_keys, 0, 1, 1, 0, 0}, index.data());
    write_bytes(folder + "/" + name, index);
  }
}

void print(const char* what, const Measure& m) {
  std::printf("%-44s %8.2f s %9.1f MiB\n", what, m.seconds, static_cast<double>(m.peak_kib) / 1024);
}

}  // namespace
}  // namespace logbook::bench

int main(int argc, char** argv) {
  using namespace logbook;
  using namespace logbook::bench;
  const Options o = parse(argc, argv);
  std::string pattern = o.dir + "/logbook-recovery-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder in " + o.dir);
  const std::string sound = pattern + "/sound";
  const std::string killed = pattern + "/killed";
  std::filesystem::create_directory(sound);
  // In a child of its own, so that this process never holds the workload.
  if (in_child([&] {
        make_log(sound, o);
        return 0;
      }).result != 0) {
    fail("cannot make the log");
  }

  std::printf("%d LOGBOOK records (%.1f MB of data)\n", o.records,
              static_cast<double>(o.records) * kRecordSize / 1e6);
  const Measure baseline = in_child([] { return 0; });
  print("nothing (the benchmark process alone)", baseline);
  const Measure made = in_child([&] {
    RepairReport r;
    return database_repair(sound.c_str(), {}, r) == 0 && r.indexes_rebuilt == 4 ? 0 : 1;
  });
  print("repair making the four indexes", made);
  const Measure opened = in_child([&] {
    const FileNo files[] = {0, -1};
    const std::string prefix = sound + "/";
    if (open_database(prefix.c_str(), files) != 0) return 1;
    close_database();
    return 0;
  });
  print("open_database and close_database of it", opened);
  std::filesystem::copy(sound, killed);
  as_killed_run(killed);
  const Measure checked = in_child([&] {
    CheckReport r;
    return database_check(sound.c_str(), r);
  });
  print("check of the sound log", checked);
  const Measure checked_killed = in_child([&] {
    CheckReport r;
    return database_check(killed.c_str(), r) == 1 ? 0 : 1;
  });
  print("check of the log a killed run left", checked_killed);
  const Measure repaired = in_child([&] {
    RepairReport r;
    const int rc = database_repair(killed.c_str(), {}, r);
    return rc == 0 && r.recovered == o.records && r.indexes_rebuilt == 4 ? 0 : 1;
  });
  print("repair of it (recover, rebuild 4, check)", repaired);
  std::filesystem::remove_all(pattern);
  if (made.result != 0 || opened.result != 0 || checked.result != 0 || checked_killed.result != 0 ||
      repaired.result != 0) {
    fail("a check or repair did not end as expected");
  }
  return 0;
}
