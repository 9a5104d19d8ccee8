/*
 * Builds the benchmark's whole input in memory from one seed, and supplies the images and
 * checksums by which runs are compared. Contacts come first, then index lists into them for
 * look-ups, updates and deletes, so the later phases refer to contacts by position rather than by
 * copy. A contact becomes a fixed-size record image only on request, with its update applied
 * beforehand where the stored state is wanted. Tallies hash such images, so two runs agree only if
 * their record bytes do.
 */
#include "workload.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <unordered_set>

#include <logbook/logbook.h>

namespace logbook::bench {

const std::array<const char*, kPhaseCount> kPhaseNames = {"add",    "lookup", "by-call", "browse",
                                                          "update", "delete", "scan"};

namespace {

// Letters that begin call signs the world over; with a digit they make the prefixes.
constexpr std::array<const char*, 32> kPrefixLetters = {
    "K",  "W",  "N",  "AA", "DL", "DK", "G",  "M",  "F",  "I",  "EA", "JA", "JH", "VK", "ZL", "VE",
    "PY", "LU", "OH", "SM", "LA", "OZ", "PA", "ON", "OK", "SP", "HA", "YO", "UA", "UR", "ZS", "VU"};

// Holds for 0 to 99 only: 7 gives "07", while 100 would give a character past '9' as its first.
std::string two(int v) {
  return std::string{char('0' + v / 10), char('0' + v % 10)};
}

std::uint64_t fnv1a(const Image& r) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : r) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // flip the upper bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Blanks the full width first so that a short text leaves no old bytes behind; a longer text is
// cut at the width, and the terminator goes in the byte after it.
void put(Image& r, ElementId element, const std::string& text) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  char* field = r.data() + field_offset(element, file_layouts[0]);
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
  field[width] = '\0';
}

}  // namespace

Workload make_workload(int n, unsigned seed) {
  std::mt19937 rng(seed);
  // Gives 0 to count - 1, so count must be at least 1. Every draw advances the one generator, so
  // adding, removing or moving a draw changes all later data for the same seed.
  auto pick = [&rng](int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); };

  // About 300 prefixes: letters and a digit.
  std::vector<std::string> prefixes;
  for (const char* letters : kPrefixLetters) {
    for (int digit = 0; digit < 10; ++digit) prefixes.push_back(letters + std::to_string(digit));
  }
  std::shuffle(prefixes.begin(), prefixes.end(), rng);
  // 32 letter groups times 10 digits make 320 prefixes; the shuffle above decides which 20 are
  // dropped.
  prefixes.resize(300);

  // The call-sign pool: each call sign keeps its prefix and zone.
  struct Station {
    std::string call, prefix, zone;
  };
  std::vector<Station> pool;
  std::unordered_set<std::string> seen_calls;
  // At least one station, since for n below 10 the division gives 0 and pick would have an empty
  // range.
  const int pool_size = std::max(1, n / 10);
  while (static_cast<int>(pool.size()) < pool_size) {
    const std::string& prefix = prefixes[static_cast<std::size_t>(pick(300))];
    std::string call = prefix;
    const int suffix = 1 + pick(3);
    for (int i = 0; i < suffix; ++i) call.push_back(static_cast<char>('A' + pick(26)));
    // A repeated call sign is drawn again; kept twice, it could carry two different zones.
    if (!seen_calls.insert(call).second) continue;
    pool.push_back({call, prefix, two(1 + pick(40))});
  }

  Workload w;
  std::unordered_set<std::string> keys;
  const char* modes[] = {"CW", "SSB", "FT8", "RTTY"};
  const char* bands[] = {"160", "80", "40", "20", "15", "10"};
  while (static_cast<int>(w.contacts.size()) < n) {
    const Station& s = pool[static_cast<std::size_t>(pick(pool_size))];
    Contact c;
    // Years 16 to 25; days stop at 28 so that the date exists in every month.
    c.dt = two(16 + pick(10)) + two(1 + pick(12)) + two(1 + pick(28));
    c.time = two(pick(24)) + ":" + two(pick(60)) + ":" + two(pick(60));
    c.call = s.call;
    // A clash on date, time and call sign is dropped before the contact is stored, so the loop
    // still ends with exactly n.
    if (!keys.insert(c.dt + c.time + c.call).second) continue;
    c.time1 = c.time.substr(0, 5);
    c.mrst = "599";
    c.hrst = std::to_string(500 + pick(100));
    c.band = bands[pick(6)];
    c.mode = modes[pick(4)];
    c.power = std::to_string(5 + pick(1000));
    c.comment = "QSO " + std::to_string(w.contacts.size());
    c.pf1 = s.prefix;
    c.zone = s.zone;
    c.cfm = pick(2) == 0 ? "Y" : "N";
    w.contacts.push_back(c);
  }

  // One permutation of the contact indexes, reshuffled for each use, so any leading part of it
  // holds distinct indexes.
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  w.lookups = order;
  for (int i = 0; i < n / 10; ++i)
    w.calls.push_back(pool[static_cast<std::size_t>(pick(pool_size))].call);
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < n / 10; ++i) {
    w.updates.push_back(
        {order[static_cast<std::size_t>(i)], "updated " + std::to_string(i), two(1 + pick(40))});
  }
  // Inverts the updates: with updates[3].record == 42, update_of[42] becomes 3. Distinct records
  // mean no entry is overwritten.
  w.update_of.assign(static_cast<std::size_t>(n), -1);
  for (std::size_t u = 0; u < w.updates.size(); ++u) {
    w.update_of[static_cast<std::size_t>(w.updates[u].record)] = static_cast<int>(u);
  }
  std::shuffle(order.begin(), order.end(), rng);
  // Drawn independently of the updates, so a deleted contact may be one that was updated.
  w.deletes.assign(order.begin(), order.begin() + n / 2);
  return w;
}

Image image_of(const Contact& c) {
  Image r{};  // every field of the layout is put, so nothing is left to clear
  put(r, 1, c.dt);
  put(r, 2, c.time);
  put(r, 4, c.call);
  put(r, 3, c.time1);
  put(r, 5, c.mrst);
  put(r, 6, c.hrst);
  put(r, 7, c.band);
  put(r, 8, c.mode);
  put(r, 9, c.power);
  put(r, 10, c.comment);
  put(r, 13, c.pf1);
  put(r, 19, c.zone);
  put(r, 24, c.cfm);
  return r;
}

Contact updated(const Contact& c, const Update& u) {
  Contact x = c;
  x.comment = u.comment;
  x.zone = u.zone;
  return x;
}

Contact stored(const Workload& w, int i) {
  const Contact& c = w.contacts[static_cast<std::size_t>(i)];
  const int u = w.update_of[static_cast<std::size_t>(i)];
  return u < 0 ? c : updated(c, w.updates[static_cast<std::size_t>(u)]);
}

void Tally::add(const Image& r) {
  ++count;
  // Unsigned addition wraps and commutes, which makes the order irrelevant, and a record counted
  // twice still changes the sum.
  checksum += fnv1a(r);
}

void Tally::add_in_order(const Image& r) {
  ++count;
  // The multiplication binds before the exclusive or: hashes a then b give (a * 1000003) ^ b, so
  // swapping them generally changes the result.
  checksum = checksum * 1000003ull ^ fnv1a(r);
}

}  // namespace logbook::bench
