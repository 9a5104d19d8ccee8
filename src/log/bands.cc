/*
 * Turns band names, bare metres and frequencies into the stored form, and stored forms back into
 * names and ranks, by linear scans of kBands. Text a user gives goes through find_band, which may
 * be asked twice; band_adif goes through band_rank, so both treat trailing blanks alike. Refusals
 * come back as an empty text with a message.
 */
#include "log/bands.h"
#include "log/text.h"

#include <cctype>
#include <charconv>
#include <string>

namespace logbook {
namespace {

// The table's band with this ADIF name (any case) or stored form; nullptr for none.
const Band* find_band(std::string_view text) {
  for (const Band& b : kBands) {
    if (same_ignoring_case(text, b.adif) || text == b.stored) return &b;
  }
  return nullptr;
}

// A number of metres without its unit: digits with at most one '.'.
bool bare_metres(std::string_view s) {
  int points = 0;
  for (const char c : s) {
    if (c == '.') {
      ++points;
    } else if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return !s.empty() && points <= 1;
}

std::string mhz_text(double mhz) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, mhz);
  return std::string(buf, r.ptr);
}

}  // namespace

Checked band_text(std::string_view band) {
  const std::string_view text = trim(band);
  if (text.empty()) return {"", "the band is empty"};
  const Band* b = find_band(text);
  // Stored forms win over metres, since the unit is added after the first search fails: "1" is
  // already 1.25m, while "2190" becomes "2190m" and gives "219".
  if (b == nullptr && bare_metres(text)) b = find_band(std::string(text) + "m");
  if (b == nullptr) {
    return {"", "band " + std::string(band) + " is none of the 33 bands of the ADIF standard"};
  }
  return {b->stored, ""};
}

const char* band_adif(std::string_view stored) {
  const int rank = band_rank(stored);
  return rank < 0 ? nullptr : kBands[static_cast<std::size_t>(rank)].adif;
}

Checked band_of_frequency(double mhz) {
  for (const Band& b : kBands) {
    // A NaN fails both comparisons for every band and ends in the refusal.
    if (b.lower_mhz <= mhz && mhz <= b.upper_mhz) return {b.stored, ""};
  }
  return {"", "frequency " + mhz_text(mhz) + " MHz lies in none of the bands of the ADIF standard"};
}

int band_rank(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    if (stored == kBands[i].stored) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace logbook
