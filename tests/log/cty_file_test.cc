// Reading the country file: entity lines, entries and their markers, and what a
// malformed file gives.
#include "log/cty_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace logbook {
namespace {

// The path is built from this source file's own, two folders up and into fixtures, so it does not
// depend on the working directory but needs the source tree where it was compiled.
std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / name).string();
}

// The pointer leads into the file passed in, so that file must outlive it. Null means that no
// entity has the name.
const CtyEntity* entity_named(const CtyFile& file, const std::string& name) {
  for (const CtyEntity& e : file.entities)
    if (e.name == name) return &e;
  return nullptr;
}

// The text to look for is the bare prefix or call: "=" and the markers are not part of an entry's
// text, so "=X6ABC(1)[2]" is found as "X6ABC".
const CtyEntry* entry_of(const CtyEntity& entity, const std::string& text) {
  for (const CtyEntry& e : entity.entries)
    if (e.text == text) return &e;
  return nullptr;
}

// Comparing this text with "" rather than testing for an empty list makes a failure print each
// problem with its line.
std::string problems_of(const CtyFile& file) {
  std::string s;
  for (const CtyProblem& p : file.problems) s += std::to_string(p.line) + ": " + p.message + "\n";
  return s;
}

TEST(CtyFile, FixtureParsesWithoutProblemsInFileOrder) {
  const CtyFile file = cty_read(fixture("cty_small.dat"));
  EXPECT_EQ(problems_of(file), "");
  ASSERT_EQ(file.entities.size(), 11u);
  EXPECT_EQ(file.entities.front().name, "Sov Mil Order of Malta");
  EXPECT_EQ(file.entities.back().name, "Sicily");
  EXPECT_EQ(file.entities[1].line, 3);
}

TEST(CtyFile, EntityLineGivesValuesWithEastAndLocalTimeSigns) {
  const CtyFile file = cty_read(fixture("cty_small.dat"));
  // The file counts longitude west and the offset from local time to UTC, and the reader turns
  // both signs: -12.43 and -1.0 in the file become 12.43 and 1.0. Latitude is kept as written.
  // England's offset may come out as a negative zero, which EXPECT_DOUBLE_EQ takes as equal to
  // 0.0.
  const struct {
    const char* name;
    const char* prefix;
    int cq, itu;
    const char* continent;
    double latitude, longitude, utc_offset;
  } cases[] = {
      {"Sov Mil Order of Malta", "1A", 15, 28, "EU", 41.90, 12.43, 1.0},
      {"United States of America", "K", 5, 8, "NA", 37.60, -91.87, -5.0},
      {"American Samoa", "KH8", 32, 62, "OC", -14.32, -170.78, -11.0},
      {"England", "G", 14, 27, "EU", 52.77, -1.47, 0.0},
  };
  for (const auto& c : cases) {
    const CtyEntity* e = entity_named(file, c.name);
    // This has to stop the test, as the lines below read through the pointer.
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->prefix, c.prefix) << c.name;
    EXPECT_EQ(e->place.cq_zone, c.cq) << c.name;
    EXPECT_EQ(e->place.itu_zone, c.itu) << c.name;
    EXPECT_EQ(e->place.continent, c.continent) << c.name;
    EXPECT_DOUBLE_EQ(e->place.latitude, c.latitude) << c.name;
    EXPECT_DOUBLE_EQ(e->place.longitude, c.longitude) << c.name;
    EXPECT_DOUBLE_EQ(e->place.utc_offset, c.utc_offset) << c.name;
  }
}

TEST(CtyFile, StarredPrefixMarksAnAwardOnlyEntityAndIsStripped) {
  const CtyFile file = cty_read(fixture("cty_small.dat"));
  const CtyEntity* sicily = entity_named(file, "Sicily");
  const CtyEntity* italy = entity_named(file, "Italy");
  ASSERT_NE(sicily, nullptr);
  ASSERT_NE(italy, nullptr);
  EXPECT_EQ(sicily->prefix, "IT9");
  EXPECT_TRUE(sicily->award_only);
  EXPECT_FALSE(italy->award_only);
}

TEST(CtyFile, EntriesSpanLinesAndKeepTheirOrderLineAndKind) {
  const CtyFile file = cty_read(fixture("cty_small.dat"));
  const CtyEntity* canada = entity_named(file, "Canada");
  ASSERT_NE(canada, nullptr);
  std::string texts;
  // The entries are joined into one string, with "=" put back before exact calls, so one
  // comparison covers their order, number and kind.
  for (const CtyEntry& e : canada->entries) texts += (e.exact ? "=" : "") + e.text + ",";
  EXPECT_EQ(texts, "CF,CG,VA,VE,VY9,=VE2EM/M,=VER20230502,VA3,VE3,");
  EXPECT_EQ(canada->entries.front().line, 4);
  EXPECT_EQ(canada->entries.back().line, 5);
}

