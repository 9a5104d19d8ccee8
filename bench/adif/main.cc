// logbook-adif-bench: the time and peak memory of `logbook import`, `logbook
// export` and `logbook list` on a log of N contacts (100,000 by default), each a run of the real
// program measured from outside (wall time, and the child's maximum resident size from wait4). The
// import does what a user's does: every contact checked, the same-QSO check over the contacts of
// its minute on key 1, PF1 and ZON3 looked up in the prefix tables when the country file of
// hamradio-files is installed; the `prefixes load` that fills them (the prefix tables and the exact
// calls of cty.dat) is timed too. So is `logbook confirm` of a LoTW report of the same N
// QSOs (each matched by its call on key 2), a second confirm that finds each confirmed,
// and an export as ADX and its import into an empty log made as the first.
//
// With --cache SIZE the runs get LOGBOOK_CACHE=SIZE, the bound of the block cache, so
// that the peak memory can be seen to follow the cache and not the input.
//
//   logbook-adif-bench [--contacts N] [--cache SIZE] [--logbook PATH]
//                      (PATH: the logbook program, by default beside this one)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "logbook-adif-bench: %s\n", what.c_str());
  std::exit(1);
}

struct Run {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs program with args in folder, standard output to out (or discarded).
Run run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
        const std::string& out = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(program + " " + args.front() + " failed");
  }
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kib = usage.ru_maxrss;
  return r;
}

// An ADI file of n contacts: calls from a pool of n / 10 over many prefixes, ten years
// of dates, varied bands and modes. As a LoTW report (lotw): LoTW's preamble and
// header, upper-case bands, comments after values, QSL_RCVD Y and the closing record.
std::string make_adif(long n, bool lotw = false) {
  static const char* const kPrefixes[] = {"DL", "G",  "F",  "I",   "EA", "OH", "SM", "W",
                                          "K",  "N",  "VE", "JA",  "VK", "ZS", "PY", "LU",
                                          "UA", "SP", "OK", "HB9", "ON", "PA", "LA", "OZ"};
  static const char* const kBands[] = {"160m", "80m", "40m", "30m", "20m",
                                       "17m",  "15m", "12m", "10m", "6m"};
  static const char* const kModes[] = {"SSB", "CW", "FT8", "RTTY", "FM"};
  std::mt19937 rng(20261223);
  std::string text = lotw ? "ARRL Logbook of the World Status Report\nQuery:\n\n"
                            "<PROGRAMID:4>LoTW\n<APP_LoTW_LASTQSL:19>2026-12-05 10:00:00\n<eoh>\n"
                          : "Benchmark log\n<ADIF_VER:5>3.1.8 <EOH>\n";
  const auto field = [&](const char* name, const std::string& v) {
    text += "<" + std::string(name) + ":" + std::to_string(v.size()) + ">" + v + " ";
    if (lotw) text += "// " + std::string(name) + "\n";
  };
  for (long i = 0; i < n; ++i) {
    const long pool = std::max(1L, n / 10);
    const long who = static_cast<long>(rng() % static_cast<unsigned>(pool));
    const std::string call = std::string(kPrefixes[who % 24]) + std::to_string(who % 10) + "A" +
                             static_cast<char>('A' + who / 10 % 26) +
                             static_cast<char>('A' + who / 260 % 26);
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%04ld%02ld%02ld", 2016 + i % 10, 1 + i / 28 % 12, 1 + i % 28);
    std::snprintf(time, sizeof time, "%02ld%02ld%02ld", i / 3600 % 24, i / 60 % 60, i % 60);
    field("CALL", call);
    field("QSO_DATE", date);
    field("TIME_ON", time);
    std::string band = kBands[i % 10];
    if (lotw) band.back() = 'M';
    field("BAND", band);
    field("MODE", kModes[i % 5]);
    if (lotw) {
      field("QSL_RCVD", "Y");
    } else {
      field("RST_SENT", "59");
      field("RST_RCVD", "57");
      field("TX_PWR", "100");
    }
    text += "<EOR>\n";
  }
  return lotw ? text + "<APP_LoTW_EOF>\n" : text;
}

}  // namespace

