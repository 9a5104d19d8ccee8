#include "tools/logbook/screen/screen.h"

#include <cerrno>

#include <logbook/logbook.h>

#include "console/console.h"
#include "log/log_walk.h"
#include "tools/logbook/contact_common.h"

namespace logbook {
namespace {

constexpr int kEnter = 13;
constexpr int kLineFeed = 10;
constexpr int kEscape = 27;
constexpr int kF10 = 128 + 68;

void read_latest(Screen& screen) {
  screen.latest.clear();
  walk_dates("", "", true, [&screen](const char* record) {
    screen.latest.push_back(contact_view(record));
    return screen.latest.size() < static_cast<std::size_t>(kLatestShown);
  });
}

void refuse(Screen& screen, const std::string& why) {
  screen.message = why;
  screen.bell = true;
}

void store(Screen& screen) {
  std::vector<char> record(static_cast<std::size_t>(record_size(0)));
  std::string error;
  if (!form_record(screen.form, record.data(), error)) return refuse(screen, error);
  if (add_contact(record.data(), screen.prefixes_open) != 0) {
    const int code = errno;
    return refuse(screen, code >= NOT_FOUND && code <= DUPLICATE
                              ? error_messages[static_cast<std::size_t>(code - 1)]
                              : "The contact could not be stored");
  }
  const ContactView stored = contact_view(record.data());
  form_clear(screen.form);
  read_latest(screen);
  screen.message = "Added " + stored.date + " " + stored.time + " " + stored.call;
}

}  // namespace

Screen open_screen(bool prefixes_open, std::time_t now) {
  Screen screen;
  screen.prefixes_open = prefixes_open;
  read_latest(screen);
  form_tick(screen.form, now);
  return screen;
}

KeyOutcome screen_key(Screen& screen, int key) {
  screen.message.clear();
  screen.bell = false;
  switch (key) {
    case kEscape:
    case kF10:
      return KeyOutcome::leave;
    case kEnter:
    case kLineFeed:
      store(screen);
      return KeyOutcome::stay;
    default:
      static_cast<void>(form_key(screen.form, key));
      return KeyOutcome::stay;
  }
}

void screen_tick(Screen& screen, std::time_t now) {
  form_tick(screen.form, now);
}

}  // namespace logbook
