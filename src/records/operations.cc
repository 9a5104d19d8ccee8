#include "records/operations.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "index/index.h"
#include "platform/scratch.h"
#include "records/database.h"
#include "storage/datafile.h"

namespace logbook {

namespace {

DataSlot data_of(FileNo file) {
  return file_record(file).data_slot;
}

// Fails with EBADF unless file is open.
bool usable(FileNo file) {
  if (file_is_open(file)) return true;
  errno = EBADF;
  return false;
}

// Fails with EBADF unless file is open, EROFS when it is open for reading only.
bool writable(FileNo file) {
  if (!usable(file)) return false;
  if (!file_record(file).read_only) return true;
  errno = EROFS;
  return false;
}

// Fails with EBADF / EINVAL unless file is open and k is one of its keys.
bool usable(FileNo file, KeyNo k) {
  if (!usable(file)) return false;
  if (k >= 1 && k <= key_count(file)) return true;
  errno = EINVAL;
  return false;
}

// Reads the stored image of the current record into stored; false, with NO_CURRENT,
// when there is no current live record below record_limit.
bool read_current_live(FileNo file, char* stored) {
  const RecNo rec = file_record(file).current_record;
  if (rec == 0 || datafile_read(data_of(file), rec, stored) != 0 ||
      slot_state(stored) != SlotState::Live) {
    errno = NO_CURRENT;
    return false;
  }
  return true;
}

// Copies the text of a field of width bytes from src to dst, up to its terminator and
// never past width, and returns its length. Reads and writes only the width bytes of
// each, eight at a time while a word holds no terminator.
std::size_t copy_text(char* dst, const char* src, std::size_t width) {
  constexpr std::uint64_t kLow = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= width; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, src + i, 8);
    if (((w - kLow) & ~w & kHigh) != 0) break;  // a zero byte in this word
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < width && src[i] != '\0'; ++i) dst[i] = src[i];
  return i;
}

// Writes the value of the key whose fields are k, built from record, into key, whose
// kKeyBufferSize bytes are zero.
void fill_key(const KeyFields& k, const char* record, char* key) {
  std::size_t used = 0;
  for (int f = 0; f < k.count; ++f) {
    const KeyField& field = k.field[static_cast<std::size_t>(f)];
    used += copy_text(key + used, record + field.offset, static_cast<std::size_t>(field.width));
  }
}

}  // namespace

void build_key(FileNo file, int x, const char* record, char* key) {
  std::memset(key, 0, kKeyBufferSize);
  fill_key(key_fields(file, x), record, key);
}

namespace {

// The key values of one record, for each index of its file in KeyNo order.
struct KeyValues {
  int count = 0;
  std::array<std::array<char, kKeyBufferSize>, kMaxKeys> value{};

