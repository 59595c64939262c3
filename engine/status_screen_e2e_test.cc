// The real zlm on an 80 x 25 terminal (a detached tmux session of its own)
// under a UTF-8 locale: the status screen shows CP437 texts as UTF-8, and
// when the program has ended the whole screen is still in place, the run's
// last lines in the log window and the cursor on the window's empty last
// row, where the shell's prompt then appears without scrolling anything.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/toss_test_support.h"

namespace {

using namespace tosstest;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

TEST(StatusScreenTerminalTest, WholeScreenStaysAfterTheRunInUtf8) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TossSetup z;
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_FALSE(z.Packet("in", kLink1, "SECRET", {Echo("TEST.ECHO", i, kLink1)}).empty());
  }
  const std::string socket = "zlscreen_" + std::to_string(getpid());
  const std::string tmux = "env LC_ALL=C.UTF-8 LANG=C.UTF-8 tmux -L " + socket + " -f /dev/null ";
  // The pane stays open, silent, after zlm ended; the signal says when.
  const std::string program = "cd '" + z.cfg() + "' && ZELMOR='" + z.cfg() + "' '" + z.root() +
                              "/bin/zlm' TOSS; tmux -L " + socket + " wait-for -S ended; sleep 600";
  Shell(tmux + "new-session -d -x 80 -y 25 \"" + program + "\"");
  Shell("timeout 120 " + tmux + "wait-for ended");
  const std::vector<std::string> screen = Lines(Shell(tmux + "capture-pane -p"));
  const std::string cursor = Shell(tmux + "display -p '#{cursor_x},#{cursor_y}'");
  Shell(tmux + "kill-server 2>/dev/null");

  std::string all;
  for (const std::string& row : screen) all += row + "\n";
  ASSERT_GE(screen.size(), 24u) << all;
  EXPECT_NE(screen[0].find("Zelmor v2.50 DPMI"), std::string::npos) << all;
  EXPECT_NE(screen[1].find("ESC-Taste beenden"), std::string::npos) << all;
  EXPECT_EQ(screen[3].substr(0, 13), "Pkt in Arbeit") << all;
  std::string box;
  for (int i = 0; i < 80; ++i) box += "\xE2\x94\x80";
  EXPECT_EQ(screen[13], box) << all;
  EXPECT_NE(all.find("(mit tempor\xC3\xA4rem Inbound)"), std::string::npos) << all;
  // The link list is written last of all, after the engine has shut down.
  EXPECT_NE(screen[22].find("zlmlink.zlm"), std::string::npos) << all;
  EXPECT_EQ(screen.size() > 23 ? screen[23] : "", "") << all;
  EXPECT_EQ(cursor, "0,23\n");
}

}  // namespace
