// read_key through a real pseudo-terminal: escape sequences become extended keys and
// the terminal's mode is as it was after every read.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <logbook/logbook.h>

#include <string>
#include <vector>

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
  EXPECT_EQ(scan_code_of("[Z"), 0);
  EXPECT_EQ(scan_code_of(""), 0);
  EXPECT_EQ(scan_code_of("[A"), 72);
}

}  // namespace
}  // namespace logbook