  KeyValues(FileNo file, const char* record) {
    for (; file_keys[file][count] != nullptr; ++count) {
      fill_key(key_fields(file, count), record, value[static_cast<std::size_t>(count)].data());
    }
  }
  const char* operator[](int x) const { return value[static_cast<std::size_t>(x)].data(); }
};

// Enters record rec in every index of file, key 1 first and unique. -1 when key 1's
// value exists; no entry of the record has been made then.
int add_keys(FileNo file, const KeyValues& keys, RecNo rec) {
  for (int x = 0; x < keys.count; ++x) {
    const int unique = x == 0 ? 1 : 0;
    if (index_insert(tree_for_key(file, static_cast<KeyNo>(x + 1)), keys[x], rec, unique) == -1) {
      return -1;
    }
  }
  return 0;
}

// Takes the entries of record rec out of every index of file.
void remove_keys(FileNo file, const KeyValues& keys, RecNo rec) {
  for (int x = 0; x < keys.count; ++x) {
    static_cast<void>(index_remove(tree_for_key(file, static_cast<KeyNo>(x + 1)), keys[x], rec));
  }
}

// Moves the entries of record rec in every index of file from the key values old to
// now, key 1 first and unique, each index left as taking every old entry out and then
// adding every new one leaves it. -1 when key 1's new value exists: the old entries
// are then taken out and added back (those after key 1 only once key 1's is back).
int move_keys(FileNo file, const KeyValues& old, const KeyValues& now, RecNo rec) {
  const auto tree = [file](int x) { return tree_for_key(file, static_cast<KeyNo>(x + 1)); };
  if (index_move(tree(0), old[0], now[0], rec, 1) == 0) {
    for (int x = 1; x < old.count; ++x) {
      static_cast<void>(index_move(tree(x), old[x], now[x], rec, 0));
    }
    return 0;
  }
  const bool back = index_insert(tree(0), old[0], rec, 1) == 0;
  for (int x = 1; x < old.count; ++x) {
    static_cast<void>(back ? index_move(tree(x), old[x], old[x], rec, 0)
                           : index_remove(tree(x), old[x], rec));
  }
  return -1;
}

// True when text holds something other than blanks before its terminator, looking at
// no more than width bytes.
bool has_nonblank(const char* text, int width) {
  for (int i = 0; i < width && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return true;
  }
  return false;
}

// A field of a layout that holds the single-element primary key of another file.
struct Reference {
  ElementId element;
  FileNo file;
};

// Per schema file, its references in the FileNo order of the files they name, worked
// out from the schema once.
const std::array<std::vector<Reference>, kFileCount>& references() {
  static const std::array<std::vector<Reference>, kFileCount> table = [] {
    std::array<std::vector<Reference>, kFileCount> refs;
    for (FileNo file = 0; file < kFileCount; ++file) {
      for (FileNo ref = 0; ref < kFileCount; ++ref) {
        const ElementId* key1 = file_keys[ref][0];
        if (ref == file || key1[0] == 0 || key1[1] != 0) continue;
        if (layout_has(file_layouts[file], key1[0])) {
          refs[static_cast<std::size_t>(file)].push_back({key1[0], ref});
        }
      }
    }
    return refs;
  }();
  return table;
}

// 0 when every non-blank value of buffer that refers to another file's primary key is
// there; -1 with NOT_FOUND otherwise. Opens a referenced file that is not open under
// database_path.
int check_references(FileNo file, const char* buffer) {
  for (const Reference& r : references()[static_cast<std::size_t>(file)]) {
    const char* field = buffer + field_offset(r.element, file_layouts[file]);
    if (!has_nonblank(field, element_table[r.element - 1].length)) continue;
    if (!file_is_open(r.file)) open_schema_file(database_path.data(), r.file);
    if (record_exists(r.file, 1, field) != 0) return -1;
  }
  return 0;
}

// Reads record rec into buffer and makes it current; -1 with INDEX_CORRUPT when the
// data file does not hold rec.
int read_current(FileNo file, RecNo rec, char* buffer) {
  if (datafile_read(data_of(file), rec, buffer) != 0) {
    errno = INDEX_CORRUPT;
    return -1;
  }
  file_record(file).current_record = rec;
  return 0;
}

enum class Browse { Find, First, Last, Next, Prev, Current };

// The keyed reads: ask key k's index for a RecNo and read that record.
int keyed_read(FileNo file, KeyNo k, Browse how, const char* key, char* buffer) {
  if (!usable(file, k)) return -1;
  const TreeSlot tree = tree_for_key(file, k);
  RecNo rec = 0;
  int code = NOT_FOUND;
  switch (how) {
    case Browse::Find:
      rec = index_find(tree, key);
      break;
    case Browse::First:
      rec = index_first(tree);
      code = AT_END;
      break;
    case Browse::Last:
      rec = index_last(tree);
      code = AT_BEGINNING;
      break;
    case Browse::Next:
      rec = index_next(tree);
      code = AT_END;
      break;
    case Browse::Prev:
      rec = index_prev(tree);
      code = AT_BEGINNING;
      break;
    case Browse::Current:
      rec = index_current(tree);
      break;
  }
  if (rec == 0) {
    errno = code;
    return -1;
  }
  return read_current(file, rec, buffer);
}

}  // namespace

