// The files the engine leaves after the workload, with the block cache at its default
// and with it off: each engine run in a child process of its own, then every file
// compared byte for byte.
#include "files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <logbook/logbook.h>

#include "runner.h"

namespace logbook::bench {
namespace {

// Runs the engine's workload with the cache bound at bytes in dir/NAME-tag, kept.
void run_with_cache(const Workload& w, const std::string& dir, const std::string& tag,
                    std::size_t bytes) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) bench_fail("fork");
  if (child == 0) {
    set_cache_limit(bytes);
    run_engine(kLogbookEngine, w, dir, tag, true);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bench_fail("engine run with " + tag);
}

std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

bool compare_files(int n, const Workload& w, const std::string& dir) {
  run_with_cache(w, dir, "cache", kDefaultCacheBytes);
  run_with_cache(w, dir, "nocache", 0);
  const std::string with = dir + "/" + kLogbookEngine.name + "-cache";
  const std::string without = dir + "/" + kLogbookEngine.name + "-nocache";
  const auto a = files_in(with);
  const auto b = files_in(without);
  std::printf("\nFiles after the workload at N = %d, block cache at its default and off:\n", n);
  bool same = a.size() == b.size();
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    const bool equal = other != b.end() && other->second == bytes;
    same = same && equal;
    std::printf("  %-12s %10zu bytes  FNV-1a %016llx  %s\n", name.c_str(), bytes.size(),
                static_cast<unsigned long long>(fnv1a(bytes)), equal ? "the same" : "DIFFERENT");
  }
  std::filesystem::remove_all(with);
  std::filesystem::remove_all(without);
  return same;
}

}  // namespace logbook::bench
