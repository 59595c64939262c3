/*
 * Tests the dialog controls against a memory screen. A dialog test builds its controls, queues
 * keys and callbacks in the order they are to happen, and only then runs the dialog, which works
 * through that queue. Callbacks placed between keys copy the focus or the drawn cells into local
 * variables, and the expectations look at those after the run. Validators and the history store
 * are also tested directly, without a dialog. Bound variables change only when StoreBinding is
 * called after the run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/history.h"
#include "tui/input_line.h"
#include "tui/static_text.h"
#include "tui/test_util.h"
#include "tui/window.h"

namespace tui {
namespace {

// A 60x20 dialog at the top left of an 80x25 memory screen (no menu bar),
// so dialog coordinates are screen coordinates.
struct DialogHarness : testing::Harness {
  // As a member of the derived harness the dialog is destroyed before the base's screen and
  // application.
  Dialog dlg{Rect(0, 0, 60, 20), "Test"};
  template <class T>
  T* Add(std::unique_ptr<T> v) {
    // The dialog takes ownership; the returned pointer stays usable after Exec because dlg lives
    // as long as the harness.
    return dlg.Insert(std::move(v));
  }
  // Returns the command that ended the dialog. A script that runs out of keys ends as cmCancel, so
  // tests that only inspect state need no closing Esc.
  uint16_t Exec() { return app.ExecView(&dlg); }
  // Keys go behind whatever is queued already, so Keys and screen.Call take effect in the order
  // they are written.
  void Keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) screen.Key(k);
  }
};

// One letter per attribute byte, so that a row of colours can be compared as a string. Hot letters
// have their own entries: h in labels, k in buttons, H in clusters.
const std::map<uint8_t, char> kGrayLegend = {
    {0x70, '.'}, {0x7F, 'F'}, {0x7E, 'h'}, {0x20, 'b'}, {0x2B, 'd'}, {0x2F, 'f'}, {0x2E, 'k'},
    {0x78, 'x'}, {0x30, 'c'}, {0x3F, 'C'}, {0x3E, 'H'}, {0x1F, 'i'}, {0x1A, 'a'}, {0x08, 's'}};

// The same letter is sent three times with a different focus: with Alt it reaches the label from
// another line, plain it is text for a focused line, and plain on a button it reaches the label
// again.
TEST(LabelTest, HotLetterFocusesTheLinkedControl) {
  DialogHarness h;
  auto* name = h.Add(std::make_unique<InputLine>(Rect(12, 2, 30, 3), 20));
  h.Add(std::make_unique<Label>(Rect(2, 2, 11, 3), "~N~ame", name));
  auto* other = h.Add(std::make_unique<InputLine>(Rect(12, 4, 30, 5), 20));
  auto* ok = h.Add(std::make_unique<Button>(Rect(2, 16, 12, 18), "O~K~", cmOK, bfDefault));
  other->Select();
  // The pointers start as null, so a callback that never ran makes the expectations fail.
  View* after_alt = nullptr;
  View* after_plain_in_line = nullptr;
  View* after_plain_on_button = nullptr;
  std::string label_attrs;
  h.Keys({AltKey('n')});
  h.screen.Call([&] {
    after_alt = h.dlg.current();
    // Text and Attrs take row, column and width, whereas Rect and Point put x first.
    label_attrs = h.Attrs(2, 2, 9, kGrayLegend);
    other->Select();
  });
  h.Keys({'n'});  // typed into the focused line, not taken by the label
  h.screen.Call([&] {
    after_plain_in_line = h.dlg.current();
    ok->Select();
  });
  h.Keys({'n'});  // a button leaves the letter to post-process
  h.screen.Call([&] { after_plain_on_button = h.dlg.current(); });
  h.Exec();
  EXPECT_EQ(after_alt, name);
  EXPECT_EQ(label_attrs, "FhFFFFFFF");  // lit while its control has the focus
  EXPECT_EQ(after_plain_in_line, other);
  EXPECT_EQ(other->text(), "n");
  EXPECT_EQ(after_plain_on_button, name);
}

// Counts the broadcasts of command 17000, which the broadcast button in the next test sends. The
// count shows that the button worked although the dialog stayed open.
class PingDialog : public Dialog {
 public:
  using Dialog::Dialog;
  void HandleEvent(Event& e) override {
    Dialog::HandleEvent(e);
    if (e.what == evBroadcast && e.command == 17000) {
      ++pings;
      ClearEvent(e);
    }
  }
  int pings = 0;
};

// Each case gets a fresh dialog, focuses one control, plays its keys and compares both the closing
// command and the number of broadcasts.
TEST(ButtonTest, WaysToPressAndNotToPress) {
  struct Case {
    const char* name;
    int focus;  // 0 input line, 1 OK, 2 Nein
    std::vector<KeyCode> keys;
    uint16_t want;
    int pings;
  };
  // The last case presses Alt+B twice, so two pings must arrive before Esc closes the dialog. In
  // the disabled case no key closes it; the end of the script gives cmCancel.
  const std::vector<Case> cases = {
      {"enter in a line presses the default", 0, {kbEnter}, cmOK, 0},
      {"enter on a focused button presses it", 2, {kbEnter}, cmNo, 0},
      {"space on a focused button", 2, {kbSpace}, cmNo, 0},
      {"alt+hot from a line", 0, {AltKey('n')}, cmNo, 0},
      {"plain hot letter from a button", 1, {'n'}, cmNo, 0},
      {"disabled button ignores its key", 0, {AltKey('g')}, cmCancel, 0},
      {"broadcast button stays in the dialog", 0, {AltKey('b'), AltKey('b'), kbEsc}, cmCancel, 2},
  };
  for (const Case& c : cases) {
    testing::Harness h;
    PingDialog d(Rect(0, 0, 60, 20), "T");
    auto* line = d.Insert(std::make_unique<InputLine>(Rect(2, 2, 30, 3), 20));
    auto* ok = d.Insert(std::make_unique<Button>(Rect(2, 16, 12, 18), "O~K~", cmOK, bfDefault));
    auto* no = d.Insert(std::make_unique<Button>(Rect(14, 16, 24, 18), "~N~ein", cmNo));
    auto* locked = d.Insert(std::make_unique<Button>(Rect(26, 16, 36, 18), "~G~esperrt", 300));
    d.Insert(std::make_unique<Button>(Rect(38, 16, 48, 18), "~B~c", 17000, bfBroadcast));
    locked->SetEnabled(false);
    // The order must match the meaning of Case::focus, which is used as the index.
    View* focus[] = {line, ok, no};
    focus[c.focus]->Select();
    for (KeyCode k : c.keys) h.screen.Key(k);
    EXPECT_EQ(h.app.ExecView(&d), c.want) << c.name;
    EXPECT_EQ(d.pings, c.pings) << c.name;
  }
}

// Each button is 10 wide: 9 cells of face and 1 of shadow, with 2 free cells between buttons. The
// 34 cells read from column 2 therefore cover 10 + 2 + 10 + 2 + 10.
TEST(ButtonTest, DrawsFaceShadowAndDefaultState) {
  DialogHarness h;
  auto* line = h.Add(std::make_unique<InputLine>(Rect(2, 2, 30, 3), 20));
  h.Add(std::make_unique<Button>(Rect(2, 16, 12, 18), "O~K~", cmOK, bfDefault));
  auto* no = h.Add(std::make_unique<Button>(Rect(14, 16, 24, 18), "~N~ein", cmNo));
  auto* locked = h.Add(std::make_unique<Button>(Rect(26, 16, 36, 18), "~G~esperrt", 300));
  locked->SetEnabled(false);
  line->Select();
  std::vector<std::string> rows;
  // Each grab adds a text row and then an attribute row, so rows[3] holds the colours after the
  // focus moved to the second button.
  auto grab = [&] {
    rows.push_back(h.Text(16, 2, 34));
    rows.push_back(h.Attrs(16, 2, 34, kGrayLegend));
  };
  h.screen.Call(grab);
  h.screen.Call([&] { no->Select(); });  // a focused button takes the default look
  h.screen.Call(grab);
  h.Exec();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "   OK    \xDC    Nein   \xDC  Gesperrt \xDC");
  // The disabled button is x throughout: its hot letter is not set apart.
  EXPECT_EQ(rows[1], "ddddkdddd...bbkbbbbbb...xxxxxxxxx.");
  // OK falls back from d to b while another button has the focus, so only one button looks like
  // the one Enter will press.
  EXPECT_EQ(rows[3].substr(0, 21), "bbbbkbbbb...ffkffffff");
  // The lower shadow starts one cell to the right of the face. This is read after Exec, so it
  // relies on the screen keeping the last picture.
  EXPECT_EQ(h.Text(17, 2, 10), " \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF");
}

// Five items in three rows fill the first column downwards and go on in the second, so Right from
// item 1 lands on item 4.
TEST(CheckBoxesTest, ColumnsKeysAndBinding) {
  DialogHarness h;
  uint32_t flags = 0xABCD0001;  // the boxes hold only the low word
  auto* boxes = h.Add(std::make_unique<CheckBoxes>(
      Rect(2, 2, 50, 5),
      std::vector<std::string>{"~E~ins", "~Z~wei", "Drei", "~V~ier", "F~\x81~nf"}));
  // Binding loads the value at once, which is why Eins is already checked in the first picture.
  // The mask 0xFFFF limits the later store to the low word.
  boxes->Bind(IntRef::Bits(&flags, 0, 0xFFFF));
  boxes->Select();
  std::string text_rows[3];
  std::string attr_row;
  h.screen.Call([&] {
    for (int i = 0; i < 3; ++i) text_rows[i] = h.Text(2 + i, 2, 22);
    attr_row = h.Attrs(2, 2, 22, kGrayLegend);
  });
  // Down, Space: toggle "Zwei"; Right: to "Fuenf", Space; Alt+V toggles "Vier".
  h.Keys({kbDown, kbSpace, kbRight, kbSpace, AltKey('v'), 'e'});
  h.Exec();
  // The second column starts 6 after the widest text of the first.
  EXPECT_EQ(text_rows[0], " [X] Eins  [ ] Vier   ");
  EXPECT_EQ(text_rows[1], " [ ] Zwei  [ ] F\x81nf   ");
  EXPECT_EQ(text_rows[2], " [ ] Drei             ");
  EXPECT_EQ(attr_row, "CCCCCHCCCCcccccHcccccc");
  // Starting from 0x01, the keys toggle bits 1, 4 and 3 on and bit 0 off: 0x02 + 0x10 + 0x08 =
  // 0x1A.
  EXPECT_EQ(boxes->value(), 0x1Au);  // Eins toggled off by its plain letter
  EXPECT_EQ(flags, 0xABCD0001u);     // nothing stored before StoreBinding
  h.dlg.StoreBinding();
  EXPECT_EQ(flags, 0xABCD001Au);
}

// The bound field is a single byte, and its start value 2 marks the third item, in screen row 4.
TEST(RadioButtonsTest, MovingChoosesAndBindsToASmallField) {
  DialogHarness h;
  uint8_t mailbox = 2;
  auto* radio = h.Add(std::make_unique<RadioButtons>(
      Rect(2, 2, 30, 6), std::vector<std::string>{"andere", "~R~A", "~P~roboard", "Ezycom"}));
  radio->Bind(IntRef(&mailbox));
  radio->Select();
  std::string start_rows;
  h.screen.Call([&] { start_rows = h.Text(3, 2, 10) + "|" + h.Text(4, 2, 10); });
  // Alt+R comes last and chooses item 1 directly, so the result does not depend on what Down and
  // Up do at the ends of the list.
  h.Keys({kbDown, kbDown, kbUp, kbUp, kbUp, AltKey('r')});
  h.Exec();
  EXPECT_EQ(start_rows, " ( ) RA   | (\x07) Probo");
  h.dlg.StoreBinding();
  EXPECT_EQ(mailbox, 1);
  // The cursor sits in the mark of the focused item.
  EXPECT_EQ(radio->focused_item(), 1);
}

// The string " -X" gives the mark of states 0, 1 and 2. One, two and three presses of Space leave
// the items in states 1, 2 and 0, the third press wrapping round.
TEST(MultiCheckBoxesTest, CyclesThroughTheStates) {
  DialogHarness h;
  uint32_t packed = 0;
  auto* m = h.Add(std::make_unique<MultiCheckBoxes>(
      Rect(2, 2, 30, 5), std::vector<std::string>{"Hold", "Direct", "Crash"}, " -X"));
  m->Bind(IntRef(&packed));
  m->Select();
  std::string rows;
  h.Keys({kbSpace, kbDown, kbSpace, kbSpace, kbDown, kbSpace, kbSpace, kbSpace});
  h.screen.Call([&] { rows = h.Text(2, 2, 8) + h.Text(3, 2, 8) + h.Text(4, 2, 8); });
  h.Exec();
  EXPECT_EQ(rows, " [-] Hol [X] Dir [ ] Cra");
  EXPECT_EQ(m->state(0), 1);
  EXPECT_EQ(m->state(1), 2);
  EXPECT_EQ(m->state(2), 0);
  h.dlg.StoreBinding();
  // Each item takes two bits, the first item lowest: 1 + (2 << 2) = 9.
  EXPECT_EQ(packed, 1u | (2u << 2));
}

// Every case starts with the whole text selected, so the first key matters: a character replaces
// the text, while a cursor key drops the selection and keeps it.
TEST(InputLineTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string start;
    int max_len;
    std::vector<KeyCode> keys;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"typing replaces the selected text", "alt", 10, {'n', 'e', 'u'}, "neu"},
      {"arrow keeps the text", "alt", 10, {kbHome, 'x'}, "xalt"},
      {"backspace after end", "abc", 10, {kbEnd, kbBack, kbBack}, "a"},
      {"del at home", "abc", 10, {kbHome, kbDel}, "bc"},
      {"overwrite mode", "abc", 10, {kbHome, kbIns, 'X', 'Y'}, "XYc"},
      {"stops at max length", "", 3, {'1', '2', '3', '4'}, "123"},
      {"ctrl+y clears", "abc", 10, {kbRight, kbCtrlY, 'z'}, "z"},
      {"grey plus is a plus", "", 10, {kbGrayPlus}, "+"},
      {"umlaut", "", 10, {0x84}, "\x84"},
  };
  for (const Case& c : cases) {
    DialogHarness h;
    auto* line = h.Add(std::make_unique<InputLine>(Rect(2, 2, 20, 3), c.max_len));
    line->SetText(c.start);
    line->SelectAll();
    line->Select();
    for (KeyCode k : c.keys) h.screen.Key(k);
    h.Exec();
    EXPECT_EQ(line->text(), c.want) << c.name;
  }
}

// The line is 8 cells wide: one cell at each end for an arrow and 6 between them for text.
TEST(InputLineTest, ScrollsAndShowsArrows) {
  DialogHarness h;
  auto* line = h.Add(std::make_unique<InputLine>(Rect(2, 2, 10, 3), 40));
  line->SetText("0123456789abcdef");
  line->Select();
  std::string end_view, home_view, attrs;
  std::optional<Point> cursor;
  h.Keys({kbEnd});
  h.screen.Call([&] {
    end_view = h.Text(2, 2, 8);
    attrs = h.Attrs(2, 2, 8, kGrayLegend);
    cursor = h.screen.cursor();
  });
  h.Keys({kbHome});
  h.screen.Call([&] { home_view = h.Text(2, 2, 8); });
  h.Exec();
  // With the cursor behind the 16th character the view starts at offset 11: five characters, the
  // cursor's cell and an empty arrow cell.
  EXPECT_EQ(end_view,
            "\x11"
            "bcdef  ");  // room for the cursor after the text
  EXPECT_EQ(attrs, "aiiiiiii");
  ASSERT_TRUE(cursor.has_value());
  // Column 2, plus 1 for the arrow cell, plus 16 - 11 = 5 gives 8.
  EXPECT_EQ(*cursor, (Point{8, 2}));
  EXPECT_EQ(home_view, " 012345\x10");
}

TEST(ValidatorTest, Range) {
  // Both limits are included. The 20-digit number must be refused as too large and not wrap into
  // the range.
  RangeValidator v(1, 9999);
  for (const char* ok : {"1", "9999", "+42"}) EXPECT_TRUE(v.IsValid(ok)) << ok;
  for (const char* bad : {"", "0", "10000", "-1", "12a", "99999999999999999999"}) {
    EXPECT_FALSE(v.IsValid(bad)) << bad;
  }
  // IsValidInput can rewrite the text it is given, so it needs a variable and not a literal.
  std::string typed = "12-";
  EXPECT_FALSE(v.IsValidInput(typed, false));
  RangeValidator neg(-5, 5);
  EXPECT_TRUE(neg.IsValid("-5"));
}

TEST(ValidatorTest, PictureFillsLiteralsAndChecksCompleteness) {
  struct Case {
    const char* pic;
    const char* typed;
    bool input_ok;
    const char* after;
  };
  // For "123" the third digit meets the point in the picture, which is put in before it, giving
  // "12.3". In "!@;#" the semicolon makes the # a literal, so it is filled in and not awaited as a
  // digit.
  const Case cases[] = {
      {"##.##.##", "1", true, "1"},       {"##.##.##", "12", true, "12."},
      {"##.##.##", "12.3", true, "12.3"}, {"##.##.##", "123", true, "12.3"},
      {"##.##.##", "1a", false, ""},      {"##.##.##", "12.34.567", false, ""},
      {"&&-#", "ab", true, "AB-"},        {"!@;#", "xy", true, "Xy#"},
  };
  for (const Case& c : cases) {
    PictureValidator v(c.pic, true);
    std::string s = c.typed;
    EXPECT_EQ(v.IsValidInput(s, false), c.input_ok) << c.pic << " " << c.typed;
    // The text is compared only for accepted input; what a refusal leaves in it is not laid down
    // here.
    if (c.input_ok) {
      EXPECT_EQ(s, c.after) << c.pic << " " << c.typed;
    }
  }
  PictureValidator date("##.##.##", true);
  EXPECT_TRUE(date.IsValid("24.12.99"));
  EXPECT_TRUE(date.IsValid(""));
  // An incomplete text is fine while typing but not as a final value; an empty one passes both the
  // line above and so counts as no entry.
  EXPECT_FALSE(date.IsValid("24.12."));
  std::string no_fill = "12";
  // The second argument turns the filling off. Otherwise the point would come back as soon as it
  // was deleted.
  EXPECT_TRUE(date.IsValidInput(no_fill, true));
  EXPECT_EQ(no_fill, "12");  // deleting back over a literal stays possible
}

TEST(ValidatorTest, FilterAndUpperCaseWhileTyping) {
  DialogHarness h;
  auto* up = h.Add(std::make_unique<InputLine>(Rect(2, 2, 20, 3), 10));
  up->SetValidator(std::make_unique<UpperCaseValidator>());
  auto* hex = h.Add(std::make_unique<InputLine>(Rect(2, 4, 20, 5), 10));
  hex->SetValidator(std::make_unique<FilterValidator>("0123456789ABCDEF"));
  up->Select();
  // Tab moves from the first line to the second, so the last three keys meet the filter, which
  // drops the g.
  h.Keys({'a', 'b', 0x84, '1', kbTab, 'F', 'g', '0'});
  h.Exec();
  EXPECT_EQ(up->text(),
            "AB\x84"
            "1");  // only ASCII letters change
  EXPECT_EQ(hex->text(), "F0");
}

// The bad value is set while another line has the focus, so the test can see the refused OK move
// the focus to it.
TEST(ValidatorTest, InvalidFieldRefusesOkAndTakesTheFocus) {
  DialogHarness h;
  auto* num = h.Add(std::make_unique<InputLine>(Rect(2, 2, 20, 3), 5));
  num->SetValidator(std::make_unique<RangeValidator>(1, 100));
  auto* other = h.Add(std::make_unique<InputLine>(Rect(2, 4, 20, 5), 5));
  h.Add(std::make_unique<Button>(Rect(2, 16, 12, 18), "O~K~", cmOK, bfDefault));
  num->SetText("500");
  other->Select();
  std::string box_title;
  View* focus_after = nullptr;
  h.Keys({kbEnter});  // OK refused: the error box opens
  h.screen.Call([&] { box_title = h.screen.Text(); });
  h.Keys({kbEnter});  // closes the error box
  h.screen.Call([&] { focus_after = h.dlg.current(); });
  // The digits replace "500" instead of extending it, so the field must come back with its text
  // selected.
  h.Keys({'5', '0', kbEnter});
  EXPECT_EQ(h.Exec(), cmOK);
  EXPECT_NE(box_title.find(" Fehler "), std::string::npos);
  EXPECT_NE(box_title.find("Wert nicht im Bereich 1 bis 100"), std::string::npos);
  EXPECT_EQ(focus_after, num);
  EXPECT_EQ(num->text(), "50");
}

TEST(HistoryTest, StoreKeepsNewestFirstWithoutDuplicates) {
  // The store is shared by the whole process, so the list is emptied before use.
  HistoryStore::Clear(77);
  for (int i = 0; i < 25; ++i) HistoryStore::Add(77, "e" + std::to_string(i));
  HistoryStore::Add(77, "e20");
  HistoryStore::Add(77, "");
  const auto& list = HistoryStore::Get(77);
  // Adding e0 to e24 leaves the newest 20, e24 to e5. Adding e20 again moves it to the front
  // without dropping e5, and the empty string is not stored.
  ASSERT_EQ(list.size(), HistoryStore::kMaxEntries);
  EXPECT_EQ(list[0], "e20");
  EXPECT_EQ(list[1], "e24");
  EXPECT_EQ(list.back(), "e5");
}

TEST(HistoryTest, DownOpensTheListAndEnterTakesAnEntry) {
  DialogHarness h;
  HistoryStore::Clear(5);
  for (const char* p : {"ARJ", "ZIP", "LHA"}) HistoryStore::Add(5, p);
  auto* line = h.Add(std::make_unique<InputLine>(Rect(2, 2, 20, 3), 10));
  h.Add(std::make_unique<History>(Rect(20, 2, 23, 3), line, 5));
  auto* other = h.Add(std::make_unique<InputLine>(Rect(2, 6, 20, 7), 10));
  line->Select();
  std::string icon, popup_row;
  h.screen.Call([&] { icon = h.Text(2, 20, 3); });
  h.Keys({kbDown});
  h.screen.Call([&] { popup_row = h.Text(4, 1, 22); });
  // The list opens on LHA, so one Down reaches ZIP and Enter copies it into the line.
  h.Keys({kbDown, kbEnter, kbTab});  // the line's text is recorded on leaving
  h.Keys({kbEsc});
  h.Exec();
  EXPECT_EQ(icon, "\xDE\x19\xDD");
  EXPECT_EQ(popup_row, "\xBA LHA                \x1E");  // newest first
  EXPECT_EQ(line->text(), "ZIP");
  // ZIP was second in the list; recording it again moved it to the front.
  EXPECT_EQ(HistoryStore::Get(5).front(), "ZIP");
  (void)other;
}

}  // namespace
}  // namespace tui