int main(int argc, char** argv) {
  long contacts = 100000;
  std::string logbook = (std::filesystem::absolute(argv[0]).parent_path() / "logbook").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--contacts") {
      contacts = std::atol(argv[i + 1]);
    } else if (option == "--cache") {
      if (setenv("LOGBOOK_CACHE", argv[i + 1], 1) != 0) fail("cannot set LOGBOOK_CACHE");
    } else if (option == "--logbook") {
      logbook = std::filesystem::absolute(argv[i + 1]).string();
    } else {
      fail("unknown option " + option);
    }
  }
  if (argc % 2 == 0) fail("every option takes a value");
  char pattern[] = "/tmp/logbook-adif-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("cannot make a temporary folder");
  const std::string folder = pattern;
  {
    std::ofstream out(folder + "/bench.adi", std::ios::binary);
    out << make_adif(contacts);
    std::ofstream report(folder + "/lotwreport.adi", std::ios::binary);
    report << make_adif(contacts, true);
  }
  run(logbook, {"init"}, folder);
  const bool tables = std::filesystem::exists("/usr/share/hamradio-files/cty.dat");
  Run loaded;
  if (tables) loaded = run(logbook, {"prefixes", "load"}, folder);
  const Run imported = run(logbook, {"import", "bench.adi"}, folder);
  const Run again = run(logbook, {"import", "bench.adi"}, folder);
  const Run exported = run(logbook, {"export", "out.adi"}, folder);
  const Run confirmed = run(logbook, {"confirm", "lotwreport.adi"}, folder);
  const Run reconfirmed = run(logbook, {"confirm", "lotwreport.adi"}, folder);
  const Run exported_adx = run(logbook, {"export", "--format", "adx", "out.adx"}, folder);
  std::filesystem::create_directory(folder + "/adx");
  run(logbook, {"init"}, folder + "/adx");
  if (tables) run(logbook, {"prefixes", "load"}, folder + "/adx");
  const Run imported_adx = run(logbook, {"import", "../out.adx"}, folder + "/adx");
  const Run listed = run(logbook, {"list"}, folder);
  const Run listed_json = run(logbook, {"list", "--format", "json"}, folder);
  const char* cache = std::getenv("LOGBOOK_CACHE");
  std::printf("%ld contacts (%s; block cache %s)\n", contacts,
              tables ? "prefix tables loaded" : "no prefix tables: hamradio-files is missing",
              cache == nullptr ? "of the default bound" : cache);
  if (tables) {
    std::printf("%-36s %8.2f s %8.1f MiB\n", "prefixes load (with exact calls)", loaded.seconds,
                static_cast<double>(loaded.peak_kib) / 1024.0);
  }
  std::printf("%-36s %8.2f s %8.1f MiB\n", "import into an empty log", imported.seconds,
              static_cast<double>(imported.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "import again (every one a duplicate)", again.seconds,
              static_cast<double>(again.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "export", exported.seconds,
              static_cast<double>(exported.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "confirm (a LoTW report, each QSO)", confirmed.seconds,
              static_cast<double>(confirmed.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "confirm again (each one confirmed)",
              reconfirmed.seconds, static_cast<double>(reconfirmed.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "export --format adx", exported_adx.seconds,
              static_cast<double>(exported_adx.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "import that ADX into an empty log",
              imported_adx.seconds, static_cast<double>(imported_adx.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "list (a table: two walks)", listed.seconds,
              static_cast<double>(listed.peak_kib) / 1024.0);
  std::printf("%-36s %8.2f s %8.1f MiB\n", "list --format json", listed_json.seconds,
              static_cast<double>(listed_json.peak_kib) / 1024.0);
  std::filesystem::remove_all(folder);
  return 0;
}
