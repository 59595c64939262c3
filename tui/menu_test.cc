/*
 * Drives the menu bar, its boxes and pop-ups with scripted keys and checks the resulting commands
 * and screen contents. The bar tests queue their keys first and then call MenuHarness::Run, which
 * adds the key that quits and returns the commands the Recorder saw. Snap and Call steps look at
 * the screen while a box is still open.
 */
#include "tui/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tui/status_line.h"
#include "tui/test_util.h"

namespace tui {
namespace {

using testing::Harness;
using testing::Recorder;

struct MenuHarness {
  // Declared before app, which takes its address, so that it is built first and destroyed last.
  MemoryBackend screen{80, 25};
  Recorder app{&screen};
  MenuHarness() {
    app.SetMenuBar(std::make_unique<MenuBar>(
        Rect(0, 0, 80, 1),
        Menu{
            SubMenu(" ~S~etup", {Item("~A~KAs", 3007, 0, 0), Item("~G~ruppen", 3008), Separator(),
                                 Item("~P~acker", 3003, 0, 144),
                                 SubMenu("~M~ehr", {Item("~E~rstes", 120), Item("~Z~weites", 121)}),
                                 Item("Ende", cmQuit, AltKey('x'), 158, "Alt-X")}),
            SubMenu(" ~L~inkmanager", {Item("~L~ink Edit", 4003, 0, 127)}),
            SubMenu(" In~f~o", {Item("~I~nfofenster zeigen", 1098)})}));
    // Context 144 belongs to the Packer entry and the second range covers the rest. The entry
    // without text turns Esc into cmClose.
    app.SetStatusLine(std::make_unique<StatusLine>(
        Rect(0, 24, 80, 25),
        std::vector<StatusDef>{
            {144, 144, {{"Packer!", kbF1, cmHelp}}},
            {0, 0xFFFF, {{"~F10~ Men\x81", kbF10, cmMenu}, {"", kbEsc, cmClose}}}}));
  }
  // Alt+X quits with or without an open box: no menu has the hot letter x, so bar and box both
  // find it as the hot key of Ende.
  std::vector<uint16_t> Run() {
    screen.Key(AltKey('x'));  // ends the loop through the menu's hot key
    app.Run();
    return app.seen;
  }
};

TEST(MenuTest, KeysChooseCommands) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    std::vector<uint16_t> want;
  };
  // In the wrapping case, Up goes from entry 0 to 5 (Ende), then to 4 (Mehr); the first Enter
  // opens that submenu and the second takes its first entry, 120.
  const std::vector<Case> cases = {
      {"alt letter opens, enter chooses first", {AltKey('s'), kbEnter}, {3007}},
      {"down skips the separator", {AltKey('s'), kbDown, kbDown, kbEnter}, {3003}},
      {"up wraps round into the submenu", {AltKey('s'), kbUp, kbUp, kbEnter, kbEnter}, {120}},
      {"hot letter inside the box", {AltKey('s'), 'g'}, {3008}},
      {"F10 through the status line", {kbF10, kbRight, kbEnter}, {4003}},
      {"left wraps to the last menu", {AltKey('s'), kbLeft, 'i'}, {1098}},
      {"alt letter jumps to another menu", {AltKey('s'), AltKey('l'), kbEnter}, {4003}},
      {"submenu by right arrow", {AltKey('s'), 'm', kbDown, kbEnter}, {121}},
      {"esc closes without a command", {AltKey('s'), kbEsc, AltKey('f'), kbEsc}, {}},
      {"left in a submenu goes back", {AltKey('s'), 'm', kbLeft, 'a'}, {3007}},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps scripts and recorded commands apart.
    MenuHarness h;
    for (KeyCode k : c.keys) h.screen.Key(k);
    EXPECT_EQ(h.Run(), c.want) << c.name;
  }
}

