// mklogbook: re-creates the LOGBOOK database in the current folder as an empty data
// file and one empty index per key, then deletes the derived files ZONE.DB and
// COUNTRY.DB. Arguments and standard input are ignored.
//
// Standard output carries the run's messages, each opening with a newline. When a file
// cannot be created, a message naming it and the host's reason goes to standard error
// and the run ends with status 1; a memory shortage is the engine's fatal report.
//
// A LOGBOOK that a running program holds open (the engine locks every index it opens)
// is left alone: the run changes nothing, says so on standard error and ends with
// status 1. The locks it takes to find out are held until the new files are made, so
// no program opens the old files meanwhile.
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <logbook/logbook.h>

#include "platform/host.h"
#include "storage/naming.h"

namespace logbook {
namespace {

// The builder's names carry no prefix, so eight characters and ".dat" always fit.
constexpr std::size_t kDataNameSize = 14;

[[noreturn]] void fail_creating(const char* name, int reason) {
  host_flush();
  const char* kind = reason == kNotRegularFile ? host_file_kind(name) : nullptr;
  if (kind != nullptr) {
    host_eprintf("mklogbook: cannot create %s: it is %s, not a regular file\n", name, kind);
  } else {
    host_eprintf("mklogbook: cannot create %s: %s\n", name, std::strerror(reason));
  }
  host_exit(1);
}

void build_file(FileNo file) {
  std::array<char, kDataNameSize> name{};
  if (!data_file_name(name.data(), name.size(), "", file_table[file])) {
    fail_creating(file_table[file], ENAMETOOLONG);
  }
  if (std::strncmp(name.data(), "LOGBOOK", 7) != 0) return;

  const std::int16_t length = record_size(file);
  if (create_data_file("", file) != 0) fail_creating(name.data(), errno);
  host_printf("\nCreating file %s with length %d", name.data(), length);
  host_flush();

  KeyNo failed_key = 0;
  if (create_file_indexes("", file, &failed_key) != 0) {
    const int reason = errno;
    std::array<char, kNameSize> index_name{};
    if (!index_file_name(index_name.data(), index_name.size(), "", file_table[file], failed_key)) {
      fail_creating(file_table[file], reason);
    }
    fail_creating(index_name.data(), reason);
  }
}

// Takes the lock of every existing LOGBOOK index and returns the handles, which hold
// the locks until they are closed. Ends the run, changing nothing, when a running
// program holds one; a file system without locks is taken as it is.
std::vector<Handle> lock_existing_indexes() {
  std::vector<Handle> held;
  const FileNo logbook_file = 0;
  for (KeyNo k = 1; file_keys[logbook_file][k - 1] != nullptr; ++k) {
    std::array<char, kNameSize> name{};
    if (!index_file_name(name.data(), name.size(), "", file_table[logbook_file], k)) continue;
    const Handle h = host_open(name.data());
    if (h <= 0) continue;
    held.push_back(h);
    if (host_lock(h) != 0 && errno == EAGAIN) {
      for (const Handle taken : held) static_cast<void>(host_close(taken));
      host_flush();
      host_eprintf("mklogbook: LOGBOOK is open in another program; nothing was changed\n");
      host_exit(1);
    }
  }
  return held;
}

void delete_derived(const char* name) {
  if (host_remove(name) != 0) {
    host_printf("\nFailed to delete file %s", name);
  } else {
    host_printf("\nFile %s deletion successful", name);
  }
  host_flush();
}

}  // namespace
}  // namespace logbook

int main() {
  using namespace logbook;
  const std::vector<Handle> locks = lock_existing_indexes();
  for (FileNo file = 0; file_table[file] != nullptr; ++file) build_file(file);
  for (const Handle h : locks) static_cast<void>(host_close(h));
  delete_derived("ZONE.DB");
  delete_derived("COUNTRY.DB");
  return 0;
}
