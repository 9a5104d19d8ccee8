/*
 * Turns award figures that the caller has already counted into text, as aligned tables, CSV or
 * JSON. The forms of one kind take the same input structure, and the text is returned whole, so
 * nothing here prints or reads the log. The award forms ask award_scopes for the list of scopes
 * first and use that one list for the counts and for the marks, which keeps columns and rows in
 * the same order. Tables are collected in a Grid and laid out by grid_text; CSV and JSON are
 * appended straight to a string. A source is a bit in a mask, and its bit number is also its index
 * in the arrays of names, headings, letters and counts.
 */
#include "tools/logbook/awards_forms.h"

#include <algorithm>
#include <array>
#include <vector>

#include "log/contact_view.h"

namespace logbook {
namespace {

// Stands in the name column of the tables for people; the CSV forms leave the name empty and the
// JSON forms write null for a prefix that is not in the map.
constexpr const char* kNotInTables = "(not in the prefix tables)";
// Index s in these three arrays belongs to bit 1U << s of a source mask and to by_source[s] of a
// count, so a change of order must be made in all of them together. A mask of 5 has bits 0 and 2
// set and reads as card and eqsl, with the letters "YE".
constexpr std::array<const char*, 3> kSourceNames = {"card", "lotw", "eqsl"};
constexpr std::array<const char*, 3> kSourceHeads = {"Card", "LoTW", "eQSL"};
constexpr std::array<char, 3> kSourceLetters = {'Y', 'L', 'E'};

// A table of rows: left columns (left-aligned) and then columns drawn in blocks that
// each fit the width, the left columns repeated before every block.
struct Grid {
  // One heading per left column; grid_text reads as many cells from a row of left as there are
  // headings here, so a shorter row would be read past its end.
  std::vector<std::string> left_heads;
  std::vector<std::string> heads;
  std::vector<std::vector<std::string>> left;   // per row
  // Must hold as many rows as left: grid_text walks the rows of cells and takes the left part by
  // the same index.
  std::vector<std::vector<std::string>> cells;  // per row, one per head
  bool right = false;                           // cells right-aligned (numbers)
};

// Text already as wide as the column comes back unchanged. The comparison before the subtraction
// matters because the sizes are unsigned: 6 - 8 would wrap to a huge fill. Width is counted in
// bytes.
std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

// Takes the line by value so that it can be shortened in place; a line of blanks alone becomes a
// bare newline.
std::string trimmed_end(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// Works in two passes: first the width of every column over all rows, then the blocks. Because the
// widths are fixed before the first block is drawn, the repeated left columns line up from block
// to block.
std::string grid_text(const Grid& grid, int width) {
  std::vector<std::size_t> left_widths;
  for (std::size_t c = 0; c < grid.left_heads.size(); ++c) {
    std::size_t w = grid.left_heads[c].size();
    for (const auto& row : grid.left) w = std::max(w, row[c].size());
    left_widths.push_back(w);
  }
  std::vector<std::size_t> widths;
  for (std::size_t c = 0; c < grid.heads.size(); ++c) {
    // The heading sets the least width, so a column without long cells still fits its own title.
    std::size_t w = grid.heads[c].size();
    for (const auto& row : grid.cells) w = std::max(w, row[c].size());
    widths.push_back(w);
  }
  // Room taken by the left columns in a block, with the two blanks that follow each of them.
  std::size_t left_width = 0;
  for (std::size_t w : left_widths) left_width += w + 2;
  std::string text;
  std::size_t first = 0;
  // Runs once even without heads, so a grid of left columns alone is still drawn.
  do {
    // As many columns as fit beside the left ones (the last without its two blanks);
    // one at least.
    std::size_t last = first;
    // With left_width 8, three columns 4 wide and a width of 20, used grows to 14, 20 and 26; less
    // the last two blanks that is 12, 18 and 24, so the third column starts a new block.
    for (std::size_t used = left_width; last < widths.size(); ++last) {
      used += widths[last] + 2;
      // The test last > first lets a column wider than the terminal through; without it last would
      // stay at first and the outer loop would never end. A width of 0 turns the limit off.
      if (width > 0 && used - 2 > static_cast<std::size_t>(width) && last > first) break;
    }
    if (first > 0) text += "\n";
    const auto line = [&](const std::vector<std::string>& left,
                          const std::vector<std::string>& cells) {
      std::string row;
      for (std::size_t c = 0; c < left.size(); ++c) {
        row += padded(left[c], left_widths[c] + 2, false);
      }
      for (std::size_t c = first; c < last; ++c)
        row += padded(cells[c], widths[c], grid.right) + "  ";
      // The last column's padding and gap are cut here, which is why the fitting above may leave
      // two blanks out of its sum.
      text += trimmed_end(row);
    };
    line(grid.left_heads, grid.heads);
    for (std::size_t r = 0; r < grid.cells.size(); ++r) line(grid.left[r], grid.cells[r]);
    // The next block starts at the first column that did not fit, so no column is skipped or drawn
    // twice.
    first = last;
  } while (first < widths.size());
  return text;
}

// The sources that confirm, as the headings of the tables name them.
const char* sources_text(std::uint8_t counted) {
  // Only the eQSL bit is looked at; card and LoTW are named whatever the mask holds.
  return (counted & kQslEqsl) != 0 ? "card, LoTW or eQSL" : "card or LoTW";
}

// A cell of an entry's mark: "C" confirmed, "W" worked only; by source, the CFM letters
// of the sources that confirm it (Y, L, E) or "W".
std::string cell_of(const AwardMark& mark, const AwardsShown& shown) {
  if (!mark.worked) return "";
  // Here a source outside counted does not confirm: a mark with eQSL alone is "W" when counted
  // lacks that bit. By source the letters ignore counted, so the same mark reads "E".
  if (!shown.by_source) return (mark.sources & shown.counted) != 0 ? "C" : "W";
  std::string letters;
  for (std::size_t s = 0; s < kSourceLetters.size(); ++s) {
    if ((mark.sources & (1U << s)) != 0) letters += kSourceLetters[s];
  }
  return letters.empty() ? "W" : letters;
}

// Must give its cells in the order of count_heads and of the optional columns in the CSV heading,
// since nothing else ties a figure to its title.
std::vector<std::string> count_cells(const ScopeCount& count, bool by_source) {
  std::vector<std::string> cells = {std::to_string(count.worked), std::to_string(count.confirmed)};
  if (by_source) {
    for (long n : count.by_source) cells.push_back(std::to_string(n));
  }
  return cells;
}

std::vector<std::string> count_heads(bool by_source) {
  std::vector<std::string> heads = {"Worked", "Confirmed"};
  if (by_source) heads.insert(heads.end(), kSourceHeads.begin(), kSourceHeads.end());
  return heads;
}

// Gives "" both for a prefix that is missing and for one stored with an empty name; the JSON forms
// search the map themselves because they write null for the missing one alone.
std::string name_of(const std::map<std::string, std::string>& names, const std::string& prefix) {
  const auto at = names.find(prefix);
  return at == names.end() ? "" : at->second;
}

// The figures of one award for count, in the order every form writes them.
template <typename Count>
std::vector<std::pair<std::string, ScopeCount>> award_counts(const AwardsShown& shown,
                                                             const std::vector<AwardScope>& scopes,
                                                             Count count) {
  std::vector<std::pair<std::string, ScopeCount>> rows;
  // count is count_entities or count_zones, called once per scope with the mask of confirming
  // sources; the rows keep the order of scopes, so the first row is the first scope.
  for (const AwardScope& scope : scopes) {
    rows.emplace_back(scope_name(scope), count(shown.counts, scope, shown.counted));
  }
  return rows;
}

}  // namespace

std::string awards_notes(const AwardsShown& shown, const std::string& start) {
  const AwardCounts& c = shown.counts;
  std::string text;
  // Writes nothing for a count of 0, so the caller may pass every figure. The text in what begins
  // with its own blank or follows the noun directly: 1 gives "1 contact without ...", 2 gives "2
  // contacts without ...".
  const auto line = [&](long n, const char* one, const char* many, const char* what) {
    if (n > 0) text += start + std::to_string(n) + " " + (n == 1 ? one : many) + what + "\n";
  };
  line(c.without_entity, "contact", "contacts",
       " without an entity (PF1): counted nowhere; `logbook prefixes apply` fills PF1 from the "
       "prefix tables");
  line(c.without_zone, "contact", "contacts",
       " without a CQ zone 1 to 40 (ZON3): counted for DXCC only");
  line(c.without_band, "contact", "contacts",
       " without a band of the ADIF standard: counted in no band");
  line(c.without_group, "contact", "contacts",
       " of a mode without a group: counted in no mode group");
  long unknown = 0;
  for (const auto& [prefix, standing] : c.entities) unknown += shown.names.contains(prefix) ? 0 : 1;
  // With no names at all, unknown would equal the number of entities, so one note on the missing
  // tables replaces that count. A log without entities goes to the other branch, where unknown is
  // 0 and nothing is written.
  if (shown.names.empty() && !c.entities.empty()) {
    text += start + "no prefix tables: the entities have no names; run `logbook prefixes load`\n";
  } else {
    line(unknown, "entity", "entities",
         " of the log not in the prefix tables: shown without a name");
  }
  return text;
}

// Writes two grids per award, the counts by scope and then the marks by entry, DXCC before WAZ,
// and puts the notes last.
std::string awards_table(const AwardsShown& shown, int width) {
  const std::vector<AwardScope> scopes = award_scopes(shown.counts);
  std::string text = "Contacts: " + std::to_string(shown.counts.contacts) + "\n";
  for (const bool dxcc : {true, false}) {
    const auto rows = dxcc ? award_counts(shown, scopes, count_entities)
                           : award_counts(shown, scopes, count_zones);
    // The headline repeats the figures of the first scope; front() needs award_scopes to give at
    // least one.
    text += std::string("\n") + (dxcc ? "DXCC" : "WAZ") + ": " +
            std::to_string(rows.front().second.worked) + (dxcc ? " entities" : " zones") +
            " worked, " + std::to_string(rows.front().second.confirmed) + " confirmed (" +
            sources_text(shown.counted) + ")\n";
    Grid counts{{"Scope"}, count_heads(shown.by_source), {}, {}, true};
    for (const auto& [name, count] : rows) {
      counts.left.push_back({name});
      counts.cells.push_back(count_cells(count, shown.by_source));
    }
    // The challenge is not one of the scopes, so its row is added by hand. It appears in the
    // counts of DXCC alone and gets no column in the marks.
    if (dxcc) {
      counts.left.push_back({"challenge"});
      counts.cells.push_back(
          count_cells(challenge_count(shown.counts, shown.counted), shown.by_source));
    }
    text += grid_text(counts, width) + "\n";
    Grid marks;
    marks.left_heads =
        dxcc ? std::vector<std::string>{"Prefix", "Entity"} : std::vector<std::string>{"Zone"};
    for (const AwardScope& scope : scopes) marks.heads.push_back(scope_name(scope));
    // Adds to left and cells together, which keeps the two at the same number of rows as grid_text
    // needs. The cells follow scopes, as marks.heads does.
    const auto add_row = [&](std::vector<std::string> left, const AwardStanding& standing) {
      marks.left.push_back(std::move(left));
      std::vector<std::string> cells;
      for (const AwardScope& scope : scopes)
        cells.push_back(cell_of(mark_in(standing, scope), shown));
      marks.cells.push_back(std::move(cells));
    };
    if (dxcc) {
      for (const auto& [prefix, standing] : shown.counts.entities) {
        const std::string name = name_of(shown.names, prefix);
        // Without tables no entity has a name: a note below says so once.
        const char* unnamed = shown.names.empty() ? "" : kNotInTables;
        add_row({table_text(prefix), name.empty() ? unnamed : table_text(name)}, standing);
      }
    } else {
      // The index is the zone number, so slot 0 is passed over. Zones never worked keep a row of
      // empty cells here, while CSV and JSON drop them.
      for (std::size_t z = 1; z < shown.counts.zones.size(); ++z) {
        // Left columns are aligned left, so the number is padded to the 4 letters of "Zone"
        // beforehand: 7 becomes three blanks and a 7, and the units stand under each other.
        add_row({padded(std::to_string(z), 4, true)}, shown.counts.zones[z]);
      }
    }
    text += grid_text(marks, width);
  }
  const std::string said = awards_notes(shown, "");
  return said.empty() ? text : text + "\n" + said;
}

// Writes the counts of an award before its entries, all through row, so both kinds of line have
// the same number of columns.
std::string awards_csv(const AwardsShown& shown) {
  const std::vector<AwardScope> scopes = award_scopes(shown.counts);
  std::string text = "award,id,name,scope,worked,confirmed";
  // These three columns must appear under the same condition as the extra cells of count_cells, or
  // the heading and the rows would differ in length.
  if (shown.by_source) text += ",card,lotw,eqsl";
  text += "\n";
  const auto row = [&](const char* award, const std::string& id, const std::string& name,
                       const std::string& scope, const ScopeCount& count) {
    text += std::string(award) + "," + csv_value(id) + "," + csv_value(name) + "," + scope;
    for (const std::string& cell : count_cells(count, shown.by_source)) text += "," + cell;
    text += "\n";
  };
  // Puts an entry's mark into a ScopeCount of ones and zeros so that row can write it like a
  // total. With sources 4 and counted 3 the row has worked 1, confirmed 0 and, by source, 0,0,1.
  const auto entry = [&](const char* award, const std::string& id, const std::string& name,
                         const AwardStanding& standing) {
    for (const AwardScope& scope : scopes) {
      ScopeCount count;
      const AwardMark& mark = mark_in(standing, scope);
      if (!mark.worked) continue;
      count.worked = 1;
      count.confirmed = (mark.sources & shown.counted) != 0 ? 1 : 0;
      for (std::size_t s = 0; s < count.by_source.size(); ++s) {
        count.by_source[s] = (mark.sources & (1U << s)) != 0 ? 1 : 0;
      }
      row(award, id, name, scope_name(scope), count);
    }
  };
  for (const auto& [scope, count] : award_counts(shown, scopes, count_entities)) {
    row("DXCC", "", "", scope, count);
  }
  row("DXCC", "", "", "challenge", challenge_count(shown.counts, shown.counted));
  for (const auto& [prefix, standing] : shown.counts.entities) {
    entry("DXCC", prefix, name_of(shown.names, prefix), standing);
  }
  for (const auto& [scope, count] : award_counts(shown, scopes, count_zones)) {
    row("WAZ", "", "", scope, count);
  }
  for (std::size_t z = 1; z < shown.counts.zones.size(); ++z) {
    // An unworked zone is passed over by its total; inside entry the scopes where a worked one has
    // no contact are dropped as well.
    if (shown.counts.zones[z].total.worked) {
      entry("WAZ", std::to_string(z), "", shown.counts.zones[z]);
    }
  }
  return text;
}

// Takes shown without const because quoted hands shown.replaced to json_value by reference; the
// caller can read the flag after the call.
std::string awards_json(AwardsShown& shown) {
  const std::vector<AwardScope> scopes = award_scopes(shown.counts);
  const AwardCounts& c = shown.counts;
  const auto quoted = [&](const std::string& value) { return json_value(value, shown.replaced); };
  std::string text = "{\"contacts\": " + std::to_string(c.contacts) +
                     ", \"without_entity\": " + std::to_string(c.without_entity) +
                     ", \"without_zone\": " + std::to_string(c.without_zone) +
                     ", \"without_band\": " + std::to_string(c.without_band) +
                     ", \"without_group\": " + std::to_string(c.without_group) +
                     ", \"confirmed_by\": [";
  // n counts the names written and s the bits tested, so the comma depends on what came before: a
  // mask of 6 skips card, writes "lotw" without a comma and then ", " and "eqsl".
  for (std::size_t s = 0, n = 0; s < kSourceNames.size(); ++s) {
    if ((shown.counted & (1U << s)) != 0) {
      text += std::string(n++ == 0 ? "" : ", ") + "\"" + kSourceNames[s] + "\"";
    }
  }
  text += "]";
  // Gives the members without braces, since the scope rows put a "scope" member in front of them
  // and the challenge does not.
  const auto count_json = [&](const ScopeCount& count) {
    std::string t = "\"worked\": " + std::to_string(count.worked) +
                    ", \"confirmed\": " + std::to_string(count.confirmed);
    if (shown.by_source) {
      for (std::size_t s = 0; s < kSourceNames.size(); ++s) {
        t += std::string(", \"") + kSourceNames[s] + "\": " + std::to_string(count.by_source[s]);
      }
    }
    return t;
  };
  // An entry's scopes: where worked, where confirmed, and by source where each confirms.
  const auto marks_json = [&](const AwardStanding& standing) {
    std::array<std::string, 5> lists;  // worked, confirmed, card, lotw, eqsl
    // A scope "20m" with sources 5 and counted 3 goes into worked, into confirmed (5 & 3 is 1),
    // and into card and eqsl. The lists by source are filled in any case but written only with
    // by_source.
    for (const AwardScope& scope : scopes) {
      const AwardMark& mark = mark_in(standing, scope);
      if (!mark.worked) continue;
      const std::string name = "\"" + scope_name(scope) + "\"";
      const auto add = [&](std::string& list) { list += (list.empty() ? "" : ", ") + name; };
      add(lists[0]);
      if ((mark.sources & shown.counted) != 0) add(lists[1]);
      for (std::size_t s = 0; s < 3; ++s) {
        if ((mark.sources & (1U << s)) != 0) add(lists[2 + s]);
      }
    }
    std::string t = "\"worked\": [" + lists[0] + "], \"confirmed\": [" + lists[1] + "]";
    if (shown.by_source) {
      for (std::size_t s = 0; s < 3; ++s) {
        t += std::string(", \"") + kSourceNames[s] + "\": [" + lists[2 + s] + "]";
      }
    }
    return t;
  };
  for (const bool dxcc : {true, false}) {
    // The leading comma follows the "]" of confirmed_by or the "}" of the award before, so there
    // must be text in front of either award.
    text += dxcc ? ",\n \"dxcc\": {\"scopes\": [" : ",\n \"waz\": {\"scopes\": [";
    const auto rows = dxcc ? award_counts(shown, scopes, count_entities)
                           : award_counts(shown, scopes, count_zones);
    bool first = true;
    for (const auto& [scope, count] : rows) {
      text += std::string(first ? "\n  " : ",\n  ") + "{\"scope\": \"" + scope + "\", " +
              count_json(count) + "}";
      first = false;
    }
    text += "]";
    if (dxcc) {
      text += ",\n  \"challenge\": {" + count_json(challenge_count(c, shown.counted)) + "}";
    }
    text += dxcc ? ",\n  \"entities\": [" : ",\n  \"zones\": [";
    first = true;
    if (dxcc) {
      for (const auto& [prefix, standing] : c.entities) {
        // Searches the map directly so that a prefix without an entry gets null and not an empty
        // string.
        const auto at = shown.names.find(prefix);
        text += std::string(first ? "\n  " : ",\n  ") + "{\"prefix\": " + quoted(prefix) +
                ", \"name\": " + (at == shown.names.end() ? "null" : quoted(at->second)) + ", " +
                marks_json(standing) + "}";
        first = false;
      }
    } else {
      for (std::size_t z = 1; z < c.zones.size(); ++z) {
        // The continue comes before first is cleared, so skipped zones leave no stray comma.
        if (!c.zones[z].total.worked) continue;
        text += std::string(first ? "\n  " : ",\n  ") + "{\"zone\": " + std::to_string(z) + ", " +
                marks_json(c.zones[z]) + "}";
        first = false;
      }
    }
    // Closes the list of entries and the award's object; the outermost brace is closed after the
    // loop.
    text += "]}";
  }
  return text + "}\n";
}

// Lists the entities not worked before those not confirmed; the headline takes its two numbers
// from the same lists.
std::string needed_table(const NeededShown& shown) {
  std::string text =
      "Needed on " + shown.where + ": " + std::to_string(shown.needed.not_worked.size()) +
      " entities not worked, " + std::to_string(shown.needed.not_confirmed.size()) +
      " worked but not confirmed (" + sources_text(counted_sources(shown.eqsl)) + ")\n";
  Grid grid{{"Prefix", "Entity"}, {"Needed"}, {}, {}, false};
  const auto add = [&](const std::vector<std::string>& prefixes, const char* needed) {
    for (const std::string& prefix : prefixes) {
      const std::string name = name_of(shown.names, prefix);
      // Unlike awards_table, this marks an entity without a name even when no tables are loaded,
      // as no note follows here.
      grid.left.push_back({table_text(prefix), name.empty() ? kNotInTables : table_text(name)});
      grid.cells.push_back({needed});
    }
  };
  add(shown.needed.not_worked, "not worked");
  add(shown.needed.not_confirmed, "not confirmed");
  // Width 0 keeps the grid in one block; when nothing is needed the headline stands alone, without
  // an empty table.
  return grid.cells.empty() ? text : text + "\n" + grid_text(grid, 0);
}

// A prefix without a name leaves the middle field empty; the reason is a fixed text without commas
// and needs no quoting.
std::string needed_csv(const NeededShown& shown) {
  std::string text = "id,name,needed\n";
  const auto add = [&](const std::vector<std::string>& prefixes, const char* needed) {
    for (const std::string& prefix : prefixes) {
      text +=
          csv_value(prefix) + "," + csv_value(name_of(shown.names, prefix)) + "," + needed + "\n";
    }
  };
  add(shown.needed.not_worked, "not worked");
  add(shown.needed.not_confirmed, "not confirmed");
  return text;
}

// Both lists are written even when empty, so a reader finds the same keys in any case. json_value
// gets replaced by reference for the strings that come from outside.
std::string needed_json(const NeededShown& shown, bool& replaced) {
  std::string text = "{\"where\": " + json_value(shown.where, replaced);
  const auto add = [&](const char* key, const std::vector<std::string>& prefixes) {
    text += std::string(",\n \"") + key + "\": [";
    bool first = true;
    for (const std::string& prefix : prefixes) {
      const auto at = shown.names.find(prefix);
      text +=
          std::string(first ? "\n  " : ",\n  ") + "{\"prefix\": " + json_value(prefix, replaced) +
          ", \"name\": " + (at == shown.names.end() ? "null" : json_value(at->second, replaced)) +
          "}";
      first = false;
    }
    text += "]";
  };
  add("not_worked", shown.needed.not_worked);
  add("not_confirmed", shown.needed.not_confirmed);
  return text + "}\n";
}

}  // namespace logbook
