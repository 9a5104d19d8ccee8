#include "recovery/entries.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "index/search.h"

namespace logbook {
namespace {

// True when entry a sorts before entry b: by key, equal keys in descending RecNo.
bool entry_before(const std::uint8_t* a_key, RecNo a_rec, const std::uint8_t* b_key, RecNo b_rec,
                  int key_len) {
  const int c = compare_keys(a_key, b_key, key_len);
  return c != 0 ? c < 0 : a_rec > b_rec;
}

// One entry with its key in a fixed array wide enough for the list's key_len, so that
// the sort moves whole entries through memory it reads in order.
template <std::size_t W>
struct Row {
  std::array<std::uint8_t, W> key;
  RecNo rec;
};

template <std::size_t W>
void sort_rows(EntryList& list) {
  const int len = list.key_len;
  const auto n = static_cast<std::size_t>(len);
  std::vector<Row<W>> rows(list.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].key.fill(0);
    std::memcpy(rows[i].key.data(), list.key(i), n);
    rows[i].rec = list.recs[i];
  }
  // The keys live in the rows meanwhile; the list gives its memory back until then.
  std::vector<std::uint8_t>().swap(list.keys);
  std::sort(rows.begin(), rows.end(), [len](const Row<W>& a, const Row<W>& b) {
    return entry_before(a.key.data(), a.rec, b.key.data(), b.rec, len);
  });
  list.keys.resize(rows.size() * n);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::memcpy(list.keys.data() + i * n, rows[i].key.data(), n);
    list.recs[i] = rows[i].rec;
  }
}

}  // namespace

void sort_entries(EntryList& list) {
  if (list.key_len <= 8) {
    sort_rows<8>(list);
  } else if (list.key_len <= 16) {
    sort_rows<16>(list);
  } else if (list.key_len <= 32) {
    sort_rows<32>(list);
  } else {
    sort_rows<kMaxKeyLength>(list);
  }
}

std::string key_text(const std::uint8_t* key, int key_len) {
  int end = key_len;
  while (end > 0 && (key[end - 1] == ' ' || key[end - 1] == 0)) --end;
  std::string text = "'";
  for (int i = 0; i < end; ++i) {
    const std::uint8_t c = key[i];
    if (c >= 0x20 && c <= 0x7E && c != '\'' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text + "'";
}

}  // namespace logbook
