#include "recovery/folder.h"

#include <cerrno>

#include "storage/naming.h"

namespace logbook {

SchemaNames schema_names(FileNo file) {
  SchemaNames n;
  n.table = file_table[file];
  char name[kNameSize];
  // Without a prefix every schema name fits: eight characters and an extension.
  if (data_file_name(name, sizeof name, "", file_table[file])) n.data = name;
  for (int k = 1; k <= key_count(file); ++k) {
    if (index_file_name(name, sizeof name, "", file_table[file], k)) n.indexes.emplace_back(name);
  }
  return n;
}

std::string path_in(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

int write_all(Handle h, std::int64_t offset, const void* bytes, std::size_t n) {
  const long written = host_write(h, offset, bytes, n);
  if (written < 0) return -1;
  if (static_cast<std::size_t>(written) != n) {
    errno = EIO;
    return -1;
  }
  return 0;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    reset();
    h_ = other.h_;
    other.h_ = -1;
  }
  return *this;
}

int FileHandle::reset() {
  if (!valid()) return 0;
  const int rc = host_close(h_);
  h_ = -1;
  return rc;
}

}  // namespace logbook
