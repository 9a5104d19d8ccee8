// The group a mode belongs to, as confirmations, awards and contests take it: CW, PHONE
// or DATA. A confirmation agrees with a contact when their groups agree; the awards
// count per group; a contest of one mode takes the contacts of its group.
//
// CW is CW. PHONE is SSB (USB, LSB), AM, FM and DIGITALVOICE (C4FM, DMR, DSTAR, FREEDV,
// M17). DATA is every other mode of the ADIF standard's table (RTTY, PSK, MFSK with FT4,
// FT8, JT65, ...). A text that is no mode of the table has no group.
// Pure functions over the mode tables (modes.h).
#ifndef LOGBOOK_LOG_MODE_GROUP_H_
#define LOGBOOK_LOG_MODE_GROUP_H_

#include <optional>
#include <string_view>

namespace logbook {

enum class ModeGroup { cw, phone, data };

// The group of a mode as stored in LOGBOOK's MODE field or as an ADIF MODE or SUBMODE
// gives it ("FT4", "MFSK", "usb", "SSB"); nullopt for an empty text or one the tables
// lack.
[[nodiscard]] std::optional<ModeGroup> mode_group(std::string_view mode);

// A group's name, "CW", "PHONE", "DATA", and the group a name gives (any case; LoTW's
// APP_LoTW_MODEGROUP writes these); nullopt for another name.
[[nodiscard]] const char* mode_group_name(ModeGroup group);
[[nodiscard]] std::optional<ModeGroup> mode_group_named(std::string_view name);

}  // namespace logbook

#endif  // LOGBOOK_LOG_MODE_GROUP_H_
