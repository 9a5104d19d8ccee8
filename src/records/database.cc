#include "records/database.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "index/index.h"
#include "platform/fatal.h"
#include "platform/host.h"
#include "platform/report.h"
#include "storage/datafile.h"
#include "storage/naming.h"

namespace logbook {

std::array<OpenFile, kMaxFiles> open_files{};
const RecordBuffers record_buffer{};
std::array<char, kPathSize> database_path{};
bool tables_ready = false;

namespace {

int opener_pid = 0;
bool answer_busy = false;
bool exit_handler_registered = false;
int operations_under_way = 0;

// Reports a file that cannot be used and ends the program with code.
[[noreturn]] void refuse_file(const char* name, ErrorCode code, FileState state) {
  report_refused_file(code, name, state);
}

// The name of the data file of file under path; ends the program when it does not fit.
std::string data_name(const char* path, FileNo file) {
  std::string name = data_file_name(file, path);
  if (!name_fits(name)) refuse_file(name.c_str(), DISK_ERROR, FileState::Unknown);
  return name;
}

// Opens the data file of file under path, for reading only when read_only; ends the
// program when it cannot be opened, its name does not fit, or its records are not the
// schema's length.
DataSlot open_data_file(const char* path, FileNo file, bool read_only) {
  const std::string name = data_name(path, file);
  const DataSlot slot =
      read_only ? datafile_open_readonly(name.c_str()) : datafile_open(name.c_str());
  if (slot == kNoSlot) {
    FileState state = FileState::Unknown;
    if (errno == ENOENT) state = file == 0 ? FileState::MissingLog : FileState::MissingFile;
    if (host_not_regular(errno)) state = FileState::NotRegular;
    refuse_file(name.c_str(), DISK_ERROR, state);
  }
  if (datafile_rec_size(slot) != record_size(file)) {
    static_cast<void>(datafile_release(slot));
    refuse_file(name.c_str(), DISK_ERROR, FileState::Unknown);
  }
  return slot;
}

// Reads the header of the open data file of file again, now that its indexes are
// locked: a program that held them may have changed it since it was first read. Ends
// the program as open_data_file does when it no longer fits the schema.
void reread_data_file(const char* path, FileNo file) {
  const DataSlot slot = file_record(file).data_slot;
  if (datafile_reread(slot) == 0 && datafile_rec_size(slot) == record_size(file)) return;
  refuse_file(data_name(path, file).c_str(), DISK_ERROR, FileState::Unknown);
}

// Gives back every slot and the buffer of an open file. The data header is written
// back only when write_data is set; the indexes' in_use is cleared only when that
// write succeeded (or was not asked for), so a data file whose header is stale on
// disk never loses the marks that send it to repair. Reports nothing.
void release_file(FileNo file, bool write_data) {
  OpenFile& f = file_record(file);
  const bool data_ok =
      write_data ? datafile_close_quietly(f.data_slot) == 0 : datafile_release(f.data_slot) == 0;
  for (std::size_t x = 0; file_keys[file][x] != nullptr; ++x) {
    const TreeSlot t = f.tree_of[x];
    if (t != kNoSlot) static_cast<void>(index_release(t, data_ok));
  }
  host_free(f.record_buffer);
  f.record_buffer = nullptr;
  f.data_slot = kNoSlot;
}

// True when the data file or an index of an open file differs from its state at
// opening.
bool file_changed(FileNo file) {
  const OpenFile& f = file_record(file);
  if (datafile_changed(f.data_slot)) return true;
  for (std::size_t x = 0; file_keys[file][x] != nullptr; ++x) {
    const TreeSlot t = f.tree_of[x];
    if (t != kNoSlot && index_changed(t)) return true;
  }
  return false;
}

// The record layer's part of a fatal report: files that have not changed are closed
// cleanly, changed ones keep every mark. A forked child that inherited the files writes
// nothing: the marks are its parent's, which still holds the files open.
void close_after_fatal() {
  if (!tables_ready || host_process_id() != opener_pid) return;
  for (FileNo file = 0; file < kFileCount; ++file) {
    if (!file_is_open(file) || file_changed(file)) continue;
    release_file(file, false);
  }
}

// The exit handler: a process that ends normally closes what it left open.
void close_at_exit() {
  if (!tables_ready || host_process_id() != opener_pid || operations_under_way > 0 ||
      fatal_report_under_way()) {
    return;
  }
  for (FileNo file = 0; file < kFileCount; ++file) {
    if (file_is_open(file)) release_file(file, true);
  }
  tables_ready = false;
}

// Sets up the tables for the first open after the start or a close_database.
void make_tables_ready() {
  for (OpenFile& f : open_files) f.data_slot = kNoSlot;
  tables_ready = true;
  opener_pid = host_process_id();
  if (!exit_handler_registered) exit_handler_registered = host_at_exit(close_at_exit);
  set_fatal_cleanup(close_after_fatal);
}

// True when files names a schema file that is open or that it names twice.
bool names_an_open_file(const FileNo* files) {
  for (const FileNo* f = files; *f != -1; ++f) {
    if (!file_in_schema(*f)) continue;
    if (file_is_open(*f)) return true;
    for (const FileNo* g = files; g != f; ++g) {
      if (*g == *f) return true;
    }
  }
  return false;
}

// Opens the index of every key of file under path (under shared locks when
// read_only), ending the program with "Index corrupted" after reporting the name of
// one that cannot be opened. When may_answer_busy, an index a running program holds is
// not reported: the result is then false, with the indexes opened before it still
// open.
bool open_file_indexes(const char* path, FileNo file, bool may_answer_busy, bool read_only) {
  auto& trees = file_record(file).tree_of;
  for (std::size_t x = 0; file_keys[file][x] != nullptr; ++x) {
    const std::string name = index_file_name(file, static_cast<KeyNo>(x + 1), path);
    if (!name_fits(name)) refuse_file(name.c_str(), INDEX_CORRUPT, FileState::Unknown);
    FileState why = FileState::Unknown;
    trees[x] = read_only ? index_open_shared(name.c_str(), &why) : index_open(name.c_str(), &why);
    if (trees[x] != kNoSlot) continue;
    if (may_answer_busy && why == FileState::OpenElsewhere) return false;
    refuse_file(name.c_str(), INDEX_CORRUPT, why);
  }
  return true;
}

// open_schema_file (for reading only when read_only), or when may_answer_busy and a running
// program holds an index of file, false with nothing of file left open or marked.
bool open_schema_file_unless_busy(const char* path, FileNo file, bool may_answer_busy,
                                  bool read_only) {
  OpenFile& f = file_record(file);
  // The data file is checked before anything else of the file is opened, so a file
  // that cannot be used leaves no index or buffer behind.
  f.data_slot = open_data_file(path, file, read_only);
  f.read_only = read_only;
  f.tree_of.fill(kNoSlot);
  f.record_buffer = nullptr;
  if (!open_file_indexes(path, file, may_answer_busy, read_only)) {
    release_file(file, false);
    return false;
  }
  reread_data_file(path, file);
  f.record_buffer = static_cast<char*>(host_alloc(static_cast<std::size_t>(record_size(file))));
  if (f.record_buffer == nullptr) report_fatal(NO_MEMORY);
  return true;
}

// Closes every index of file.
void close_file_indexes(FileNo file) {
  const auto& trees = file_record(file).tree_of;
  for (std::size_t x = 0; file_keys[file][x] != nullptr; ++x) {
    if (trees[x] != kNoSlot) {
      static_cast<void>(index_close(trees[x]));
    }
  }
}

// Copies source into destination of capacity bytes in upper case; false (destination
// empty) when it does not fit whole.
bool upper_copy(char* destination, std::size_t capacity, const char* source) {
  const std::size_t n = std::strlen(source);
  if (n >= capacity) {
    destination[0] = '\0';
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    destination[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[i])));
  }
  destination[n] = '\0';
  return true;
}

}  // namespace

