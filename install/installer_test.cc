/*
 * Plays whole sessions of the menu program on an in-memory screen. A test queues keys, commands,
 * callbacks and snapshots first and then calls Run, which works through them until Alt-X ends the
 * loop. The outcome is checked after Run, from flags set in the callbacks, the last snapshot and
 * the files on disk.
 */
#include "install/installer.h"

#include <gtest/gtest.h>

#include "install/install_test_support.h"
#include "install/mailer_importers.h"
#include "tui/memory_backend.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;

// The variable must be set before the application is made, because the constructor starts the run
// object. Members go in reverse order, so the application ends while the variable, the screen and
// the directory still exist.
struct Shell {
  zelmor::platform::TestTempDir tmp;
  std::string dir = tmp / "cfg/";
  tui::MemoryBackend screen{80, 25};
  std::unique_ptr<ScopedEnv> env;
  std::unique_ptr<InstallerApplication> app;
  Shell() {
    fs::create_directories(dir);
    env = std::make_unique<ScopedEnv>("ZELMOR", dir);
    app = std::make_unique<InstallerApplication>(&screen);
    InsertInstallBanner(*app);
  }
  // Queues the command directly, which reaches HandleEvent as a menu choice would.
  void Command(uint16_t c) { app->PutEvent(tui::Event::Command(tui::evCommand, c)); }
};

TEST(InstallerShell, BinkleyFromTheMenuWithTheDefaultFile) {
  Shell sh;
  WriteAll(sh.tmp / "bt/binkley.cfg", "Address 2:240/1\r\n");
  ScopedEnv bink("BINKLEY", sh.tmp / "bt");
  bool asked = false, reminded = false;
  sh.screen.Key(tui::AltKey('m'));
  sh.screen.Key('b');
  // Runs between the two keys, while the input box is still open, and so sees the suggested path.
  sh.screen.Call([&] { asked = sh.screen.Text().find(sh.tmp / "bt/binkley.cfg") != std::string::npos; });
  sh.screen.Key(tui::kbEnter);
  sh.screen.Call([&] { reminded = sh.screen.Text().find("Packereinstellungen") != std::string::npos; });
  sh.screen.Key(tui::kbEnter);
  sh.screen.Snap();
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(reminded);
  // The info window shows the log lines; the banner names the program.
  ASSERT_FALSE(sh.screen.snaps().empty());
  const std::string text = sh.screen.snaps().back().Text();
  EXPECT_NE(text.find("Meldungen"), std::string::npos);
  EXPECT_NE(text.find("setze Mailer \"Binkley\""), std::string::npos);
  EXPECT_NE(text.find("Zelmor v2.40B08"), std::string::npos);
  EXPECT_EQ(ReadSettings(sh.dir).main_aka, "2:240/1");
}

TEST(InstallerShell, CancelEndsWithoutReminder) {
  Shell sh;
  bool reminded = false;
  sh.Command(10031);
  sh.screen.Key(tui::kbEsc);
  // Runs after Esc has closed the input box; a reminder would be on the screen by now.
  sh.screen.Call([&] { reminded = sh.screen.Text().find("Packereinstellungen") != std::string::npos; });
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_FALSE(reminded);
  EXPECT_FALSE(fs::exists(sh.dir + "zelmor.ini"));
}

TEST(InstallerShell, InstallAsksForTheDirectory) {
  Shell sh;
  const std::string target = sh.tmp / "neu";
  // Replaces the value from Shell after the run object has started, so here it only changes the
  // suggested directory.
  ScopedEnv zel("ZELMOR", target);
  sh.app->install_sources().config_sys = sh.tmp / "none.sys";
  // Source and target are the same, so no program files have to exist for this test.
  sh.app->install_sources().program_dir = target + "/";
  sh.Command(10001);
  // The first Enter accepts the directory, the second closes the reminder.
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_TRUE(fs::exists(target + "/zelmor.ini"));
  // The suggestion had no trailing separator; RunCommand added it.
  EXPECT_EQ(sh.app->run()->target_dir(), target + "/");
}

// The importers' own lines go into the info window, none to the terminal
// under the dialogs.
TEST(InstallerShell, ImporterLinesGoToTheInfoWindow) {
  Shell sh;
  std::string file(4644, '\0');
  file[0] = 6;  // a 1.45/1.46 file for the 1.41 import
  WriteAll(sh.tmp / "fe/fastecho.cfg", file);
  ScopedEnv fe("FE", sh.tmp / "fe");
  testing::internal::CaptureStdout();
  sh.Command(10013);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Snap();
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(sh.screen.snaps().empty());
  const std::string text = sh.screen.snaps().back().Text();
  EXPECT_NE(text.find("Incompatible FastEcho.CFG, erforderlich Revision 5"), std::string::npos);
  EXPECT_NE(text.find("Programm beendet"), std::string::npos);
  // The refused file must not leave any imported areas behind.
  EXPECT_FALSE(fs::exists(sh.dir + "zlmarea.ini"));
}

}  // namespace
