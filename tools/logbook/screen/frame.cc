/*
 * Composes a frame by laying text over rows of blanks. screen_frame fills each row to full width
 * once, and after that place overwrites characters without changing a row's length, so whatever is
 * placed later covers what was there. The form and the station row are drawn in both modes;
 * between them stand either the keys or the call's lookup and the latest contacts. The cursor
 * comes from the form, not from what was drawn.
 */
#include "tools/logbook/screen/frame.h"

#include <cstdio>

#include "tools/logbook/screen/station_status.h"

namespace logbook {
namespace {

// These rows set how much fits. Worked contacts and partial calls begin at 7 + 2 = 9 and must end
// before the title at 13: four contacts, and 4 x 3 = 12 calls. Latest contacts begin at 15 and
// must end before the station row at 23, which leaves eight.
constexpr int kLookupRow = 7;
constexpr int kLatestTitleRow = 13;
constexpr int kStationRow = 23;
constexpr int kPartialColumn = 40;
constexpr int kPartialWidth = 13;
constexpr int kPartialPerRow = 3;

// The keys of the screen, as F1 shows them.
constexpr const char* kKeyTable[] = {
    "Tab / Shift-Tab, arrows   next / previous field",
    "Home / End                start / end of the field",
    "Backspace / Delete        the character before / under the cursor",
    "Enter                     store the contact",
    "PgUp / PgDn               previous / next contact by the browsing key",
    "F3                        browsing key: date, call, prefix, zone",
    "F2                        find by the form's value of the browsing key",
    "F4                        save the changes to the contact shown",
    "F8                        delete the contact shown (Y confirms)",
    "F1                        show / hide these keys",
    "Esc / F10 / Ctrl-C        leave; with a contact not stored, Y confirms",
};

// Writes text into row from column x, cut at the row's end.
void place(std::string& row, int x, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(x) + i;
    if (at >= row.size()) return;
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes outside printable ASCII become dots, one for each byte, so that a character still
    // takes one column and no control character reaches the terminal.
    row[at] = byte >= 32 && byte <= 126 ? text[i] : '.';
  }
}

// The entity, prefix and zone of the call typed, what was worked with it, and the
// known calls that contain it.
void place_call(Frame& frame, const Screen& screen) {
  if (screen.call.empty()) return;
  std::string where;
  // Asked first, so that tables that are not open are not reported as a call in no entity.
  if (!screen.prefixes_open) {
    where = "No prefix tables: `logbook prefixes load` fills them";
  } else if (screen.place.status == CallStatus::found) {
    where =
        screen.place.entity + "   prefix " + screen.place.prefix + "   zone " + screen.place.zone;
  } else {
    where = "In no entity the prefix tables know";
  }
  place(frame.rows[kLookupRow], 0, where);
  place(frame.rows[kLookupRow + 1], 0,
        screen.worked_count == 0 ? "Not worked before"
                                 : "Worked before: " + std::to_string(screen.worked_count));
  for (std::size_t i = 0; i < screen.worked.size(); ++i) {
    const ContactView& c = screen.worked[i];
    place(frame.rows[kLookupRow + 2 + i], 0, c.date + " " + c.band + " " + c.mode);
  }
  place(frame.rows[kLookupRow + 1], kPartialColumn,
        screen.partial.empty() ? "No known call contains it" : "Known calls that contain it:");
  for (std::size_t i = 0; i < screen.partial.size(); ++i) {
    // Fills across, then down: the fifth call (i = 4) goes to row 9 + 4 / 3 = 10, column 40 + 1 x
    // 13 = 53.
    const int row = kLookupRow + 2 + static_cast<int>(i) / kPartialPerRow;
    const int column = kPartialColumn + static_cast<int>(i) % kPartialPerRow * kPartialWidth;
    place(frame.rows[static_cast<std::size_t>(row)], column, screen.partial[i]);
  }
}

std::string contact_line(const ContactView& c) {
  char line[128];
  // The widths match the heading in screen_frame and must change with it. They pad but do not cut,
  // so a longer value pushes the rest to the right; with all values within their widths the
  // comment starts at column 64, and place keeps 16 of its 20 characters.
  std::snprintf(line, sizeof line, "%-10s %-8s %-11s %-6s %-5s %-4s %-4s %-5s %-2s %.20s",
                table_text(c.date).c_str(), table_text(c.time).c_str(), table_text(c.call).c_str(),
                table_text(c.band).c_str(), table_text(c.mode).c_str(), table_text(c.sent).c_str(),
                table_text(c.received).c_str(), table_text(c.prefix).c_str(),
                table_text(c.zone).c_str(), table_text(c.comment).c_str());
  return line;
}

}  // namespace

Frame screen_frame(const Screen& screen) {
  Frame frame;
  for (std::string& row : frame.rows) row.assign(kScreenColumns, ' ');
  place(frame.rows[0], 0,
        std::string("logbook   browsing by ") + browse_key_name(screen.browse_key));
  place(frame.rows[0], 40, "Enter store  F1 keys  Esc leave");
  const std::string rule(kScreenColumns, '-');
  place(frame.rows[1], 0, rule);
  for (const FormField& f : screen.form.fields) {
    const std::string label = field_label(f);
    std::string& row = frame.rows[static_cast<std::size_t>(f.y)];
    place(row, f.x - static_cast<int>(label.size()) - 1, label);
    // Element ids count from 1, the table from 0. The mask goes down before the text, so the
    // places not yet filled still show it.
    place(row, f.x, element_table[f.element - 1].mask);
    place(row, f.x, f.text);
  }
  place(frame.rows[6], 0, rule);
  if (screen.help) {
    int row = kLookupRow;
    for (const char* line : kKeyTable) place(frame.rows[static_cast<std::size_t>(row++)], 0, line);
  } else {
    place_call(frame, screen);
    place(frame.rows[kLatestTitleRow], 0, "Latest contacts");
    place(frame.rows[kLatestTitleRow + 1], 0,
          "Date       Time     Call        Band   Mode  Sent Rcvd PF1   Zn Comment");
    for (std::size_t i = 0; i < screen.latest.size(); ++i) {
      place(frame.rows[kLatestTitleRow + 2 + i], 0, contact_line(screen.latest[i]));
    }
  }
  place(frame.rows[kStationRow], 0, station_row(screen.station));
  const FormField& current = screen.form.fields[screen.form.current];
  // After the last place of a field is typed, this is one column past the mask: field at 5, length
  // 4, cursor 4 gives column 9.
  frame.cursor_x = current.x + screen.form.cursor;
  frame.cursor_y = current.y;
  return frame;
}

}  // namespace logbook
