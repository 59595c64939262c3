/*
 * Runs the keyboard poller against a pseudo terminal placed on stdin, so typed bytes can be
 * simulated without a real terminal. Input is written to the master side and the poller reads it
 * from the slave side. Both tests skip themselves when the surroundings do not suit them.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace zelmor::platform {
namespace {

// Puts the slave side of a pseudo terminal on stdin for one test.
class PtyStdin {
 public:
  PtyStdin() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // Keeps the real stdin open under another descriptor, from which the destructor puts it back.
    saved_ = dup(STDIN_FILENO);
    dup2(slave_, STDIN_FILENO);
    ok_ = true;
  }
  ~PtyStdin() {
    if (!ok_) return;
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(slave_);
    close(master_);
  }
  bool ok() const { return ok_; }
  void Type(const char* bytes, size_t n) { (void)!write(master_, bytes, n); }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
  bool ok_ = false;
};

TEST(KeyboardPoller, InactiveWithoutTerminal) {
  if (StdinIsTerminal()) GTEST_SKIP() << "stdin is a terminal here";
  KeyboardPoller poller;
  EXPECT_FALSE(poller.active());
  EXPECT_FALSE(poller.EscPressed());
  EXPECT_EQ(poller.ReadKey(), -1);
}

TEST(KeyboardPoller, SeesLoneEscButNotCursorKeysAndRestores) {
  PtyStdin pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo terminal";
  termios before{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &before), 0);
  {
    // The inner scope ends the poller while the pseudo terminal is still on stdin, so the restored
    // settings can be checked below.
    KeyboardPoller poller;
    ASSERT_TRUE(poller.active());
    EXPECT_FALSE(poller.EscPressed());  // nothing typed, no blocking
    pty.Type("ab\x1b[A", 5);
    // Gives the typed bytes time to pass from the master to the slave side, since the poller does
    // not wait for them.
    usleep(20000);
    EXPECT_FALSE(poller.EscPressed());
    pty.Type("x\x1b", 2);
    usleep(20000);
    EXPECT_TRUE(poller.EscPressed());
  }
  termios after{};
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace zelmor::platform
