// Modes: a contact's MODE and SUBMODE become the 4-character MODE field, and export
// recovers both from it; former modes come in as submodes; unknown modes are kept.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "log/modes.h"

namespace logbook {
namespace {

using Pair = std::pair<std::string, std::string>;

// Checks the way of a mode into the log and out again. mode_text makes one stored text of at most
// 4 characters from MODE and SUBMODE, or an error; mode_adif splits that text into the pair to
// export, and mode_known tells whether the tables hold it. Both directions rest on the tables of
// modes and submodes, so these are checked for clashes first. The way back is not always complete:
// a submode too long to store leaves only its mode.
TEST(Modes, TablesHoldTheCurrentModesAndSubmodesOfOneModeEach) {
  const std::set<std::string> modes(adif_modes().begin(), adif_modes().end());
  // The set drops repeated names, so this is the number of different modes; a mode added to the
  // table changes it.
  EXPECT_EQ(modes.size(), 49u);
  std::set<std::string> names;
  for (const Submode& s : adif_submodes()) {
    // Export finds the mode from the submode's name alone, so a name under two modes would leave
    // it no single answer.
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " belongs to two modes";
    // A stored text that was both a mode and a submode could be exported in two ways.
    EXPECT_EQ(modes.count(s.name), 0u) << s.name << " is also a mode";
    EXPECT_EQ(modes.count(s.mode), 1u) << s.name << " under " << s.mode;
  }
}

TEST(Modes, StoredTextIsTheSubmodeWhenItFitsElseTheMode) {
  // Each row is MODE, SUBMODE and the stored text. FST4W has 5 characters, so MFSK is stored in
  // its place; PSK31 without a MODE still finds PSK. The submode decides even when it belongs to
  // another mode: SSB with FT4 stores FT4. Case and blanks around a value do not count.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"FT8", "", "FT8"},        {"ft8", "", "FT8"},       {"SSB", "USB", "USB"},
      {"ssb", "lsb", "LSB"},     {"SSB", "", "SSB"},       {"MFSK", "FT4", "FT4"},
      {"MFSK", "FST4W", "MFSK"}, {"PSK", "QPSK31", "PSK"}, {"DIGITALVOICE", "DMR", "DMR"},
      {" cw ", " ", "CW"},       {"", "FT4", "FT4"},       {"", "PSK31", "PSK"},
      {"FT4", "", "FT4"},        {"FST4W", "", "MFSK"},    {"SSB", "FT4", "FT4"},
  };
  for (const auto& [mode, submode, stored] : cases) {
    const Checked c = mode_text(mode, submode);
    EXPECT_TRUE(c.ok()) << mode << " / " << submode << ": " << c.error;
    EXPECT_EQ(c.text, stored) << mode << " / " << submode;
  }
}

TEST(Modes, FormerModesComeInAsSubmodesAndNeverGoOutAsModes) {
  // What export can give back depends on the length of the former name: C4FM fits and returns as a
  // submode, while PSK31 with 5 characters was stored as PSK and its submode is lost.
  const std::vector<std::tuple<const char*, const char*, Pair>> cases = {
      // MODE as imported, the stored text, MODE and SUBMODE exported
      {"C4FM", "C4FM", {"DIGITALVOICE", "C4FM"}},
      {"thrbx", "THRB", {"THRB", ""}},
      {"PSK31", "PSK", {"PSK", ""}},
      {"ASCI", "ASCI", {"RTTY", "ASCI"}},
      {"PAX2", "PAX2", {"PAX", "PAX2"}},
      {"JT65A", "JT65", {"JT65", ""}},
      {"FMHELL", "HELL", {"HELL", ""}},
      {"PCW", "PCW", {"CW", "PCW"}},
  };
  for (const auto& [mode, stored, exported] : cases) {
    const Checked c = mode_text(mode, "");
    EXPECT_EQ(c.text, stored) << mode << ": " << c.error;
    // Export starts from the stored text, not from the imported mode, as the record holds nothing
    // else of it.
    EXPECT_EQ(mode_adif(c.text), exported) << mode;
  }
}

TEST(Modes, ValuesFittingNeitherWayAreRefusedNamingBothAndTheLimit) {
  // The wording follows what the tables know. FREEDV and DSTAR are known submodes, so the message
  // names their mode DIGITALVOICE too, even when DSTAR came in as MODE; SOMEMODE is in no table
  // and is named alone. Values of blanks only count as empty.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"OLIVIA", "OLIVIA 8/250",
       "mode OLIVIA 8/250 fits neither as its submode (12 characters) nor as its mode OLIVIA "
       "(6 characters); at most 4 fit"},
      {"dynamic", "vara hf",
       "mode VARA HF fits neither as its submode (7 characters) nor as its mode DYNAMIC "
       "(7 characters); at most 4 fit"},
      {"", "FREEDV",
       "mode FREEDV fits neither as its submode (6 characters) nor as its mode DIGITALVOICE "
       "(12 characters); at most 4 fit"},
      {"dstar", "",
       "mode DSTAR fits neither as its submode (5 characters) nor as its mode DIGITALVOICE "
       "(12 characters); at most 4 fit"},
      {"DIGITALVOICE", "", "mode DIGITALVOICE is 12 characters; at most 4 fit"},
      {"", "SOMEMODE", "submode SOMEMODE is 8 characters; at most 4 fit"},
      {"", "", "the mode is empty"},
      {"  ", " ", "the mode is empty"},
  };
  for (const auto& [mode, submode, error] : cases) {
    const Checked c = mode_text(mode, submode);
    // A refusal leaves the text empty, so no shortened mode can be taken for a result.
    EXPECT_TRUE(c.text.empty()) << mode << " / " << submode;
    EXPECT_EQ(c.error, error);
  }
}