int record_add(FileNo file, const char* buffer) {
  const OperationScope scope;
  if (!writable(file)) return -1;
  if (check_references(file, buffer) != 0) return -1;
  const KeyValues keys(file, buffer);
  if (index_holds(tree_for_key(file, 1), keys[0])) {
    // Refused: the data file ends as a stored and freed record leaves it, but the
    // record is never live there, so a run that ends here leaves no second record with
    // this primary key.
    if (datafile_insert_refused(data_of(file)) != 0) return -1;
    errno = DUPLICATE;
    return -1;
  }
  const RecNo rec = datafile_insert(data_of(file), buffer);
  if (rec == 0) return -1;  // no RecNo left (EFBIG): nothing stored, no entry made
  if (add_keys(file, keys, rec) == 0) return 0;
  static_cast<void>(datafile_free(data_of(file), rec));
  errno = DUPLICATE;
  return -1;
}

int record_find(FileNo file, KeyNo k, const char* key, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::Find, key, buffer);
}

int record_exists(FileNo file, KeyNo k, const char* key) {
  const OperationScope scope;
  if (!usable(file, k)) return -1;
  if (index_find(tree_for_key(file, k), key) != 0) return 0;
  errno = NOT_FOUND;
  return -1;
}

int record_first(FileNo file, KeyNo k, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::First, nullptr, buffer);
}

int record_last(FileNo file, KeyNo k, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::Last, nullptr, buffer);
}

int record_next(FileNo file, KeyNo k, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::Next, nullptr, buffer);
}

int record_prev(FileNo file, KeyNo k, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::Prev, nullptr, buffer);
}

int record_current(FileNo file, KeyNo k, char* buffer) {
  const OperationScope scope;
  return keyed_read(file, k, Browse::Current, nullptr, buffer);
}

int record_update(FileNo file, const char* buffer) {
  const OperationScope scope;
  if (!writable(file)) return -1;
  ScratchBlock stored(static_cast<std::size_t>(record_size(file)));
  char* old = reinterpret_cast<char*>(stored.data());
  if (!read_current_live(file, old)) return -1;
  if (check_references(file, buffer) != 0) return -1;
  const RecNo rec = file_record(file).current_record;
  if (move_keys(file, KeyValues(file, old), KeyValues(file, buffer), rec) != 0) {
    errno = DUPLICATE;
    return -1;
  }
  return datafile_write(data_of(file), rec, buffer);
}

int record_delete(FileNo file) {
  const OperationScope scope;
  if (!writable(file)) return -1;
  ScratchBlock stored(static_cast<std::size_t>(record_size(file)));
  char* old = reinterpret_cast<char*>(stored.data());
  if (!read_current_live(file, old)) return -1;
  const RecNo rec = file_record(file).current_record;
  remove_keys(file, KeyValues(file, old), rec);
  static_cast<void>(datafile_free(data_of(file), rec));
  file_record(file).current_record = 0;
  return 0;
}

int record_scan_next(FileNo file, char* buffer) {
  const OperationScope scope;
  if (!usable(file)) return -1;
  // The scan goes on after the current record, and the number it stops at becomes
  // current: the live record found, else the first number at or past record_limit.
  RecNo& current = file_record(file).current_record;
  ++current;
  if (datafile_next_live(data_of(file), current, buffer)) {
    errno = 0;
    return 0;
  }
  errno = AT_END;
  return -1;
}

int record_scan_reset(FileNo file) {
  const OperationScope scope;
  if (!usable(file)) return -1;
  file_record(file).current_record = 0;
  return 0;
}

}  // namespace logbook
