/*
 * Builds the header of an empty data file or index in memory, then writes it as the whole content
 * of a new file. Both kinds end in one helper that removes, creates, writes and closes, so
 * arguments are checked before an existing file is touched. The functions that take a schema file
 * number derive names and sizes from it, making the data file first and its indexes in key order,
 * up to the first failure.
 */
#include "storage/create.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/scratch.h"
#include "storage/format.h"
#include "storage/naming.h"

namespace logbook {
namespace {

// Replaces name by a file holding exactly the n bytes at image; 0 or -1 with errno.
int write_new_file(const char* name, const std::uint8_t* image, std::size_t n) {
  (void)host_remove(name);  // a missing file is the usual case; create truncates anyway
  const Handle h = host_create(name);
  if (h == kNoHandle) return -1;
  const long written = host_write(h, 0, image, n);
  if (written != static_cast<long>(n)) {
    // Taken before the close, which may change errno; a short write sets none, so it becomes EIO.
    const int reason = written < 0 ? errno : EIO;
    (void)host_close(h);
    errno = reason;
    return -1;
  }
  return host_close(h);
}

}  // namespace

int datafile_create(const char* name, std::int16_t rec_size) {
  if (rec_size < kMinRecordSize) {
    errno = EINVAL;
    return -1;
  }
  DataFileHeader header;
  header.free_head = 0;
  // Records 1 to record_limit - 1 exist, so 1 means none: the first insert takes record 1 and
  // raises the limit to 2.
  header.record_limit = 1;
  header.rec_size = rec_size;
  std::array<std::uint8_t, kDataHeaderSize> image{};
  encode_data_header(header, image.data());
  return write_new_file(name, image.data(), image.size());
}

int index_create(const char* name, std::int16_t key_len) {
  if (key_len < 1 || key_len > kMaxKeyLength) {
    errno = EINVAL;
    return -1;
  }
  ScratchBlock block(kBlockSize);
  std::memset(block.data(), 0, block.size());
  IndexHeader header;
  header.root = 0;
  header.key_len = key_len;
  header.max_keys = max_keys_for(key_len);
  header.free_nodes = 0;
  header.next_node = 1;
  header.in_use = 0;
  header.first_leaf = 0;
  header.last_leaf = 0;
  encode_index_header(header, block.data());
  return write_new_file(name, block.data(), block.size());
}

int create_data_file(const char* prefix, FileNo file) {
  if (!file_in_schema(file)) {
    errno = EINVAL;
    return -1;
  }
  const std::string name = data_file_name(file, prefix);
  if (!name_fits(name)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return datafile_create(name.c_str(), record_size(file));
}

int create_database(const char* prefix, FileNo file, KeyNo* failed_key) {
  if (failed_key != nullptr) *failed_key = 0;
  // A failure here leaves *failed_key at 0, which tells it from a failed index, numbered from 1.
  if (create_data_file(prefix, file) != 0) return -1;
  return create_file_indexes(prefix, file, failed_key);
}

int create_file_indexes(const char* prefix, FileNo file, KeyNo* failed_key) {
  if (failed_key != nullptr) *failed_key = 0;
  if (file < 0 || file >= kFileCount) {
    errno = EINVAL;
    return -1;
  }
  const ElementId* const* keys = file_keys[file];
  for (KeyNo k = 1; keys[k - 1] != nullptr; ++k) {
    const std::string name = index_file_name(file, k, prefix);
    int rc = -1;
    if (!name_fits(name)) {
      errno = ENAMETOOLONG;
    } else {
      rc = index_create(name.c_str(), key_length(keys[k - 1]));
    }
    if (rc != 0) {
      if (failed_key != nullptr) *failed_key = k;
      // Files already made stay: when key 3 fails, the indexes of keys 1 and 2 remain.
      return -1;
    }
  }
  return 0;
}

}  // namespace logbook
