// Drives the demo program in a detached tmux session and reads its screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Returns what cmd writes to standard output and drops its exit status; if the pipe cannot be
// opened the result is empty.
std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveTmux() { return std::system("tmux -V > /dev/null 2>&1") == 0; }

// ZELMOR_BIN overrides the directory compiled in, so the same test can run against another set of
// binaries.
std::string DemoPath() {
  const char* bin = std::getenv("ZELMOR_BIN");
  return std::string(bin ? bin : ZELMOR_BINARY_DIR "/bin") + "/tuidemo";
}

// One tmux server of our own, so nothing else of the user's is touched.
class TmuxSession {
 public:
  TmuxSession(int width, int height) {
    static int n = 0;
    socket_ = "zltui_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    // The backslash keeps the outer shell from expanding $? inside the double quotes, so the shell
    // in the pane prints the demo's own exit status. The sleep keeps the session open afterwards;
    // without it the pane would close before EXIT= could be read.
    const std::string program = "'" + DemoPath() + "'; echo EXIT=\\$?; sleep 30";
    // -f /dev/null keeps the user's tmux settings out.
    Tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " \"" + program + "\"");
  }
  ~TmuxSession() { Tmux("kill-server"); }

  std::string Screen() { return Tmux("capture-pane -p"); }
  void Send(const std::string& keys) { Tmux("send-keys " + keys); }
  // -l sends the text as characters, so a word such as Enter is not taken for a key. The text must
  // hold no single quote, since it is passed between two of them.
  void Type(const std::string& text) { Tmux("send-keys -l '" + text + "'"); }
  // Polls the screen until it shows text; false after five seconds.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux(const std::string& args) {
    // Error output joins the result, so a failing tmux call shows up in the screen text that the
    // assertions print.
    return Run("env LC_ALL=C.UTF-8 LANG=C.UTF-8 tmux -L " + socket_ + " " + args + " 2>&1");
  }
  std::string socket_;
};

TEST(TuiDemoTest, MenuDialogValidationAndMessageBoxOn80x25) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed; the screen test needs it";
  TmuxSession s(80, 25);
  ASSERT_TRUE(s.WaitFor("F1 Hilfe")) << s.Screen();
  EXPECT_NE(s.Screen().find("Zelmor Demo gestartet"), std::string::npos);
  EXPECT_EQ(s.Screen().substr(0, 14), "  Demo   Info\n");

  // Alt-D opens the Demo menu, and Enter picks its first entry, the dialog.
  s.Send("M-d");
  ASSERT_TRUE(s.WaitFor("Selbstschließend")) << s.Screen();
  s.Send("Enter");
  ASSERT_TRUE(s.WaitFor("Alle Steuerelemente")) << s.Screen();
  EXPECT_NE(s.Screen().find("Name in Großbuchstaben"), std::string::npos);
  EXPECT_NE(s.Screen().find("[X] Dupes löschen"), std::string::npos);

  s.Type("zelmor");
  ASSERT_TRUE(s.WaitFor("ZELMOR")) << s.Screen();
  s.Send("Tab");
  s.Type("0");
  s.Send("Enter");  // 0 is outside 1..9999: OK is refused
  ASSERT_TRUE(s.WaitFor("Wert nicht im Bereich 1 bis 9999")) << s.Screen();
  s.Send("Enter");
  // This hint belongs to the number field, so waiting for it makes sure the focus has returned
  // before more keys are sent.
  ASSERT_TRUE(s.WaitFor("eine Zahl von 1 bis 9999")) << s.Screen();
  s.Send("BSpace");  // the focus is back in the refused field
  s.Type("77");
  s.Send("Tab");
  s.Type("241299");  // the picture adds the dots
  s.Send("Enter");
  ASSERT_TRUE(s.WaitFor("Name: ZELMOR")) << s.Screen();
  const std::string summary = s.Screen();
  EXPECT_NE(summary.find("Zahl: 77  Datum: 24.12.99"), std::string::npos) << summary;
  // Neither cluster was touched: 5 is the starting 0x05, the first and third box, and 1 is the
  // second mailer.
  EXPECT_NE(summary.find("Optionen: 5  Mailer: 1"), std::string::npos) << summary;
  s.Send("Enter");
  s.Send("M-x");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Screen();
}

TEST(TuiDemoTest, TooSmallTerminalSaysSoAndEnds) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed; the screen test needs it";
  TmuxSession s(70, 20);
  // The demo returns 1 when the backend cannot be opened, after printing the reason.
  ASSERT_TRUE(s.WaitFor("EXIT=1")) << s.Screen();
  EXPECT_NE(s.Screen().find("Das Terminal ist zu klein: 70x20 Zeichen, mindestens 80x25"),
            std::string::npos)
      << s.Screen();
}

}  // namespace
