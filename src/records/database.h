// The record layer's per-file table: which data file, which indexes and which buffer
// belong to each open schema file, and the opening and closing of sets of files.
//
// Invariants
//  (1) A file is open exactly when tables_ready is set and its data_slot != kNoSlot; once
//      open_database has returned, its data file, the index of each of its keys
//      (tree_of[k - 1]) and its record_buffer are all open / obtained. While it opens
//      them, the ones not open yet are kNoSlot / nullptr, so that a fatal report in the
//      middle finds exactly what was opened.
//  (4) Files that are open when the process ends normally (exit, return from main)
//      are closed as close_database closes them, by an exit handler registered at the
//      first open, in the process that opened them only and never while an operation
//      or a fatal report is under way.
//  (5) At a fatal report, every file that has not changed since it was opened is
//      closed cleanly (its indexes' in_use cleared, nothing else written); the files
//      of a changed one stay as they are, every index keeping in_use. In a forked
//      child of the process that opened them nothing is written at a fatal report.
//  (2) An open file's data file holds records of record_size(file) bytes.
//  (3) database_path holds the prefix of the most recent open_database.
//  (6) A file opened by open_database_readonly has its data file and indexes open for
//      reading only (datafile_open_readonly, index_open_shared): nothing of it is
//      written, at close, at the end of the process or at a fatal report.
// Single-threaded; open_database may be entered from a record operation (a reference
// check opens the referenced file on demand).
#ifndef LOGBOOK_RECORDS_DATABASE_H_
#define LOGBOOK_RECORDS_DATABASE_H_

#include <array>
#include <cstddef>

#include <logbook/logbook.h>

namespace logbook {

constexpr std::size_t kPathSize = 64;
constexpr std::size_t kFileNameSize = 32;

// One schema file as the record layer holds it while it is open.
struct OpenFile {
  DataSlot data_slot = kNoSlot;              // its data file
  std::array<TreeSlot, kMaxKeys> tree_of{};  // the index of key k at k - 1
  char* record_buffer = nullptr;             // the caller's buffer (record_buffer[file])
  RecNo current_record = 0;                  // the record read last, 0 for none
  bool read_only = false;                    // opened by open_database_readonly
};

extern std::array<OpenFile, kMaxFiles> open_files;

// The record of file. Requires: file is 0 to 20.
inline OpenFile& file_record(FileNo file) {
  return open_files[static_cast<std::size_t>(file)];
}
extern std::array<char, kPathSize> database_path;
extern bool tables_ready;

// Marks an engine operation under way for its lifetime; the exit handler closes
// nothing while one is.
class OperationScope {
 public:
  OperationScope();
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// True when file is a FileNo of an open file.
bool file_is_open(FileNo file);
// The index of key k of an open file. Requires: k is one of the file's keys.
TreeSlot tree_for_key(FileNo file, KeyNo k);

// Opens one schema file under path: its data file, the index of every key and its
// record buffer, each stored in open_files[file] as soon as it is open. The data
// file's header is read again once every index is locked, so nothing read of the file
// before its locks were held is used. Ends the
// program with the fatal report of the first that cannot be opened (see
// open_database). Requires: tables_ready is set and file is a schema file that is not
// open. Sets nothing else: database_path is the caller's.
void open_schema_file(const char* path, FileNo file);

}  // namespace logbook

#endif  // LOGBOOK_RECORDS_DATABASE_H_
