// The mouse on a memory screen: scripted presses reach menus, the status
// line, buttons, list rows, scroll bars, clusters, input lines and the
// close icon of a window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/input_line.h"
#include "tui/list_viewer.h"
#include "tui/menu.h"
#include "tui/scroll_bar.h"
#include "tui/status_line.h"
#include "tui/test_util.h"
#include "tui/window.h"

namespace tui {
namespace {

using testing::Recorder;

struct Step {
  uint16_t what;
  int x, y;
  uint8_t buttons = mbLeftButton;
};

// Menu bar " Setup  Link" on row 0, status line on row 24.
TEST(MouseTest, MenusAndStatusLine) {
  struct Case {
    const char* name;
    std::vector<Step> clicks;
    std::vector<uint16_t> want;
  };
  const std::vector<Case> cases = {
      {"press on a title opens, press on an entry chooses",
       {{evMouseDown, 2, 0}, {evMouseUp, 2, 0}, {evMouseDown, 3, 3}},
       {302}},
      {"press outside the box closes it",
       {{evMouseDown, 2, 0}, {evMouseDown, 50, 12}, {evMouseDown, 3, 2}},
       {}},
      {"press on another title switches menus",
       {{evMouseDown, 2, 0}, {evMouseDown, 10, 0}, {evMouseDown, 10, 2}},
       {400}},
      {"a separator chooses nothing",
       {{evMouseDown, 2, 0}, {evMouseDown, 3, 4}, {evMouseDown, 3, 5}},
       {303}},
      {"a status line item sends its command", {{evMouseDown, 3, 24}}, {555}},
      {"the right button leaves the bar alone", {{evMouseDown, 2, 0, mbRightButton}}, {}},
  };
  for (const Case& c : cases) {
    MemoryBackend screen{80, 25};
    Recorder app{&screen};
    app.SetMenuBar(std::make_unique<MenuBar>(
        Rect(0, 0, 80, 1),
        Menu{SubMenu(" ~S~etup", {Item("~A~KAs", 301), Item("~G~ruppen", 302), Separator(),
                                  Item("~P~acker", 303)}),
             SubMenu(" ~L~ink", {Item("~L~ink Edit", 400)})}));
    app.SetStatusLine(std::make_unique<StatusLine>(
        Rect(0, 24, 80, 25), std::vector<StatusDef>{{0, 0xFFFF, {{"~F9~ Go", kbF9, 555}}}}));
    for (const Step& s : c.clicks) screen.Mouse(s.what, s.x, s.y, s.buttons);
    screen.Key(kbEsc);
    screen.Key(kbEndOfInput);
    app.Run();
    EXPECT_EQ(app.seen, c.want) << c.name;
  }
}

class RowList : public ListViewer {
 public:
  RowList(const Rect& r, ScrollBar* bar) : ListViewer(r, bar) { SetRange(30); }
  std::string GetText(int item, int) override { return "row " + std::to_string(item); }
  void SelectItem(int item) override { selected.push_back(item); }
  std::vector<int> selected;
};

// A dialog at the top left, so its coordinates are screen coordinates.
struct DialogCase : testing::Harness {
  Dialog dlg{Rect(0, 0, 60, 20), "Maus"};
  ScrollBar* bar = dlg.Insert(std::make_unique<ScrollBar>(Rect(21, 2, 22, 12)));
  RowList* list = dlg.Insert(std::make_unique<RowList>(Rect(1, 2, 21, 12), bar));
  CheckBoxes* boxes = dlg.Insert(
      std::make_unique<CheckBoxes>(Rect(30, 2, 58, 4), std::vector<std::string>{"a", "b", "c"}));
  InputLine* line = dlg.Insert(std::make_unique<InputLine>(Rect(30, 6, 45, 7), 20));
  Button* ok = dlg.Insert(std::make_unique<Button>(Rect(30, 14, 40, 16), "O~K~", cmOK, bfDefault));
  uint16_t Exec() { return app.ExecView(&dlg); }
};

TEST(MouseTest, ListRowsScrollBarAndDoubleClick) {
  DialogCase h;
  h.line->SetText("0123456789");
  h.list->Select();
  int after_click = -1, after_arrow = -1, after_page = -1, after_wheel = -1;
  h.screen.Click(5, 4);  // third visible row
  h.screen.Call([&] { after_click = h.list->focused(); });
  h.screen.Click(21, 11);  // down arrow of the bar
  h.screen.Call([&] { after_arrow = h.list->focused(); });
  h.screen.Click(21, 10);  // below the thumb: a page
  h.screen.Call([&] { after_page = h.list->focused(); });
  h.screen.Wheel(5, 5, -1);
  h.screen.Call([&] { after_wheel = h.list->focused(); });
  h.screen.DoubleClick(5, 2);
  // Two presses too far apart are two clicks, not a double click.
  h.screen.Click(5, 3);
  h.screen.Wait(Application::kDoubleClickMs + 1);
  h.screen.Click(5, 3);
  h.screen.Click(33, 3);  // check box "b"
  h.screen.Click(35, 6);  // into the input line: caret before the '4'
  h.screen.Click(31, 14);
  EXPECT_EQ(h.Exec(), cmOK);
  EXPECT_EQ(after_click, 2);
  EXPECT_EQ(after_arrow, 3);
  EXPECT_EQ(after_page, 3 + 9);
  EXPECT_EQ(after_wheel, 9);
  ASSERT_EQ(h.list->selected.size(), 1u);
  EXPECT_EQ(h.list->selected[0], h.list->top());
  EXPECT_EQ(h.boxes->value(), 2u);
  EXPECT_EQ(h.line->cursor_pos(), 4);
}

TEST(MouseTest, CloseIconAndDisabledButtons) {
  testing::Harness h;
  Dialog d(Rect(10, 5, 50, 15), "Zu");
  Button* off = d.Insert(std::make_unique<Button>(Rect(2, 6, 12, 8), "~N~ein", cmNo));
  off->SetEnabled(false);
  h.screen.Click(13, 11);  // the disabled button does nothing
  h.screen.Click(30, 2);   // outside the dialog: nothing either
  h.screen.Click(13, 5);   // the close icon at columns 2-4 of the frame
  h.screen.Key(kbEsc);     // left over when the click closed the dialog
  EXPECT_EQ(h.app.ExecView(&d), cmCancel);
  EXPECT_FALSE(h.screen.script_empty());
}

}  // namespace
}  // namespace tui
