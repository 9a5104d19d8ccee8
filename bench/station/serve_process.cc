/*
 * Runs serve as a background process and follows it through the file its standard output goes to.
 * Starting and stopping both rely on phrases in that output, so a change to serve's wording must
 * be matched here.
 */
#include "serve_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "runs.h"

namespace logbook::bench {

bool serve_takes_udp(const std::string& program) {
  const std::string command = "'" + program + "' serve --help 2>&1";
  FILE* help = popen(command.c_str(), "r");
  if (help == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, n);
  static_cast<void>(pclose(help));
  return text.find("--udp") != std::string::npos;
}

pid_t start_owner(const std::string& program, const std::vector<std::string>& arguments) {
  // Removed because output is appended: a ready line left by an earlier serve would pass for this
  // one's.
  std::filesystem::remove(kServeOutput);
  const pid_t pid = start_background(program, arguments, kServeOutput);
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (serve_output().find("commands reach the log through") != std::string::npos) return pid;
    int wait_status = 0;
    // This reaps a serve that ended before it was ready, so the caller gets -1 and has no pid to
    // wait for.
    if (waitpid(pid, &wait_status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGTERM);
  static_cast<void>(wait_for(pid));
  return -1;
}

bool stop_owner(pid_t pid) {
  if (kill(pid, SIGTERM) != 0) return false;
  return wait_for(pid) == 0 && serve_output().find("the log is closed") != std::string::npos;
}

std::string serve_output() {
  // A file that does not exist yet reads as empty text, so polling may begin early.
  std::ifstream in(kServeOutput, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace logbook::bench
