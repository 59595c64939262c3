// The help window and the mouse: a press makes a link current, a double
// click follows it, a press outside the window closes it.

#include <gtest/gtest.h>

#include <string>

#include "cfgprog/help_index.h"
#include "platform/test_temp_dir.h"
#include "tui/application.h"
#include "tui/memory_backend.h"

namespace {

using zelmor::platform::TestTempDir;

const std::string kBar = "\xB3";
// Topic 1 links to topics 2 and 3.
const std::string kThreeTopics = "{T 1" + kBar + "Inhalt}Start {R 2" + kBar + "Zwei} und {R 3" +
                                 kBar + "Drei}{T 2" + kBar + "Zwei}Seite zwei{T 3" + kBar +
                                 "Drei}Seite drei{K Suchwort}";

// Where text stands on the screen; (-1,-1) when it is not there.
tui::Point Find(const tui::MemoryBackend& screen, const std::string& text) {
  for (int y = 0; y < 25; ++y) {
    const size_t x = screen.Row(y).find(text);
    if (x != std::string::npos) return {static_cast<int>(x), y};
  }
  return {-1, -1};
}

TEST(HelpMouseTest, PressSelectsDoubleClickFollowsOutsideCloses) {
  TestTempDir dir;
  dir.Write("zlmcfg.hlp", kThreeTopics);
  tui::MemoryBackend screen(80, 25);
  tui::Application app(&screen);
  tui::Point drei{-1, -1};
  bool on_topic_3 = false, still_open = false, open_after = true;
  screen.Call([&] { drei = Find(screen, "Drei"); });
  // A single press on the second link only makes it current: Enter then
  // follows it.
  screen.CallNext([&] { screen.Click(drei.x, drei.y); });
  screen.Key(tui::kbEnter);
  screen.Call([&] { on_topic_3 = Find(screen, "Seite drei").x >= 0; });
  screen.Key(tui::kbAltF1);  // not a help key: stays open
  screen.CallNext([&] {
    still_open = HelpWindowOpen();
    screen.Click(0, 1);  // outside the window
  });
  screen.Key(tui::kbEsc);
  ShowHelp("ZLMCFG", dir / "ZLMCFG.EXE", 1);
  open_after = HelpWindowOpen();
  EXPECT_TRUE(on_topic_3);
  EXPECT_TRUE(still_open);
  EXPECT_FALSE(open_after);
  // The press outside closed it: the Esc behind it was never read.
  EXPECT_FALSE(screen.script_empty());
}

TEST(HelpMouseTest, DoubleClickFollowsTheLinkUnderTheMouse) {
  TestTempDir dir;
  dir.Write("zlmcfg.hlp", kThreeTopics);
  tui::MemoryBackend screen(80, 25);
  tui::Application app(&screen);
  bool on_topic_3 = false;
  screen.CallNext([&] {
    const tui::Point drei = Find(screen, "Drei");
    screen.DoubleClick(drei.x + 1, drei.y);
  });
  screen.Call([&] { on_topic_3 = Find(screen, "Seite drei").x >= 0; });
  screen.Key(tui::kbEsc);
  ShowHelp("ZLMCFG", dir / "ZLMCFG.EXE", 1);
  EXPECT_TRUE(on_topic_3);
}

}  // namespace
