// prefixes_load: a country file read, the prefix tables made anew under their locks,
// the file stored in them and its exact calls written to PFX_CALL.bin.
#include "log/prefix_load.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <logbook/folder.h>

#include "log/exact_calls.h"

namespace logbook {
namespace {

// The prefix tables, ended by -1 as the engine's lists of files are.
constexpr FileNo kTables[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};

// The bytes of the file at path; errno in *error (0 when read).
std::string read_text(const std::string& path, int* error) {
  std::string text;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           std::fclose);
  if (!in) {
    *error = errno;
    return text;
  }
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) {
    text.append(chunk, got);
  }
  *error = std::ferror(in.get()) ? (errno != 0 ? errno : EIO) : 0;
  return text;
}

int make_tables(const std::string& folder) {
  const std::string prefix = path_in(folder, "");
  for (const FileNo* file = kTables; *file != -1; ++file) {
    if (create_database(prefix.c_str(), *file) != 0) return -1;
  }
  return 0;
}

}  // namespace

int prefixes_load(const std::string& folder, const std::string& path, PrefixLoadReport& report) {
  report = PrefixLoadReport{};
  const std::string text = read_text(path, &report.read_error);
  if (report.read_error != 0) return 1;
  CtyFile file = cty_parse(text);
  report.problems = std::move(file.problems);
  if (file.entities.empty()) {
    report.no_entities = true;
    return 1;
  }
  {
    IndexLocks locks;
    if (!lock_indexes(folder, kTables, locks)) {
      report.refused = true;
      return 1;
    }
    if (make_tables(folder) != 0) return -1;
  }
  if (open_database(path_in(folder, "").c_str(), kTables) != 0) return -1;
  std::vector<ExactCall> exact;
  const int stored = prefix_tables_store(file, report.counts, exact);
  const int reason = errno;
  close_database();
  errno = reason;
  if (stored != 0) return stored;
  return exact_calls_write(folder, exact);
}

}  // namespace logbook
