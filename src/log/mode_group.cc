#include "log/mode_group.h"

#include <array>
#include <string>

#include "log/modes.h"
#include "log/text.h"

namespace logbook {
namespace {

// The current modes of the PHONE group; every submode goes with its mode.
constexpr std::array<std::string_view, 4> kPhoneModes = {"SSB", "AM", "FM", "DIGITALVOICE"};

// The current mode that mode names: itself, or the mode a submode belongs to.
std::optional<std::string> current_mode(std::string_view mode) {
  const std::string_view name = trim(mode, " ");
  if (name.empty()) return std::nullopt;
  for (const char* known : adif_modes()) {
    if (same_ignoring_case(name, known)) return std::string(known);
  }
  for (const Submode& submode : adif_submodes()) {
    if (same_ignoring_case(name, submode.name)) return std::string(submode.mode);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ModeGroup> mode_group(std::string_view mode) {
  const std::optional<std::string> current = current_mode(mode);
  if (!current) return std::nullopt;
  if (*current == "CW") return ModeGroup::cw;
  for (std::string_view phone : kPhoneModes) {
    if (*current == phone) return ModeGroup::phone;
  }
  return ModeGroup::data;
}

const char* mode_group_name(ModeGroup group) {
  switch (group) {
    case ModeGroup::cw:
      return "CW";
    case ModeGroup::phone:
      return "PHONE";
    case ModeGroup::data:
      return "DATA";
  }
  return "DATA";
}

std::optional<ModeGroup> mode_group_named(std::string_view name) {
  for (const ModeGroup group : {ModeGroup::cw, ModeGroup::phone, ModeGroup::data}) {
    if (same_ignoring_case(trim(name, " "), mode_group_name(group))) return group;
  }
  return std::nullopt;
}

}  // namespace logbook
