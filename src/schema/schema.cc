// The compiled-in logbook schema: 25 elements, four files, their layouts and keys.
// The tables never change at run time; everything else is derived from them.
#include <logbook/logbook.h>

#include <strings.h>

#include <array>

namespace logbook {

// An ElementId is the row number counted from 1, so CALLSIGN in the fourth row is 4, and 0 is free
// to end a list. Inserting a row renumbers those after it and breaks the lists below; changing a
// length moves the later fields of every layout that holds the element.
constexpr Element element_table[kElementCount] = {
    {"DT", 'N', 6, "______"},
    {"TIME", 'A', 8, "________"},
    {"TIME1", 'A', 5, "_____"},
    {"CALLSIGN", 'A', 11, "___________"},
    {"MRST", 'N', 3, "___"},
    {"HRST", 'N', 3, "___"},
    {"BAND", 'N', 3, "___"},
    {"MODE", 'A', 4, "____"},
    {"POWER", 'N', 4, "____"},
    {"COMMENT", 'A', 30, "______________________________"},
    {"WPX", 'A', 10, "__________"},
    {"PFX", 'A', 5, "_____"},
    {"PF1", 'A', 5, "_____"},
    {"PF_OFF", 'A', 5, "_____"},
    {"CTY", 'A', 25, "_________________________"},
    {"CTY_OFF", 'A', 25, "_________________________"},
    {"ZON", 'A', 2, "__"},
    {"ZON_OFF", 'A', 2, "__"},
    {"ZON3", 'A', 2, "__"},
    {"LAT", 'A', 6, "______"},
    {"LON", 'A', 6, "______"},
    {"LAT_OFF", 'A', 6, "______"},
    {"LON_OFF", 'A', 6, "______"},
    {"CFM", 'A', 1, "_"},
    {"NUM_OFF", 'N', 1, "_"},
};

// Repeats the second column of element_table, one letter per row in the same order; change the two
// together.
const char element_types[kElementCount + 1] = "NAAANNNANAAAAAAAAAAAAAAAN";

// The position here is the FileNo, and file_layouts and file_keys must keep the same order. The
// nullptr ends the walk in file_named.
const char* const file_table[kFileCount + 1] = {"LOGBOOK", "PREFIX", "PFX_TRANS", "OFFSET",
                                                nullptr};

namespace {

// Elements stand in the order they are stored, not by id: here CALLSIGN (4) comes before TIME1
// (3).
constexpr ElementId kLogbookLayout[] = {1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 13, 19, 24, 0};
constexpr ElementId kPrefixLayout[] = {12, 15, 17, 20, 21, 0};
constexpr ElementId kPfxTransLayout[] = {11, 12, 0};
constexpr ElementId kOffsetLayout[] = {14, 25, 16, 22, 23, 18, 0};

// The order of elements is the order of their bytes in the key: DT, TIME, CALLSIGN.
constexpr ElementId kLogbookKey1[] = {1, 2, 4, 0};
constexpr ElementId kLogbookKey2[] = {4, 0};
constexpr ElementId kLogbookKey3[] = {13, 0};
constexpr ElementId kLogbookKey4[] = {19, 0};
constexpr ElementId kPrefixKey1[] = {12, 0};
constexpr ElementId kPfxTransKey1[] = {11, 0};
constexpr ElementId kPfxTransKey2[] = {12, 0};
constexpr ElementId kOffsetKey1[] = {14, 25, 0};
constexpr ElementId kOffsetKey2[] = {14, 0};

// The position x in such a list is the key number less 1. The nullptr is what key_count and the
// table builders stop at.
constexpr const ElementId* kLogbookKeys[] = {kLogbookKey1, kLogbookKey2, kLogbookKey3, kLogbookKey4,
                                             nullptr};
constexpr const ElementId* kPrefixKeys[] = {kPrefixKey1, nullptr};
constexpr const ElementId* kPfxTransKeys[] = {kPfxTransKey1, kPfxTransKey2, nullptr};
constexpr const ElementId* kOffsetKeys[] = {kOffsetKey1, kOffsetKey2, nullptr};

}  // namespace

constexpr const ElementId* file_layouts[kFileCount] = {kLogbookLayout, kPrefixLayout,
                                                       kPfxTransLayout, kOffsetLayout};

constexpr const ElementId* const* file_keys[kFileCount] = {kLogbookKeys, kPrefixKeys, kPfxTransKeys,
                                                           kOffsetKeys};

namespace {

// The offset of element in layout by walking the field list: the record length for an
// element not in it.
constexpr std::int16_t walk_offset(ElementId element, const ElementId* layout) {
  int offset = 0;
  for (const ElementId* e = layout; *e != element; ++e) {
    if (*e == 0) break;  // not in the layout: the record length, never past the list
    // Each field takes one byte more than its length. In LOGBOOK, DT is at 0, TIME at 6 + 1 = 7,
    // CALLSIGN at 7 + 9 = 16 and TIME1 at 16 + 12 = 28.
    offset += element_table[*e - 1].length + 1;
  }
  return static_cast<std::int16_t>(offset);
}

// Per schema file the offset of every element (0 to kElementCount), worked out when
// the program is compiled: field_offset is asked for on every key built and every
// field read.
using OffsetRow = std::array<std::int16_t, kElementCount + 1>;
constexpr std::array<OffsetRow, kFileCount> kOffsets = [] {
  std::array<OffsetRow, kFileCount> rows{};
  for (FileNo f = 0; f < kFileCount; ++f) {
    for (ElementId e = 0; e <= kElementCount; ++e) {
      rows[static_cast<std::size_t>(f)][static_cast<std::size_t>(e)] =
          walk_offset(e, file_layouts[f]);
    }
  }
  return rows;
}();

// Per schema file the fields of each of its keys, worked out when the program is
// compiled: every record added, changed or deleted builds all its keys from them.
using KeyRow = std::array<KeyFields, kMaxKeys>;
constexpr std::array<KeyRow, kFileCount> kKeyFields = [] {
  std::array<KeyRow, kFileCount> rows{};
  for (FileNo f = 0; f < kFileCount; ++f) {
    for (int x = 0; file_keys[f][x] != nullptr; ++x) {
      KeyFields& k = rows[static_cast<std::size_t>(f)][static_cast<std::size_t>(x)];
      // k.count is both the place of the next field and, at the end, the number of fields. Key 1
      // of LOGBOOK becomes offset and length 0 and 6, 7 and 8, 16 and 11, with count 3.
      for (const ElementId* e = file_keys[f][x]; *e != 0; ++e, ++k.count) {
        k.field[static_cast<std::size_t>(k.count)] = {
            kOffsets[static_cast<std::size_t>(f)][static_cast<std::size_t>(*e)],
            element_table[*e - 1].length};
      }
    }
  }
  return rows;
}();

constexpr bool key_fields_fit() {
  for (FileNo f = 0; f < kFileCount; ++f) {
    for (int x = 0; file_keys[f][x] != nullptr; ++x) {
      int n = 0;
      for (const ElementId* e = file_keys[f][x]; *e != 0; ++e) ++n;
      if (n > kMaxKeyFields) return false;
    }
  }
  return true;
}
static_assert(key_fields_fit(), "a key of the schema has more fields than KeyFields holds");

}  // namespace

// Nothing is checked: file must be in the schema and x from 0 to key_count(file) - 1.
const KeyFields& key_fields(FileNo file, int x) {
  return kKeyFields[static_cast<std::size_t>(file)][static_cast<std::size_t>(x)];
}

std::int16_t field_offset(ElementId element, const ElementId* layout) {
  if (element >= 0 && element <= kElementCount) {
    for (FileNo f = 0; f < kFileCount; ++f) {
      // Compares addresses, not contents: only the schema's own layout arrays use the table.
      // Another list, or an element out of range, is walked with the same result rules.
      if (layout == file_layouts[f]) {
        return kOffsets[static_cast<std::size_t>(f)][static_cast<std::size_t>(element)];
      }
    }
  }
  return walk_offset(element, layout);
}

bool file_in_schema(FileNo file) {
  return file >= 0 && file < kFileCount;
}

std::int16_t record_size(FileNo file) {
  // Element 0 matches the end mark of the layout, so its offset is the sum of all fields: 11 + 6 =
  // 17 for PFX_TRANS.
  return file_in_schema(file) ? field_offset(0, file_layouts[file]) : 0;
}

std::int16_t key_length(const ElementId* key) {
  int length = 0;
  // Key parts are counted without the extra byte that a record gives each field, so key 1 of
  // LOGBOOK is 6 + 8 + 11 = 25 bytes.
  for (const ElementId* e = key; *e != 0; ++e) length += element_table[*e - 1].length;
  return static_cast<std::int16_t>(length);
}

// Asking for element 0 gives false, since the end mark stops the loop before it is compared.
bool layout_has(const ElementId* layout, ElementId element) {
  for (const ElementId* e = layout; *e != 0; ++e) {
    if (*e == element) return true;
  }
  return false;
}

// Letter case is ignored, so "callsign" gives 4. No element has id 0, which therefore means an
// unknown name.
ElementId element_named(const char* name) {
  for (int e = 0; e < kElementCount; ++e) {
    if (strcasecmp(name, element_table[e].name) == 0) return static_cast<ElementId>(e + 1);
  }
  return 0;
}

FileNo file_named(const char* name) {
  for (FileNo f = 0; file_table[f] != nullptr; ++f) {
    if (strcasecmp(name, file_table[f]) == 0) return f;
  }
  // Not 0, which is LOGBOOK; file_in_schema refuses -1.
  return -1;
}

int key_count(FileNo file) {
  if (!file_in_schema(file)) return 0;
  int n = 0;
  while (file_keys[file][n] != nullptr) ++n;
  return n;
}

}  // namespace logbook
