#include "tools/logbook/screen/frame.h"

#include <cstdio>

namespace logbook {
namespace {

constexpr int kLatestTitleRow = 13;

// Writes text into row from column x, cut at the row's end.
void place(std::string& row, int x, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(x) + i;
    if (at >= row.size()) return;
    const auto byte = static_cast<unsigned char>(text[i]);
    row[at] = byte >= 32 && byte <= 126 ? text[i] : '.';
  }
}

std::string contact_line(const ContactView& c) {
  char line[128];
  std::snprintf(line, sizeof line, "%-10s %-8s %-11s %-6s %-5s %-4s %-4s %-5s %-2s %.20s",
                c.date.c_str(), c.time.c_str(), c.call.c_str(), c.band.c_str(), c.mode.c_str(),
                c.sent.c_str(), c.received.c_str(), c.prefix.c_str(), c.zone.c_str(),
                c.comment.c_str());
  return line;
}

}  // namespace

Frame screen_frame(const Screen& screen) {
  Frame frame;
  for (std::string& row : frame.rows) row.assign(kScreenColumns, ' ');
  place(frame.rows[0], 0, "logbook");
  place(frame.rows[0], 40, "Enter store  Esc leave");
  const std::string rule(kScreenColumns, '-');
  place(frame.rows[1], 0, rule);
  for (const FormField& f : screen.form.fields) {
    const Element& e = element_table[f.element - 1];
    std::string& row = frame.rows[static_cast<std::size_t>(f.y)];
    place(row, f.x - static_cast<int>(std::string(e.name).size()) - 1, e.name);
    place(row, f.x, e.mask);
    place(row, f.x, f.text);
  }
  place(frame.rows[6], 0, rule);
  place(frame.rows[kLatestTitleRow], 0, "Latest contacts");
  place(frame.rows[kLatestTitleRow + 1], 0,
        "Date       Time     Call        Band   Mode  Sent Rcvd PF1   Zn Comment");
  for (std::size_t i = 0; i < screen.latest.size(); ++i) {
    place(frame.rows[kLatestTitleRow + 2 + i], 0, contact_line(screen.latest[i]));
  }
  const FormField& current = screen.form.fields[screen.form.current];
  frame.cursor_x = current.x + screen.form.cursor;
  frame.cursor_y = current.y;
  return frame;
}

}  // namespace logbook
