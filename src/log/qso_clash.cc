#include "log/qso_clash.h"

#include <cstring>

#include <logbook/logbook.h>

#include "log/contact_fields.h"
#include "log/log_walk.h"
#include "log/same_qso.h"

namespace logbook {
namespace {

// DT and HH:MM: of TIME, the start of key 1 that every contact of one minute shares.
constexpr std::size_t kMinutePrefix = 6 + 6;
// Where the call starts in key 1, after DT and TIME.
constexpr std::size_t kCallStart = 6 + 8;

std::string key_of(const char* record) {
  char key[kKeyBufferSize];
  const int length = record_key(kLogbook, 1, record, key);
  return std::string(key, static_cast<std::size_t>(length));
}

}  // namespace

Clash find_clash(const char* record, const char* self) {
  const std::string key = key_of(record);
  const std::string skipped = self == nullptr ? "" : std::string(self, key.size());
  const std::string minute = key.substr(0, kMinutePrefix);
  std::vector<std::vector<char>> stored;
  std::vector<QsoFacts> facts;
  // Only contacts with its call count: as the same QSO, as a key clash, or as the
  // seconds held before a start (same_qso.h). Key 1 ends with the call.
  const std::string call = key.substr(kCallStart);
  walk_key(1, key_bound(1, minute, '\0'), key_bound(1, minute, '\x7F'), false, [&](const char* r) {
    const std::string stored_key = key_of(r);
    if (stored_key == skipped || stored_key.compare(kCallStart, std::string::npos, call) != 0) {
      return true;
    }
    stored.emplace_back(r, r + record_size(kLogbook));
    facts.push_back(qso_facts(r));
    return true;
  });
  QsoFacts contact = qso_facts(record);
  contact.to_the_minute = given_to_the_minute(contact, facts);
  Clash clash;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    QsoFacts other = facts[i];
    other.to_the_minute = given_to_the_minute(other, facts);
    const bool same = same_qso(contact, other);
    if (same || (clash.kind == ClashKind::none && key_of(stored[i].data()) == key)) {
      clash.kind = same ? ClashKind::same_qso : ClashKind::same_key;
      clash.stored = stored[i];
      if (same) break;
    }
  }
  return clash;
}

bool move_to_free_second(char* record, const char* self) {
  std::vector<char> moved(record, record + record_size(kLogbook));
  std::string date = contact_field(record, ContactField::date);
  std::string time = contact_field(record, ContactField::time);
  do {
    if (!next_second(date, time)) return false;
    // next_second gives a DT and a TIME as their fields hold them.
    if (!contact_put(moved.data(), ContactField::date, date) ||
        !contact_put(moved.data(), ContactField::time, time)) {
      return false;
    }
  } while (find_clash(moved.data(), self).kind != ClashKind::none);
  std::memcpy(record, moved.data(), moved.size());
  return true;
}

namespace {

std::string band_and_mode_of(const ContactView& v) {
  if (v.band.empty() || v.mode.empty()) return v.band + v.mode;
  return v.band + " " + v.mode;
}

}  // namespace

std::string band_and_mode(const char* record) {
  return band_and_mode_of(contact_view(record));
}

std::string qso_named(const char* record) {
  const ContactView v = contact_view(record);
  const std::string rest = band_and_mode_of(v);
  return v.call + " " + v.date + " " + v.time + (rest.empty() ? "" : " " + rest);
}

}  // namespace logbook
