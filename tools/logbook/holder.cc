// LOGBOOK.holder: who holds the log.
#include "tools/logbook/holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <logbook/folder.h>
#include <logbook/logbook.h>

#include "log/contact_fields.h"

namespace logbook {
namespace {

std::string holder_command = "logbook";
bool claimed = false;
bool release_at_exit = false;

bool process_alive(int pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The file at path opened for reading without waiting, or -1 when it cannot be opened
// or is no regular file (a FIFO would block every read).
int open_regular(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The first line of the holder record, or "" when there is none to read.
std::string holder_line() {
  const int fd = open_regular(kHolderFile);
  if (fd < 0) return "";
  char bytes[256];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  close(fd);
  if (n <= 0) return "";
  const std::string text(bytes, static_cast<std::size_t>(n));
  return text.substr(0, text.find('\n'));
}

}  // namespace

void set_holder_command(const std::string& command) {
  holder_command = command;
}

void claim_holder() {
  const std::string temporary = std::string(kHolderFile) + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << getpid() << ' ' << holder_command << '\n';
    out.close();
    if (!out || std::rename(temporary.c_str(), kHolderFile) != 0) {
      std::remove(temporary.c_str());
      return;
    }
  }
  claimed = true;
  if (!release_at_exit) release_at_exit = std::atexit(release_holder) == 0;
}

void release_holder() {
  if (!claimed) return;
  claimed = false;
  std::remove(kHolderFile);
}

bool log_locked() {
  return indexes_held(".", kLogbook, LockHeld::Exclusive);
}

bool log_read_elsewhere() {
  return indexes_held(".", kLogbook, LockHeld::Shared);
}

std::optional<HolderRecord> current_holder() {
  const std::string line = holder_line();
  if (line.empty()) return std::nullopt;
  std::istringstream fields(line);
  HolderRecord record;
  if (!(fields >> record.pid)) return std::nullopt;
  std::getline(fields >> std::ws, record.command);
  if (record.command.empty() || record.pid == getpid() || !process_alive(record.pid) ||
      !log_locked()) {
    return std::nullopt;
  }
  return record;
}

std::string holder_note() {
  const std::optional<HolderRecord> holder = current_holder();
  if (!holder) return "";
  return " (pid " + std::to_string(holder->pid) + ", " + holder->command + ")";
}

}  // namespace logbook
