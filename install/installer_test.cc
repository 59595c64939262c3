#include "install/installer.h"

#include <gtest/gtest.h>

#include "install/install_test_support.h"
#include "install/mailer_importers.h"
#include "tui/memory_backend.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;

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
  void Command(uint16_t c) { app->PutEvent(tui::Event::Command(tui::evCommand, c)); }
};

TEST(InstallerShell, BinkleyFromTheMenuWithTheDefaultFile) {
  Shell sh;
  WriteAll(sh.tmp / "bt/binkley.cfg", "Address 2:240/1\r\n");
  ScopedEnv bink("BINKLEY", sh.tmp / "bt");
  bool asked = false, reminded = false;
  sh.screen.Key(tui::AltKey('m'));
  sh.screen.Key('b');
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
  sh.screen.Call([&] { reminded = sh.screen.Text().find("Packereinstellungen") != std::string::npos; });
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_FALSE(reminded);
  EXPECT_FALSE(fs::exists(sh.dir + "zelmor.ini"));
}

TEST(InstallerShell, InstallAsksForTheDirectory) {
  Shell sh;
  const std::string target = sh.tmp / "neu";
  ScopedEnv zel("ZELMOR", target);
  sh.app->install_sources().config_sys = sh.tmp / "none.sys";
  sh.app->install_sources().program_dir = target + "/";
  sh.Command(10001);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  EXPECT_TRUE(fs::exists(target + "/zelmor.ini"));
  EXPECT_EQ(sh.app->run()->target_dir(), target + "/");
}

TEST(InstallerShell, NotBuiltImportSaysSo) {
  Shell sh;
  sh.Command(10013);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Key(tui::kbEnter);
  sh.screen.Snap();
  sh.screen.Key(tui::AltKey('x'));
  sh.app->Run();
  ASSERT_FALSE(sh.screen.snaps().empty());
  EXPECT_NE(sh.screen.snaps().back().Text().find("FastEcho-Import noch nicht"), std::string::npos);
}

}  // namespace
