// mklogbook: re-creates the LOGBOOK database in the current folder as an empty data
// file and one empty index per key, then deletes the derived files ZONE.DB and
// COUNTRY.DB. Standard input is ignored, and so is every argument but --help (or -h),
// which prints a short usage on standard output and changes nothing.
//
// A LOGBOOK whose data file holds records is copied first, every one of its files
// that exists, into backup-YYYYMMDD-HHMMSS/ (named for the time in UTC, as repair
// names its backups); one line on standard error says where. When the copy fails,
// nothing is replaced: the run says so on standard error and ends with status 1.
//
// Standard output carries the run's messages, each opening with a newline. When a file
// cannot be created, a message naming it and the host's reason goes to standard error
// and the run ends with status 1; a memory shortage is the engine's fatal report.
//
// A LOGBOOK that a running program holds open (the engine locks every index it opens)
// is left alone: the run changes nothing, says so on standard error (naming an owner
// that holds it, as its holder record gives it) and ends with status 1. The locks it
// takes to find out are held until the new files are made, so no program opens the old
// files meanwhile.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <logbook/folder.h>
#include <logbook/logbook.h>

#include "platform/host.h"
#include "recovery/replace.h"
#include "storage/format.h"

namespace logbook {
namespace {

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
  const std::string name = data_file_name(file);
  if (name.compare(0, 7, "LOGBOOK") != 0) return;

  const std::int16_t length = record_size(file);
  if (create_data_file("", file) != 0) fail_creating(name.c_str(), errno);
  host_printf("\nCreating file %s with length %d", name.c_str(), length);
  host_flush();

  KeyNo failed_key = 0;
  if (create_file_indexes("", file, &failed_key) != 0) {
    const int reason = errno;
    const std::string index_name = index_file_name(file, failed_key);
    fail_creating(index_name.empty() ? file_table[file] : index_name.c_str(), reason);
  }
}

// Takes the lock of every existing LOGBOOK index and returns the handles, which hold
// the locks until they are closed. Ends the run, changing nothing, when a running
// program holds one; a file system without locks is taken as it is.
std::vector<Handle> lock_existing_indexes() {
  std::vector<Handle> held;
  const FileNo logbook_file = 0;
  for (KeyNo k = 1; file_keys[logbook_file][k - 1] != nullptr; ++k) {
    const Handle h = host_open(index_file_name(logbook_file, k).c_str());
    if (h == kNoHandle) continue;
    held.push_back(h);
    if (host_lock(h) != 0 && errno == EAGAIN) {
      for (const Handle taken : held) static_cast<void>(host_close(taken));
      host_flush();
      HolderRecord holder;
      if (holder_record_read(".", holder) && holder_is_owner(holder)) {
        host_eprintf("mklogbook: %s\n", owner_refusal_text(holder).c_str());
      } else {
        host_eprintf("mklogbook: LOGBOOK is open in another program; nothing was changed\n");
      }
      host_exit(1);
    }
  }
  return held;
}

// True when the data file of LOGBOOK is longer than its header: it holds records,
// live or freed, whatever its header says of them.
bool holds_records() {
  const FileHandle data(host_open_readonly(schema_names(0).data.c_str()));
  return data.valid() && host_file_size(data.get()) > kDataHeaderSize;
}

// Copies every LOGBOOK file there into a new backup folder and says where on standard
// error; ends the run, nothing replaced, when a copy fails.
void back_up_log() {
  const SchemaNames names = schema_names(0);
  std::vector<std::string> files = {names.data};
  files.insert(files.end(), names.indexes.begin(), names.indexes.end());
  std::string backup;
  bool copied = make_backup_folder(".", backup) == 0;
  if (!copied) backup.clear();  // no folder was made
  for (std::size_t f = 0; copied && f < files.size(); ++f) {
    const FileHandle there(host_open_readonly(files[f].c_str()));
    if (!there.valid() && errno == ENOENT) continue;
    copied = copy_file(files[f], path_in(backup, files[f])) == 0;
  }
  copied = copied && host_sync_dir(backup.c_str()) == 0 && host_sync_dir(".") == 0;
  host_flush();
  if (!copied) {
    const int reason = errno;
    host_eprintf("mklogbook: cannot copy LOGBOOK into %s: %s; nothing was replaced\n",
                 backup.empty() ? "a backup folder" : (backup + "/").c_str(),
                 std::strerror(reason));
    host_exit(1);
  }
  host_eprintf("mklogbook: LOGBOOK held records; its files as they were are in %s/\n",
               backup.c_str());
}

bool asks_for_help(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--help") == 0 || std::strcmp(argv[a], "-h") == 0) return true;
  }
  return false;
}

void print_usage() {
  host_printf(
      "Usage: mklogbook\n"
      "Makes an empty LOGBOOK database (LOGBOOK.dat, LOGBOOK.x01 to LOGBOOK.x04) in the\n"
      "current folder and deletes ZONE.DB and COUNTRY.DB. A LOGBOOK that holds records is\n"
      "first copied into backup-YYYYMMDD-HHMMSS/. Other arguments are ignored.\n"
      "To complete a folder without replacing anything, run `logbook init`.\n");
  host_flush();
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

int main(int argc, char** argv) {
  using namespace logbook;
  if (asks_for_help(argc, argv)) {
    print_usage();
    return 0;
  }
  const std::vector<Handle> locks = lock_existing_indexes();
  if (holds_records()) back_up_log();
  for (FileNo file = 0; file_table[file] != nullptr; ++file) build_file(file);
  for (const Handle h : locks) static_cast<void>(host_close(h));
  delete_derived("ZONE.DB");
  delete_derived("COUNTRY.DB");
  return 0;
}
