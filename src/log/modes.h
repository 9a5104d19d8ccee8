// The modes of the ADIF standard with their submodes, and their stored form in the MODE
// field of LOGBOOK (4 characters of text).
//
// The field holds one text: the submode when there is one and it fits, else the mode.
// Export recovers both from that text, since every submode belongs to one mode.
//
// Invariants
//  (1) The tables hold the 49 current modes and their submodes; every submode name
//      belongs to exactly one mode, and no submode name is also a current mode.
//  (2) A MODE value that names a submode is taken as that submode of its mode: the 42
//      former modes the standard still accepts on import (C4FM, PSK31, ...) and a
//      submode a user gives in place of its mode (FT4). Export never gives a submode
//      name as the MODE.
//  (3) A stored text is upper case, 1 to 4 characters. mode_text stores a text the
//      tables lack as given (files read in hold such modes); mode_known tells the two
//      apart. adif_mode_text, for values a person gives, refuses it.
//      A mode of more than 4 characters with no submode that fits (DIGITALVOICE alone
//      or with DSTAR or FREEDV, DYNAMIC with VARA HF, OLIVIA) has no stored form.
//  (4) Names compare without regard to case; blanks around a value are ignored.
// Pure functions over fixed tables; no state.
#ifndef LOGBOOK_LOG_MODES_H_
#define LOGBOOK_LOG_MODES_H_

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "log/contact_rules.h"

namespace logbook {

struct Submode {
  const char* name;  // as the ADIF standard writes it: "FT4", "OLIVIA 8/250"
  const char* mode;  // the mode it belongs to: "MFSK", "OLIVIA"
};

// The 49 current modes: those without submodes, then those with, each in A-Z order.
std::span<const char* const> adif_modes();
// Every submode with its mode.
std::span<const Submode> adif_submodes();

// The MODE field for a contact's MODE and SUBMODE (either may be empty): the submode
// when present and at most 4 characters, else the mode when at most 4 characters, upper
// case. A mode given without a submode that names a submode becomes that submode of its
// mode ("PSK31" is PSK's PSK31, stored as PSK); a submode given without a mode is looked
// up. A submode and a mode that disagree store the submode, which exports with its own
// mode. Refuses, naming both and the limit, a value that fits neither way
// ("mode OLIVIA 8/250 fits neither as its submode (12 characters) nor as its mode OLIVIA
// (6 characters); at most 4 fit"), and an empty mode with an empty submode.
Checked mode_text(std::string_view mode, std::string_view submode);
// The MODE field for a contact's MODE and SUBMODE as a person gives them, by the
// ADIF standard's table only: a mode is one of its current modes (or, given alone, one
// of its submodes: USB, FT4), a submode one of that mode's own. Then as mode_text.
// Refuses "--mode ABCD" and "--mode SSB --submode FT8", naming the value and what it
// could be.
Checked adif_mode_text(std::string_view mode, std::string_view submode);
// True when a stored text is a current mode or a submode of the tables.
bool mode_known(std::string_view stored);
// The MODE and SUBMODE to export for a stored text: a current mode gives itself and an
// empty submode ("FT8" is FT8, ""); a submode gives its mode and itself ("FT4" is MFSK,
// FT4; "C4FM" is DIGITALVOICE, C4FM); a text the tables lack gives itself as the mode.
// Trailing blanks of a field are ignored.
std::pair<std::string, std::string> mode_adif(std::string_view stored);

}  // namespace logbook

#endif  // LOGBOOK_LOG_MODES_H_