TEST(CtyFile, EveryMarkerOverridesItsValueAlone) {
  // Each override differs from the entity's own value, so a marker that was ignored, or that
  // changed a neighbouring value, would show.
  const CtyFile file = cty_parse(
      "Somewhere:                10:  20:  EU:   10.00:    20.00:     3.0:  XX:\n"
      "    X1(7),X2[44],X3{AF},X4<-33.50/-151.25>,X5~-5.5~,=X6ABC(1)[2]{OC}<1.00/2.00>~0~;\n");
  ASSERT_EQ(problems_of(file), "");
  ASSERT_EQ(file.entities.size(), 1u);
  const CtyEntity& e = file.entities[0];
  const CtyPlace base = e.place;
  // A missing entry gives a default place, so the test goes on without reading through null.
  // ASSERT_NE cannot be used here, because it returns without a value and this lambda returns one.
  const auto place = [&](const char* text) {
    const CtyEntry* entry = entry_of(e, text);
    EXPECT_NE(entry, nullptr) << text;
    return entry ? cty_entry_place(e, *entry) : CtyPlace{};
  };
  EXPECT_EQ(place("X1").cq_zone, 7);
  EXPECT_EQ(place("X1").itu_zone, base.itu_zone);
  EXPECT_EQ(place("X2").itu_zone, 44);
  EXPECT_EQ(place("X2").cq_zone, base.cq_zone);
  EXPECT_EQ(place("X3").continent, "AF");
  // Markers follow the same sign rule as the entity line: <-33.50/-151.25> keeps its latitude and
  // turns the longitude to 151.25, and ~-5.5~ gives 5.5.
  EXPECT_DOUBLE_EQ(place("X4").latitude, -33.5);
  EXPECT_DOUBLE_EQ(place("X4").longitude, 151.25);
  EXPECT_DOUBLE_EQ(place("X4").utc_offset, base.utc_offset);
  EXPECT_DOUBLE_EQ(place("X5").utc_offset, 5.5);
  EXPECT_DOUBLE_EQ(place("X5").latitude, base.latitude);
  // All five markers on one entry are taken together. The last, ~0~, replaces the entity's offset
  // of -3.0, so a zero counts as a given value and not as an absent one.
  const CtyPlace all = place("X6ABC");
  EXPECT_TRUE(entry_of(e, "X6ABC")->exact);
  EXPECT_EQ(all.cq_zone, 1);
  EXPECT_EQ(all.itu_zone, 2);
  EXPECT_EQ(all.continent, "OC");
  EXPECT_DOUBLE_EQ(all.latitude, 1.0);
  EXPECT_DOUBLE_EQ(all.longitude, -2.0);
  EXPECT_DOUBLE_EQ(all.utc_offset, 0.0);
}

TEST(CtyFile, CrLfLinesAndBlankLinesReadAsLf) {
  const CtyFile file = cty_parse(
      "Sov Mil Order of Malta:   15:  28:  EU:   41.90:   -12.43:    -1.0:  1A:\r\n"
      "\r\n"
      "    1A,\r\n"
      "    1B;\r\n");
  // A carriage return left on a line would end up in the prefix or be reported as a problem. The
  // two entries show that the blank line did not end the record.
  EXPECT_EQ(problems_of(file), "");
  ASSERT_EQ(file.entities.size(), 1u);
  EXPECT_EQ(file.entities[0].prefix, "1A");
  EXPECT_EQ(file.entities[0].entries.size(), 2u);
}