TEST(Modes, UnknownModesThatFitAreKeptAndReportedUnknown) {
  // The submode is preferred here as well: NEWMODE is too long, but nm2 fits and is kept as NM2.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"js8c", "", "JS8C"}, {"SSB", "xyz", "XYZ"}, {"NEWMODE", "nm2", "NM2"}};
  for (const auto& [mode, submode, stored] : cases) {
    const Checked c = mode_text(mode, submode);
    EXPECT_EQ(c.text, stored) << c.error;
    EXPECT_FALSE(mode_known(c.text)) << stored;
    // Without a table entry the text goes out as MODE with no SUBMODE, so for SSB with xyz the SSB
    // does not come back.
    EXPECT_EQ(mode_adif(c.text), Pair(stored, "")) << stored;
  }
  // Lower case and the blanks that pad a stored field do not hide a known mode.
  for (const char* known : {"FT8", "ft4", "USB", "MFSK", "C4FM", "CW  "}) {
    EXPECT_TRUE(mode_known(known)) << known;
  }
  EXPECT_FALSE(mode_known(""));
}

TEST(Modes, ExportGivesTheModeOfAStoredSubmode) {
  EXPECT_EQ(mode_adif("FT4"), Pair("MFSK", "FT4"));
  EXPECT_EQ(mode_adif("USB"), Pair("SSB", "USB"));
  EXPECT_EQ(mode_adif("FT8"), Pair("FT8", ""));
  EXPECT_EQ(mode_adif("MFSK"), Pair("MFSK", ""));
  EXPECT_EQ(mode_adif("JT4A"), Pair("JT4", "JT4A"));
  EXPECT_EQ(mode_adif("CW  "), Pair("CW", "")) << "a blank-padded field";
}

TEST(Modes, EveryModeAndSubmodeThatFitsRoundTripsThroughExport) {
  for (const char* m : adif_modes()) {
    const Checked c = mode_text(m, "");
    // With no submode given there is nothing shorter to store, so a mode of 5 or more characters
    // must be refused.
    if (std::string(m).size() > 4) {
      EXPECT_FALSE(c.ok()) << m;
      continue;
    }
    EXPECT_EQ(mode_adif(c.text), Pair(m, "")) << m << ": " << c.error;
  }
  for (const Submode& s : adif_submodes()) {
    const Checked c = mode_text(s.mode, s.name);
    const bool sub_fits = std::string(s.name).size() <= 4;
    const bool mode_fits = std::string(s.mode).size() <= 4;
    // One of the two names fitting is enough. Submodes with neither are left after this check, as
    // they have no stored text to export.
    ASSERT_EQ(c.ok(), sub_fits || mode_fits) << s.name << ": " << c.error;
    if (!c.ok()) continue;
    EXPECT_TRUE(mode_known(c.text)) << s.name;
    // The pair comes back whole only when the submode itself was stored: MFSK with FT4 returns
    // both, MFSK with FST4W returns MFSK alone.
    EXPECT_EQ(mode_adif(c.text), sub_fits ? Pair(s.mode, s.name) : Pair(s.mode, ""))
        << s.mode << " / " << s.name;
  }
}

}  // namespace
}  // namespace logbook