TEST(MenuTest, DisabledCommandIsShownGreyAndCannotBeChosen) {
  MenuHarness h;
  // Disables the command in the application, not the entry's own flag.
  h.app.EnableCommand(3007, false);
  h.screen.Key(AltKey('s'));
  h.screen.Snap();
  h.screen.Key('a');      // refused
  h.screen.Key(kbEnter);  // refused as well
  // The refused keys left the box open on the first entry, so one step down reaches 3008.
  h.screen.Key(kbDown);
  h.screen.Key(kbEnter);
  EXPECT_EQ(h.Run(), (std::vector<uint16_t>{3008}));
  const ScreenBuffer& s = h.screen.snaps().at(0);
  // The box hangs below the menu, as wide as its widest entry needs.
  EXPECT_EQ(s.RowText(1).substr(0, 14), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  EXPECT_EQ(s.RowText(2).substr(0, 8), "\xB3 AKAs  ");
  // The box is 15 columns wide, so column 14 is its right border and column 15 already its shadow.
  EXPECT_EQ(s.RowText(2).substr(14, 2), "\xB3\xB1");
  EXPECT_EQ(s.RowText(4).substr(0, 3), "\xC3\xC4\xC4");
  // Entry 5 is at row 6 of the box, which starts at screen row 1.
  EXPECT_EQ(s.RowText(7).substr(0, 15), "\xB3 Ende  Alt-X \xB3");
  const std::map<uint8_t, char> legend{{kMenuNormal, '.'},   {kMenuHot, 'h'},
                                       {kMenuSelected, 'S'}, {kMenuSelectedHot, 'H'},
                                       {kMenuDisabled, 'd'}, {kMenuDisabledSelected, 'D'}};
  EXPECT_EQ(s.AttrRow(0, legend).substr(0, 16), "SSHSSSSS..h.....");
  // The hot letter has the same attribute as the rest of the disabled row; only the frame stays
  // normal.
  EXPECT_EQ(s.AttrRow(2, legend).substr(0, 8), ".DDDDDDD");
  EXPECT_EQ(s.AttrRow(3, legend).substr(0, 8), "..h.....");
}

TEST(MenuTest, StatusLineFollowsTheHelpContextOfTheMenuEntry) {
  MenuHarness h;
  std::string on_packer, on_akas;
  h.screen.Key(AltKey('s'));
  // Runs inside ReadKey, so it sees what was flushed after the preceding key.
  h.screen.Call([&] { on_akas = h.screen.Row(24).substr(0, 10); });
  h.screen.Key(kbDown);
  // The second step skips the separator and lands on Packer.
  h.screen.Key(kbDown);
  h.screen.Call([&] { on_packer = h.screen.Row(24).substr(0, 10); });
  h.screen.Key(kbEsc);  // arrives as cmClose through the status line
  EXPECT_EQ(h.Run(), (std::vector<uint16_t>{}));
  EXPECT_EQ(on_akas, " F10 Men\x81 ");
  EXPECT_EQ(on_packer, " Packer!  ");
}

TEST(MenuTest, FindItemAllowsRenamingAnEntry) {
  MenuHarness h;
  // The hot letter is part of the name, so renaming the entry makes 'n' choose it.
  h.app.menu_bar()->FindItem(1098)->name = "~N~otiz*";
  h.screen.Key(AltKey('f'));
  h.screen.Key('n');
  EXPECT_EQ(h.Run(), (std::vector<uint16_t>{1098}));
  EXPECT_EQ(h.app.menu_bar()->FindItem(9999), nullptr);
}

TEST(PopupMenuTest, ReturnsTheChosenCommandOrZero) {
  Harness h;
  h.screen.Key(kbDown);
  h.screen.Snap();
  h.screen.Key(kbEnter);
  EXPECT_EQ(ExecPopupMenu(Rect(20, 2, 60, 20), {Item("~L~evel", 201), Item("~A~bsenderAka", 202)}),
            202);
  // The box sits at (20,2) of the desktop, which here starts at row 0.
  EXPECT_EQ(h.screen.snaps().at(0).RowText(2).substr(20, 3), "\xDA\xC4\xC4");
  // "AbsenderAka" needs 11 + 4 = 15 columns, 20 to 34, with the shadow at 35. The second entry is
  // two rows below the box's top.
  EXPECT_EQ(h.screen.snaps().at(0).RowText(4).substr(20, 16), "\xB3 AbsenderAka \xB3\xB1");
  h.screen.Key(kbEsc);
  EXPECT_EQ(ExecPopupMenu(Rect(20, 2, 60, 20), {Item("~L~evel", 201)}), 0);
  // With the script used up, ReadKey returns kbEndOfInput, and the box ends with nothing chosen.
  EXPECT_EQ(ExecPopupMenu(Rect(20, 2, 60, 20), {Item("~L~evel", 201)}), 0);  // no input
}

}  // namespace
}  // namespace tui