OperationScope::OperationScope() {
  ++operations_under_way;
}
OperationScope::~OperationScope() {
  --operations_under_way;
}

char* RecordBuffers::operator[](FileNo file) const {
  if (file < 0 || file >= kMaxFiles) return nullptr;
  return file_record(file).record_buffer;
}

bool file_is_open(FileNo file) {
  return tables_ready && file_in_schema(file) && file_record(file).data_slot != kNoSlot;
}

TreeSlot tree_for_key(FileNo file, KeyNo k) {
  return file_record(file).tree_of[static_cast<std::size_t>(k) - 1];
}

void open_schema_file(const char* path, FileNo file) {
  static_cast<void>(open_schema_file_unless_busy(path, file, false, false));
}

void set_open_answers_busy(bool on) {
  answer_busy = on;
}

namespace {

// open_database, every file of files for reading only when read_only.
int open_files_of(const char* path, const FileNo* files, bool read_only) {
  const OperationScope scope;
  if (!tables_ready) make_tables_ready();
  if (names_an_open_file(files)) {
    errno = EBUSY;
    return -1;
  }
  if (std::strlen(path) >= database_path.size()) {
    refuse_file(path, DISK_ERROR, FileState::Unknown);
  }
  std::strcpy(database_path.data(), path);
  for (const FileNo* f = files; *f != -1; ++f) {
    if (!file_in_schema(*f)) {
      errno = EINVAL;
      return -1;
    }
    if (open_schema_file_unless_busy(path, *f, answer_busy, read_only)) continue;
    // Held by a running program: the files this call opened go as they were found.
    for (const FileNo* g = files; g != f; ++g) release_file(*g, false);
    errno = EBUSY;
    return -1;
  }
  return 0;
}

}  // namespace

