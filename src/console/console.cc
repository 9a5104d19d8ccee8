// The keyboard as keys, and the terminal held for a whole-screen program: the console
// floor over the host layer's keyboard and terminal calls (<logbook/terminal.h>).
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include "platform/host.h"

namespace logbook {
namespace {

// The key whose first step host_getch gave as c: c itself, or for an extended key
// (c is 0) 128 + the scan code of the second step.
std::int16_t key_from(int c) {
  return static_cast<std::int16_t>(c != 0 ? c : 128 + host_getch());
}

}  // namespace

// read_key passes the host's end of input on as it stands.
static_assert(kEndOfInput == kHostEndOfInput && kNoKey == kHostNoKey);

std::int16_t read_key() {
  return key_from(host_getch());
}

std::int16_t read_key_wait(int milliseconds) {
  const int c = host_getch_wait(milliseconds);
  if (c == kHostNoKey) return kNoKey;
  if (c == kHostEndOfInput) return kEndOfInput;
  return key_from(c);
}

HeldTerminal::HeldTerminal() : held_(host_hold_terminal()) {
  host_catch_signals();
}

HeldTerminal::~HeldTerminal() {
  host_release_signals();
  host_release_terminal();
}

void forget_terminal() {
  host_forget_terminal();
}

int take_signal() {
  return host_take_signal();
}

bool terminal_size(int& columns, int& rows) {
  return host_terminal_size(columns, rows);
}

}  // namespace logbook