// Each malformed form gives one problem on its line; what else the record holds is
// kept or left out as the header promises, and the next record is read as usual.
TEST(CtyFile, MalformedInputGivesProblemsWithLineNumbers) {
  const std::string malta = "Malta:  15:  28:  EU:   35.90:   -14.42:    -1.0:  9H:\n";
  const std::string next = "Monaco:  14:  27:  EU:   43.73:    -7.40:    -1.0:  3A:\n    3A;\n";
  const struct {
    const char* what;
    std::string text;
    int line;
    const char* message;   // a part of the problem's text
    std::size_t entities;  // read, the next record included
    std::size_t entries;   // of the first entity read
  } cases[] = {
      {"no ';' at the end", malta + "    9H,9H1\n", 2, "has no ';' at the end", 1, 2},
      {"no ';' before the next entity", malta + "    9H,\n" + next, 3,
       "has no ';' before the next entity line", 2, 1},
      {"zone not a number",
       "Malta:  1x:  28:  EU:   35.90:   -14.42:    -1.0:  9H:\n    9H;\n" + next, 1,
       "CQ zone '1x' is not a number", 1, 1},
      {"latitude not a number",
       "Malta:  15:  28:  EU:   north:   -14.42:    -1.0:  9H:\n    9H;\n" + next, 1,
       "latitude 'north' is not a number", 1, 1},
      {"offset not a number",
       "Malta:  15:  28:  EU:   35.90:   -14.42:    one:  9H:\n    9H;\n" + next, 1,
       "UTC offset 'one'", 1, 1},
      {"ITU zone out of range", "Malta:  15:  95:  EU:   35.90:   -14.42:    -1.0:  9H:\n    9H;\n",
       1, "ITU zone 95 is outside 1..90", 0, 0},
      {"longitude out of range",
       "Malta:  15:  28:  EU:   35.90:   -194.42:    -1.0:  9H:\n    9H;\n", 1,
       "longitude '-194.42' is outside -180..180", 0, 0},
      {"unknown continent", "Malta:  15:  28:  XX:   35.90:   -14.42:    -1.0:  9H:\n    9H;\n", 1,
       "continent 'XX'", 0, 0},
      {"too few fields", "Malta:  15:  28:  EU:   35.90:   -14.42:    -1.0\n    9H;\n" + next, 1,
       "fewer than 8 fields", 1, 1},
      {"no primary prefix", "Malta:  15:  28:  EU:   35.90:   -14.42:    -1.0:  *:\n    9H;\n", 1,
       "no primary prefix", 0, 0},
      {"empty entry between commas", malta + "    9H,\n    ,9H1;\n" + next, 3, "empty entry", 2, 2},
      {"empty entry before ';'", malta + "    9H,;\n", 2, "empty entry", 1, 1},
      {"marker not closed", malta + "    9H,9H1(15;\n", 2, "unexpected '(15'", 1, 1},
      {"marker zone not a number", malta + "    9H,9H1[a]\n    ;\n", 2, "ITU zone 'a'", 1, 1},
      {"marker zone out of range", malta + "    9H,9H1(41);\n", 2, "CQ zone 41 is outside", 1, 1},
      {"position without '/'", malta + "    9H,9H1<35.9>;\n", 2, "is not lat/lon", 1, 1},
      {"position latitude out of range", malta + "    9H,9H1<95/14>;\n", 2,
       "latitude '95' is outside", 1, 1},
      {"lower-case entry", malta + "    9H,9h1;\n", 2, "unexpected character 'h'", 1, 1},
      {"markers alone", malta + "    9H,=(15);\n", 2, "has no prefix or call", 1, 1},
      {"text after ';'", malta + "    9H; 9H1\n", 2, "text after ';'", 1, 1},
      {"entries outside a record", "    9H;\n" + next, 1, "entries outside a record", 1, 1},
  };
  for (const auto& c : cases) {
    const CtyFile file = cty_parse(c.text);
    // Exactly one problem also means that the entries under a dropped entity line are passed over
    // silently and not reported as standing outside a record.
    ASSERT_EQ(file.problems.size(), 1u) << c.what << "\n" << problems_of(file);
    EXPECT_EQ(file.problems[0].line, c.line) << c.what;
    // Only a part of the message is compared. Values are quoted as the file writes them, so the
    // longitude appears as '-194.42', before its sign is turned.
    EXPECT_NE(file.problems[0].message.find(c.message), std::string::npos)
        << c.what << ": " << file.problems[0].message;
    EXPECT_EQ(file.entities.size(), c.entities) << c.what;
    // Where no entity was read there is no first record to count, and the 0 in the table is not
    // looked at.
    if (!file.entities.empty()) {
      EXPECT_EQ(file.entities[0].entries.size(), c.entries) << c.what;
    }
  }
}

TEST(CtyFile, UnreadableFileGivesOneProblemNamingIt) {
  const CtyFile file = cty_read("/nonexistent/cty.dat");
  EXPECT_TRUE(file.entities.empty());
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].line, 0);
  EXPECT_NE(file.problems[0].message.find("/nonexistent/cty.dat"), std::string::npos);
}

TEST(CtyFile, BinaryGarbageNeverCrashes) {
  std::string text;
  // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250 in a
  // scrambled order (0, 138, 25, ...) and start again every 251 bytes. NUL, newlines and the
  // format's own separators are therefore among them, and the input is the same in every run.
  for (int i = 0; i < 4096; ++i) text.push_back(static_cast<char>((i * 7919) % 251));
  // The tail adds a run of separators and markers that are still open when the input ends.
  const CtyFile file = cty_parse(text + ":::::::;(((<>/~~{");
  EXPECT_FALSE(file.problems.empty());
}

}  // namespace
}  // namespace logbook