int open_database(const char* path, const FileNo* files) {
  return open_files_of(path, files, false);
}

int open_database_readonly(const char* path, const FileNo* files) {
  return open_files_of(path, files, true);
}

void close_database() {
  const OperationScope scope;
  if (tables_ready) {
    for (FileNo file = 0; file < kFileCount; ++file) {
      OpenFile& f = file_record(file);
      if (f.data_slot == kNoSlot) continue;
      static_cast<void>(datafile_close(f.data_slot));
      close_file_indexes(file);
      host_free(f.record_buffer);
      f.record_buffer = nullptr;
      f.data_slot = kNoSlot;
    }
  }
  tables_ready = false;
}

int flush_database() {
  const OperationScope scope;
  for (FileNo file = 0; file < kFileCount; ++file) {
    if (!file_is_open(file)) continue;
    const OpenFile& f = file_record(file);
    // In close's order: the data header, then each index, its nodes before its header.
    bool written = datafile_write_header(f.data_slot) == 0;
    for (std::size_t x = 0; written && file_keys[file][x] != nullptr; ++x) {
      written = index_flush(f.tree_of[x]) == 0;
    }
    if (!written) {
      errno = DISK_ERROR;
      return -1;
    }
  }
  return 0;
}

void reread_database() {
  const OperationScope scope;
  for (FileNo file = 0; file < kFileCount; ++file) {
    if (!file_is_open(file)) continue;
    OpenFile& f = file_record(file);
    for (std::size_t x = 0; file_keys[file][x] != nullptr; ++x) {
      if (index_reread(f.tree_of[x]) != 0) {
        refuse_file(open_tree(f.tree_of[x])->name.data(), INDEX_CORRUPT, FileState::Damaged);
      }
    }
    reread_data_file(database_path.data(), file);
    f.current_record = 0;
  }
}

FileNo file_number(const char* name) {
  char upper[kFileNameSize];
  if (upper_copy(upper, sizeof upper, name)) {
    const FileNo f = file_named(upper);
    if (f >= 0) return f;
    host_eprintf("\nNo such file as %s", upper);
    return -1;
  }
  // Too long for any schema name: say so with the whole name, upper-cased.
  host_eprintf("\nNo such file as ");
  for (const char* p = name; *p != '\0'; ++p) {
    host_eprintf("%c", std::toupper(static_cast<unsigned char>(*p)));
  }
  return -1;
}

}  // namespace logbook
