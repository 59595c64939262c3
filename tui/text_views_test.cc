/*
 * Runs the list box, scroll bar, memo, file editor, terminal, message box and input box against a
 * screen held in memory. Keys, snapshots and callbacks are queued on h.screen first; ExecView, Run
 * or MessageBox then plays them in that order and returns once a key ends the view or the input
 * runs out. What has to be seen in mid-run must therefore be captured by Call or Snap between two
 * keys. The dialogs and windows built here start at 0,0, so their coordinates are also screen
 * coordinates.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tui/editor.h"
#include "tui/list_viewer.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/terminal.h"
#include "tui/test_util.h"
#include "tui/window.h"

namespace tui {
namespace {

// The dialog is a member of the derived struct, so it is built after the application and destroyed
// before it.
struct DialogHarness : testing::Harness {
  Dialog dlg{Rect(0, 0, 60, 20), "Test"};
  uint16_t Exec() { return app.ExecView(&dlg); }
  void Keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) screen.Key(k);
  }
};

class SelectCounter : public Dialog {
 public:
  using Dialog::Dialog;
  void HandleEvent(Event& e) override {
    Dialog::HandleEvent(e);
    if (e.what == evBroadcast && e.command == cmListItemSelected) ++selected;
  }
  int selected = 0;
};

TEST(ListBoxTest, KeysMoveTheFocusAndTheScrollBarFollows) {
  struct Case {
    std::vector<KeyCode> keys;
    int focused;
    int top;
  };
  // The list shows 5 of its 20 items. The first PgDn goes to the last visible row, 4; the second
  // moves on by four to 8 and scrolls top to 4. Ctrl-PgDn ends at 19 with top 20 - 5 = 15, and
  // Home then goes to the first visible item, 15, not to item 0.
  const Case cases[] = {
      {{kbDown, kbDown}, 2, 0}, {{kbUp}, 0, 0},
      {{kbPgDn}, 4, 0},         {{kbPgDn, kbPgDn}, 8, 4},
      {{kbCtrlPgDn}, 19, 15},   {{kbCtrlPgDn, kbHome}, 15, 15},
      {{kbEnd}, 4, 0},          {{kbCtrlPgDn, kbCtrlPgUp}, 0, 0},
  };
  for (const Case& c : cases) {
    testing::Harness h;
    SelectCounter d(Rect(0, 0, 60, 20), "T");
    auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(30, 2, 31, 7)));
    auto* list = d.Insert(std::make_unique<ListBox>(Rect(2, 2, 30, 7), bar));
    std::vector<std::string> items;
    for (int i = 0; i < 20; ++i) items.push_back("Area " + std::to_string(i));
    list->NewList(items);
    list->Select();
    for (KeyCode k : c.keys) h.screen.Key(k);
    h.app.ExecView(&d);
    EXPECT_EQ(list->focused(), c.focused);
    EXPECT_EQ(list->top(), c.top);
    EXPECT_EQ(bar->value(), c.focused);
  }
}

TEST(ListBoxTest, DrawSpaceSelectsAndBinding) {
  testing::Harness h;
  SelectCounter d(Rect(0, 0, 60, 20), "T");
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(30, 2, 31, 7)));
  auto* list = d.Insert(std::make_unique<ListBox>(Rect(2, 2, 30, 7), bar));
  list->NewList({"Eins", "Zwei", "Drei"});
  // Bind loads this 1, so one Down leads to item 2, which StoreBinding writes back.
  uint16_t chosen = 1;
  list->Bind(IntRef(&chosen));
  list->Select();
  std::vector<std::string> rows;
  h.screen.Key(kbDown);
  h.screen.Call([&] {
    const std::map<uint8_t, char> legend{{0x30, 'c'}, {0x2F, 'f'}, {0x31, 'b'}};
    // 29 columns take in the 28 of the list and the scroll bar at column 30, so index 28 of a row
    // is the bar.
    for (int y = 2; y < 7; ++y) rows.push_back(h.Text(y, 2, 29) + "|" + h.Attrs(y, 2, 6, legend));
  });
  h.screen.Key(kbSpace);
  h.app.ExecView(&d);
  EXPECT_EQ(rows[0], " Eins                       \x1E|cccccc");
  EXPECT_EQ(rows[2], " Drei                       \xB1|ffffff");
  EXPECT_EQ(rows[4], "                            \x1F|cccccc");
  EXPECT_EQ(rows[3].substr(28, 1), "\xFE");  // thumb at the end of a range of 3
  EXPECT_EQ(d.selected, 1);
  d.StoreBinding();
  EXPECT_EQ(chosen, 2);
}

TEST(ScrollBarTest, ThumbAndKeys) {
  testing::Harness h;
  Window w(Rect(0, 0, 30, 12), "W");
  auto* bar = w.Insert(std::make_unique<ScrollBar>(Rect(29, 1, 30, 11)));
  // Lets the bar take keys without being the focused view.
  bar->SetOption(ofPostProcess, true);
  bar->SetParams(0, 0, 100, 10, 1);
  h.screen.Key(kbPgDn);
  h.screen.Key(kbPgDn);
  h.screen.Key(kbDown);
  h.screen.Call([&] {});
  h.app.ExecView(&w);
  EXPECT_EQ(bar->value(), 21);
  // The window is on the stack and the desktop only borrows it: it must be removed before w is
  // destroyed, or the desktop would keep a dangling pointer.
  h.app.desktop()->InsertRef(&w);
  h.app.Redraw();
  // (21 - 0) * (10 - 3) / 100 + 1 = 2
  EXPECT_EQ(h.screen.screen().at(29, 3).ch, 0xFE);
  bar->SetValue(500);
  EXPECT_EQ(bar->value(), 100);
  h.app.desktop()->Remove(&w);
}

TEST(MemoTest, EditingKeysAndBinding) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<KeyCode> keys;
    std::string want;
    size_t buffer = 100;
  };
  // In the padding case End puts the cursor at column 4 of "long" and Up keeps that column, so
  // three blanks fill the gap between the a and the z. With a buffer of 9, "12345678" takes the 9
  // but refuses the 0 and the line end; "1234567" has just enough room for a line end of two
  // bytes, so the x is refused.
  const std::vector<Case> cases = {
      {"type at start", "abc", {'x'}, "xabc"},
      {"enter splits", "abcd", {kbRight, kbRight, kbEnter}, "ab\r\ncd"},
      {"backspace joins", "ab\r\ncd", {kbDown, kbBack}, "abcd"},
      {"del at end joins", "ab\ncd", {kbEnd, kbDel}, "abcd"},
      {"ctrl+y removes the line", "1\r2\r3", {kbDown, kbCtrlY}, "1\r\n3"},
      {"typing past a short line pads", "a\r\nlong", {kbDown, kbEnd, kbUp, 'z'}, "a   z\r\nlong"},
      {"buffer limit", "12345678", {kbEnd, '9', '0', kbEnter}, "123456789", 9},
      {"line ends count two", "1234567", {kbEnd, kbEnter, 'x'}, "1234567\r\n", 9},
      {"tab is left to the dialog", "a", {kbTab, 'q'}, "a"},
  };
  for (const Case& c : cases) {
    DialogHarness h;
    auto* bar = h.dlg.Insert(std::make_unique<ScrollBar>(Rect(40, 1, 41, 10)));
    auto* memo = h.dlg.Insert(std::make_unique<Memo>(Rect(2, 1, 40, 10), nullptr, bar, c.buffer));
    // Gives Tab a second place to go, so the q of the last case lands here and the first memo
    // stays unchanged.
    h.dlg.Insert(std::make_unique<Memo>(Rect(2, 12, 40, 14), nullptr, nullptr, 9));
    std::string bound = c.start;
    memo->BindString(&bound);
    memo->Select();
    for (KeyCode k : c.keys) h.screen.Key(k);
    h.Exec();
    h.dlg.StoreBinding();
    EXPECT_EQ(bound, c.want) << c.name;
    // Only the Tab case wants the starting text back, so it alone expects an unmodified memo.
    EXPECT_EQ(memo->modified(), bound != c.start && c.want != c.start) << c.name;
  }
}

TEST(MemoTest, ScrollsToFollowTheCursor) {
  DialogHarness h;
  auto* bar = h.dlg.Insert(std::make_unique<ScrollBar>(Rect(40, 1, 41, 4)));
  auto* memo = h.dlg.Insert(std::make_unique<Memo>(Rect(2, 1, 40, 4), nullptr, bar, 1000));
  memo->SetText("l0\rl1\rl2\rl3\rl4\rl5");
  memo->Select();
  std::string rows;
  std::optional<Point> cur;
  h.Keys({kbCtrlPgDn});
  h.screen.Call([&] {
    rows = h.Text(1, 2, 3) + h.Text(2, 2, 3) + h.Text(3, 2, 3);
    cur = h.screen.cursor();
  });
  h.Exec();
  EXPECT_EQ(rows, "l3 l4 l5 ");
  EXPECT_EQ(bar->value(), 3);
  ASSERT_TRUE(cur.has_value());
  EXPECT_EQ(*cur, (Point{4, 3}));
}

class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test processes apart, the counter the directories of one
    // process.
    path_ = std::filesystem::temp_directory_path() /
            ("tui_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Binary mode keeps CR and LF as stored; a file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FileEditorTest, LoadsEditsAndSavesWithCrLf) {
  // Declared before the harness, so the directory outlives the editor that uses its file.
  TempDir dir;
  const std::string file = dir.File("zlmroute.cfg");
  std::ofstream(file, std::ios::binary) << "; Route\r\nRoute 2:240/0 2:*\r\n\x1A";
  testing::Harness h;
  auto* win = h.app.desktop()->Insert(std::make_unique<EditWindow>(Rect(0, 0, 80, 23), file));
  FileEditor* ed = win->editor();
  // The closing 0x1A is not part of the text, and the line end before it leaves an empty last
  // line.
  EXPECT_EQ(ed->GetText("|"), "; Route|Route 2:240/0 2:*|");
  EXPECT_FALSE(ed->modified());
  h.screen.Key(kbDown);
  h.screen.Key(kbTab);  // the file editor takes Tab: to column 8
  h.screen.Key('#');
  h.screen.Key(kbF2);
  h.screen.Call([&] { h.app.PutEvent(Event::Command(evCommand, cmQuit)); });
  h.app.Run();
  // The three lines are each written with CR LF, the empty last one too, hence the second line end
  // in a row. Tab became eight blanks.
  EXPECT_EQ(ReadAll(file), "; Route\r\n        #Route 2:240/0 2:*\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  EXPECT_FALSE(ed->modified());
}

TEST(FileEditorTest, ClosingAChangedFileAsks) {
  struct Case {
    KeyCode answer;
    bool closed;
    bool saved;
  };
  for (const Case& c : {Case{'j', true, true}, Case{'n', true, false}, Case{kbEsc, false, false}}) {
    TempDir dir;
    const std::string file = dir.File("neu.txt");
    testing::Harness h;
    auto* win = h.app.desktop()->Insert(std::make_unique<EditWindow>(Rect(0, 0, 80, 23), file));
    h.screen.Key('x');
    h.screen.Key(kbAltF3);  // no status line: send the close command by hand
    h.screen.Call([&] { h.app.PutEvent(Event::Command(evCommand, cmClose)); });
    h.screen.Key(c.answer);
    bool still_open = false;
    // The window may be gone by now, so the test asks the desktop about the pointer and does not
    // use the window itself.
    h.screen.Call([&] { still_open = h.app.desktop()->Contains(win); });
    h.app.Run();
    EXPECT_EQ(still_open, !c.closed) << c.answer;
    EXPECT_EQ(std::filesystem::exists(file), c.saved) << c.answer;
    if (c.saved) {
      EXPECT_EQ(ReadAll(file), "x\r\n");
    }
  }
}

TEST(TerminalTest, KeepsTheNewestLinesWithinItsBuffer) {
  testing::Harness h;
  Window w(Rect(0, 0, 40, 6), "Meldungen");
  auto* t = w.Insert(std::make_unique<Terminal>(w.interior(), nullptr, nullptr, 30));
  for (int i = 1; i <= 6; ++i) t->Write("Zeile " + std::to_string(i) + "\r\n");
  // Each line takes 8 bytes with its end; 30 bytes hold the last three.
  ASSERT_GE(t->lines().size(), 3u);
  EXPECT_EQ(t->lines().front(), "Zeile 4");
  h.app.desktop()->InsertRef(&w);
  h.app.Redraw();
  EXPECT_EQ(h.Text(1, 1, 8), "Zeile 4 ");
  EXPECT_EQ(h.Text(3, 1, 8), "Zeile 6 ");  // the view follows the end
  // That makes 124 bytes: the three old lines go, which leaves 100, then the one remaining line
  // loses its first 70.
  t->Write(std::string(100, 'x'));
  EXPECT_EQ(t->lines().back().size(), 30u);
  h.app.desktop()->Remove(&w);
}

TEST(MessageBoxTest, ButtonsAnswerAndTextIsLaidOut) {
  struct Case {
    uint16_t options;
    std::vector<KeyCode> keys;
    uint16_t want;
  };
  const Case cases[] = {
      {mfError | mfOKButton, {kbEnter}, cmOK},
      {mfConfirmation | mfYesNoCancel, {kbEnter}, cmYes},
      {mfConfirmation | mfYesNoCancel, {'n'}, cmNo},
      {mfConfirmation | mfYesNoCancel, {kbTab, kbTab, kbSpace}, cmCancel},
      {mfWarning | mfOKCancel, {kbEsc}, cmCancel},
      {mfWarning | mfYesButton | mfNoButton, {}, cmCancel},  // input ran out
  };
  for (const Case& c : cases) {
    // MessageBox gets no application passed in, so one must be alive before the call; with none it
    // returns cmCancel, as NoApplicationMeansCancel checks.
    testing::Harness h;
    for (KeyCode k : c.keys) h.screen.Key(k);
    EXPECT_EQ(MessageBox("x", c.options), c.want) << std::hex << c.options;
  }
  testing::Harness h;
  h.screen.Snap();
  h.screen.Key(kbEnter);
  // The literal is split because a hex escape takes in all hex digits that follow, so 0x03 and the
  // f of "freier" would merge into one character.
  MessageBox(
      "\x03>> Nicht gen\x81gend Speicherplatz <<\r\r\x03"
      "freier Speicher : 1024 Byte",
      mfWarning | mfCancelButton);
  const ScreenBuffer& s = h.screen.snaps().at(0);
  // A 40x9 box centred on the 80x25 desktop: columns 20-59, rows 8-16.
  EXPECT_EQ(s.RowText(8).substr(20, 40),
            "\xC9\xCD[\xFE]\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD Warnung "
            "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  // Text from column 3 over 35 columns; 0x03 centres a line in them.
  EXPECT_EQ(s.RowText(10).substr(23, 36), ">> Nicht gen\x81gend Speicherplatz <<  ");
  // 27 characters in 35 columns: (35 - 27) / 2 = 4 blanks in front. The double CR puts an empty
  // row 11 between the two texts.
  EXPECT_EQ(s.RowText(12).substr(23, 36), "    freier Speicher : 1024 Byte     ");
  EXPECT_EQ(s.RowText(14).substr(35, 10), " Abbruch \xDC");
}

TEST(MessageBoxTest, NoApplicationMeansCancel) {
  EXPECT_EQ(MessageBox("x", mfOKButton), cmCancel);
  std::string text = "alt";
  EXPECT_EQ(InputBox("T", "L", &text, 10), cmCancel);
  EXPECT_EQ(text, "alt");
}

TEST(InputBoxTest, OkTakesTheTextCancelLeavesIt) {
  {
    testing::Harness h;
    std::string text = "c:\\zelmor\\";
    h.screen.Snap();
    // Typing replaces the old text as a whole, so nothing of it is left in the result; the
    // snapshot queued before still shows it.
    h.screen.Type("d:\\fido\\");
    h.screen.Key(kbEnter);
    EXPECT_EQ(InputBox("Install", "Tosser-Verzeichnis", &text, 255), cmOK);
    EXPECT_EQ(text, "d:\\fido\\");
    const std::string row = h.screen.snaps().at(0).RowText(10);
    EXPECT_EQ(row.substr(10, 34), "\xBA  Tosser-Verzeichnis  c:\\zelmor\\ ");
  }
  {
    testing::Harness h;
    std::string text = "keep";
    h.screen.Type("neu");
    h.screen.Key(kbEsc);
    EXPECT_EQ(InputBox("T", "L", &text, 10), cmCancel);
    EXPECT_EQ(text, "keep");
  }
}

}  // namespace
}  // namespace tui
