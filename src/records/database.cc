#include "records/database.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "index/index.h"
#include "platform/host.h"
#include "storage/datafile.h"
#include "storage/naming.h"

namespace logbook {

std::array<DataSlot, kMaxFiles> data_slot_of{};
std::array<std::array<TreeSlot, kMaxKeys>, kMaxFiles> tree_of{};
std::array<char*, kMaxFiles> record_buffer{};
std::array<char, kPathSize> database_path{};
bool tables_ready = false;

namespace {

// Prints the name of a file that cannot be used and ends the program with code.
[[noreturn]] void refuse_file(const char* name, ErrorCode code) {
  host_printf("\n%s", name);
  host_flush();
  report_fatal(code);
}

// Opens the data file of file under path; ends the program when it cannot be opened,
// its name does not fit, or its records are not the schema's length.
DataSlot open_data_file(const char* path, FileNo file) {
  char name[kNameSize];
  if (!data_file_name(name, sizeof name, path, file_table[file])) {
    host_printf("\n%s%.8s.dat", path, file_table[file]);
    host_flush();
    report_fatal(DISK_ERROR);
  }
  const DataSlot slot = datafile_open(name);
  if (slot < 0) refuse_file(name, DISK_ERROR);
  if (data_headers[static_cast<std::size_t>(slot)].rec_size != record_size(file)) {
    // Closing writes back the header as it was read: the file is left unchanged.
    static_cast<void>(datafile_close(slot));
    refuse_file(name, DISK_ERROR);
  }
  return slot;
}

}  // namespace

bool file_is_open(FileNo file) {
  return tables_ready && file_in_schema(file) && data_slot_of[static_cast<std::size_t>(file)] != -1;
}

TreeSlot tree_for_key(FileNo file, KeyNo k) {
  return tree_of[static_cast<std::size_t>(file)][static_cast<std::size_t>(k - 1)];
}

void open_file_indexes(const char* path, FileNo file) {
  auto& trees = tree_of[static_cast<std::size_t>(file)];
  for (int x = 0; file_keys[file][x] != nullptr; ++x) {
    char name[kNameSize];
    if (!index_file_name(name, sizeof name, path, file_table[file], x + 1)) {
      host_printf("\n%s%.8s.x%02d", path, file_table[file], x + 1);
      host_flush();
      report_fatal(INDEX_CORRUPT);
    }
    trees[static_cast<std::size_t>(x)] = index_open(name);
    if (trees[static_cast<std::size_t>(x)] == -1) refuse_file(name, INDEX_CORRUPT);
  }
}

void close_file_indexes(FileNo file) {
  const auto& trees = tree_of[static_cast<std::size_t>(file)];
  for (int x = 0; file_keys[file][x] != nullptr; ++x) {
    if (trees[static_cast<std::size_t>(x)] != -1) {
      static_cast<void>(index_close(trees[static_cast<std::size_t>(x)]));
    }
  }
}

int open_database(const char* path, const FileNo* files) {
  if (!tables_ready) {
    data_slot_of.fill(-1);
    tables_ready = true;
  }
  if (std::strlen(path) >= database_path.size()) {
    host_printf("\n%s", path);
    host_flush();
    report_fatal(DISK_ERROR);
  }
  std::strcpy(database_path.data(), path);
  for (const FileNo* f = files; *f != -1; ++f) {
    const FileNo file = *f;
    if (!file_in_schema(file)) {
      errno = EINVAL;
      return -1;
    }
    const auto i = static_cast<std::size_t>(file);
    // The data file is checked before anything else of the file is opened, so a file
    // that cannot be used leaves no index or buffer behind.
    const DataSlot slot = open_data_file(path, file);
    open_file_indexes(path, file);
    data_slot_of[i] = slot;
    record_buffer[i] = static_cast<char*>(host_alloc(static_cast<std::size_t>(record_size(file))));
    if (record_buffer[i] == nullptr) report_fatal(NO_MEMORY);
  }
  return 0;
}

void close_database() {
  if (tables_ready) {
    for (FileNo file = 0; file < kFileCount; ++file) {
      const auto i = static_cast<std::size_t>(file);
      if (data_slot_of[i] == -1) continue;
      static_cast<void>(datafile_close(data_slot_of[i]));
      close_file_indexes(file);
      host_free(record_buffer[i]);
      data_slot_of[i] = -1;
    }
  }
  tables_ready = false;
}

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

FileNo file_number(const char* name) {
  char upper[kFileNameSize];
  if (upper_copy(upper, sizeof upper, name)) {
    for (FileNo f = 0; file_table[f] != nullptr; ++f) {
      if (std::strcmp(upper, file_table[f]) == 0) return f;
    }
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
