// The index of the country file's entries and the lookup of a call in it.
#include "log/call_lookup.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "log/call_parts.h"

namespace logbook {
namespace {

// On a key already present the earlier entry stays unless wins is set; cty_index sets it for
// award-only entities, which so replace ordinary ones whatever their order in the file.
void put(std::unordered_map<std::string, CtyEntryRef>& map, const std::string& key, CtyEntryRef ref,
         bool wins) {
  const auto [it, added] = map.emplace(key, ref);
  if (!added && wins) it->second = ref;
}

std::optional<CtyEntryRef> find_exact(const CtyIndex& index, const std::string& call) {
  const auto it = index.exact.find(call);
  if (it == index.exact.end()) return std::nullopt;
  return it->second;
}

std::optional<CtyEntryRef> find_prefix(const CtyIndex& index, std::string_view s) {
  // Longest first, so the most specific prefix wins: with longest_prefix 4, "DL1ABC" is tried as
  // "DL1A", "DL1", "DL" and "D".
  for (std::size_t n = std::min(s.size(), index.longest_prefix); n > 0; --n) {
    const auto it = index.prefixes.find(std::string(s.substr(0, n)));
    if (it != index.prefixes.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<CtyEntryRef> find_call(const CtyIndex& index, const std::string& call) {
  if (const auto ref = find_exact(index, call)) return ref;
  return find_prefix(index, call);
}

// The result points into index.file, so it holds only as long as the index lives and its file is
// not changed.
CallLookup found(const CtyIndex& index, CtyEntryRef ref) {
  const CtyEntity& entity = index.file.entities[ref.entity];
  const CtyEntry& entry = entity.entries[ref.entry];
  return {CallStatus::found, &entity, &entry, cty_entry_place(entity, entry)};
}

CallLookup in_call_area(const CtyIndex& index, const std::string& call, char area) {
  const auto home = find_call(index, call);
  if (!home) return {};
  const std::string moved = moved_prefix(call, area);
  const auto there = moved.empty() ? std::nullopt : find_prefix(index, moved);
  // The moved prefix counts only when it leads to the home call's entity; otherwise a digit alone
  // could move the call to another entity.
  return found(index, there && there->entity == home->entity ? *there : *home);
}

CallLookup at_place(const CtyIndex& index, std::vector<std::string> parts) {
  // Exact calls are not consulted here; the first part with a known prefix decides, in the order
  // parts_by_length gives.
  for (const std::string& part : parts_by_length(std::move(parts)))
    if (const auto ref = find_prefix(index, part)) return found(index, *ref);
  return {};
}

}  // namespace

CtyIndex cty_index(CtyFile file, CtyScope scope) {
  CtyIndex index;
  index.file = std::move(file);
  const auto& entities = index.file.entities;
  std::vector<const CtyEntry*> award_only_calls;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const CtyEntity& entity = entities[i];
    const bool left_out = entity.award_only && scope == CtyScope::dxcc;
    for (std::size_t j = 0; j < entity.entries.size(); ++j) {
      const CtyEntry& entry = entity.entries[j];
      if (left_out) {
        if (entry.exact && !cty_release_mark(entry.text)) award_only_calls.push_back(&entry);
      } else if (entry.exact) {
        if (!cty_release_mark(entry.text)) put(index.exact, entry.text, {i, j}, entity.award_only);
      } else {
        put(index.prefixes, entry.text, {i, j}, entity.award_only);
        index.longest_prefix = std::max(index.longest_prefix, entry.text.size());
      }
    }
  }
  // Runs after the loop because find_prefix needs every prefix in place. The calls kept aside take
  // the entry of their longest known prefix, so that lookup settles them whole, before it turns to
  // the call's parts; emplace leaves an exact entry from an ordinary entity as it is.
  for (const CtyEntry* entry : award_only_calls) {
    if (const auto ref = find_prefix(index, entry->text)) index.exact.emplace(entry->text, *ref);
  }
  return index;
}

CallLookup lookup(const CtyIndex& index, std::string_view call) {
  CallParts p = call_parts(call);
  if (p.whole.empty()) return {};
  // An exact entry for the whole call comes before the mobile tests, so a listed call is found
  // even when it is marked maritime or aeronautical.
  if (const auto ref = find_exact(index, p.whole)) return found(index, *ref);
  if (p.mobile == CallMobile::maritime) return {CallStatus::maritime_mobile, nullptr, nullptr, {}};
  if (p.mobile == CallMobile::aeronautical)
    return {CallStatus::aeronautical_mobile, nullptr, nullptr, {}};
  if (p.parts.empty()) return {};
  if (p.parts.size() > 1) return at_place(index, std::move(p.parts));
  if (p.area != '\0') return in_call_area(index, p.parts[0], p.area);
  const auto ref = find_call(index, p.parts[0]);
  return ref ? found(index, *ref) : CallLookup{};
}

}  // namespace logbook
