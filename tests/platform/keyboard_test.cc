// read_key through a real pseudo-terminal: escape sequences become extended keys and
// the terminal's mode is as it was after every read. The held terminal of a screen:
// no echo of keys typed ahead, reads that give up after a time or on a signal, and the
// mode back after the scope and after a fatal report.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>
#include <logbook/terminal.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/fatal.h"
#include "platform/keyboard.h"

namespace logbook {
namespace {

// Puts the slave side of a pseudo-terminal on standard input for the test's lifetime.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    saved_stdin_ = dup(STDIN_FILENO);
    dup2(slave_, STDIN_FILENO);
  }
  ~PseudoTerminal() {
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    close(slave_);
    close(master_);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the terminal has sent back to the master side so far (an echo).
  std::string echoed() {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::string out;
    char chunk[256];
    for (ssize_t got; (got = read(master_, chunk, sizeof chunk)) > 0;) {
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_stdin_ = -1;
};

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

struct KeyCase {
  std::string typed;
  std::vector<int> keys;
};

TEST(ReadKey, TerminalSequencesBecomeExtendedKeys) {
  const std::vector<KeyCase> cases = {
      {"a", {'a'}},       {"Z", {'Z'}},       {"\t", {9}},         {"\033[A", {200}},
      {"\033[C", {205}},  {"\033[B", {208}},  {"\033[D", {203}},   {"\033[H", {199}},
      {"\033[F", {207}},  {"\033[5~", {201}}, {"\033[6~", {209}},  {"\033[2~", {210}},
      {"\033[3~", {211}}, {"\033OP", {187}},  {"\033[21~", {196}}, {"x\033[Ay", {'x', 200, 'y'}},
      {"\033[Z", {143}},
  };
  for (const KeyCase& c : cases) {
    PseudoTerminal pty;
    termios before{};
    ASSERT_EQ(tcgetattr(STDIN_FILENO, &before), 0);
    pty.type(c.typed);
    for (int expected : c.keys) EXPECT_EQ(read_key(), expected) << "typed " << c.typed.substr(1);
    termios after{};
    ASSERT_EQ(tcgetattr(STDIN_FILENO, &after), 0);
    EXPECT_TRUE(same_mode(before, after)) << "terminal mode changed";
  }
}

TEST(ReadKey, ALoneEscapeIsAnOrdinaryKey) {
  PseudoTerminal pty;
  pty.type("\033");
  EXPECT_EQ(read_key(), 27);
}

TEST(ReadKey, BytesFromAPipeAreTakenAsTheyCome) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  // A 0 byte announces a scan code, as the keyboard's own two-step form does.
  const char bytes[] = {'q', 0, 72, '\033', '['};
  ASSERT_EQ(write(fds[1], bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  close(fds[1]);
  EXPECT_EQ(read_key(), 'q');
  EXPECT_EQ(read_key(), 200);
  EXPECT_EQ(read_key(), 27);
  EXPECT_EQ(read_key(), '[');
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
}

TEST(ScanCodes, UnknownSequencesNameNoKey) {
  EXPECT_EQ(scan_code_of("[Q"), 0);
  EXPECT_EQ(scan_code_of(""), 0);
  EXPECT_EQ(scan_code_of("[A"), 72);
  EXPECT_EQ(scan_code_of("[Z"), 15);
}

TEST(HeldTerminal, KeysTypedAheadAreNotEchoedAndTheModeComesBack) {
  PseudoTerminal pty;
  termios before{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &before), 0);
  {
    const HeldTerminal terminal;
    ASSERT_TRUE(terminal.held());
    pty.type("ab\033[Z\033[6~");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pty.echoed(), "");
    for (int expected : {int{'a'}, int{'b'}, 143, 209}) EXPECT_EQ(read_key_wait(1000), expected);
    termios during{};
    ASSERT_EQ(tcgetattr(STDIN_FILENO, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &after), 0);
  EXPECT_TRUE(same_mode(before, after));
}

TEST(HeldTerminal, AWaitGivesUpAfterItsTime) {
  PseudoTerminal pty;
  const HeldTerminal terminal;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_key_wait(80), kNoKey);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(80));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  pty.type("\033");
  EXPECT_EQ(read_key_wait(1000), 27);  // a lone Esc once the sequence's wait is over
}

TEST(HeldTerminal, ACaughtSignalEndsTheWaitAndIsTakenOnce) {
  PseudoTerminal pty;
  const HeldTerminal terminal;
  for (int sent : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGXFSZ}) {
    std::thread sender([sent] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      kill(getpid(), sent);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_key_wait(10000), kNoKey);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    sender.join();
    EXPECT_EQ(take_signal(), sent);
    EXPECT_EQ(take_signal(), 0);
  }
  // A signal that came before the wait ends it at once.
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(read_key_wait(10000), kNoKey);
  EXPECT_EQ(take_signal(), SIGWINCH);
}

TEST(HeldTerminal, AFatalReportRestoresTheMode) {
  PseudoTerminal pty;
  termios before{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &before), 0);
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    const HeldTerminal terminal;
    if (!terminal.held()) _exit(3);
    report_fatal(NO_MEMORY);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  termios after{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &after), 0);
  EXPECT_TRUE(same_mode(before, after));
}

}  // namespace
}  // namespace logbook
