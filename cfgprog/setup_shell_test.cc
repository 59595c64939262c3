// The windowed shell and the settings dialogs on a memory screen with
// scripted keys.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "cfgprog/cfg_test_support.h"
#include "cfgprog/dialog_blocks.h"
#include "cfgprog/setup_application.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/modes.h"
#include "config/settings.h"
#include "config/tosser_base.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;

class ShellTest : public ::testing::Test {
 protected:
  // The fixture's setup_ member is built before this body runs, so its directory already exists
  // when ZELMOR is pointed at it. A test must create its SetupApplication inside its own body,
  // after this point, so that the variable is in place; the destructor clears it again so that the
  // path does not leak into the next test.
  ShellTest() { setenv("ZELMOR", setup_.cfg().c_str(), 1); }
  ~ShellTest() override { unsetenv("ZELMOR"); }

  // Upper-cased: the rewrite spells the keys its own way.
  std::string Ini() const {
    // The file is read afresh on each call, so two calls around an action compare the state on
    // disk before and after it. Search strings must be given in capitals. The cast to unsigned
    // char is needed because toupper is undefined for negative char values, which umlauts can
    // produce.
    std::string s = setup_.Read("zelmor.ini");
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  cfgtest::CfgSetup setup_;
  // The application keeps working on this screen through a pointer. As a fixture member it
  // outlives the SetupApplication that each test body holds as a local.
  MemoryBackend screen_{80, 25};
};

// Key and Call put steps into one script that is worked off in order once Run is going, so each
// lambda sees the screen as the steps before it left it. The captured strings are therefore
// filled, and may be checked, after Run returns.
TEST_F(ShellTest, MenuBarStatusLineAndInfoWindow) {
  SetupApplication app(&screen_, false);
  ASSERT_NE(app.editor(), nullptr);
  app.InsertTitleWindow();
  std::string first_screen;
  screen_.Call([&] { first_screen = screen_.Text(); });
  screen_.Key(kbF10);  // opens the first menu
  screen_.Call([&] {
    EXPECT_NE(screen_.Text().find("Tosser Flags"), std::string::npos);
    EXPECT_NE(screen_.Text().find("Alt-X"), std::string::npos);
  });
  screen_.Key(kbEsc);
  // Alt-X ends the run. A script that calls Run needs it as its last key, with open menus and
  // dialogs closed before it.
  screen_.Key(AltKey('x'));
  app.Run();

  // The screen is 80 columns wide, so the first 80 characters are the top row with the menu bar.
  const std::string bar = first_screen.substr(0, 80);
  size_t pos = 0;
  for (const char* menu : {"Setup", "Linkmanager", "Areamanager", "Export", "Import", "Info"}) {
    const size_t at = bar.find(menu, pos);
    EXPECT_NE(at, std::string::npos) << menu << " in [" << bar << "]";
    // Searching on from the last hit checks the order of the menus as well as their presence. A
    // missing name leaves pos where it was, so one failure does not make the names after it fail
    // too.
    pos = at == std::string::npos ? pos : at;
  }
  // Row counts from 0, so 24 is the bottom row of the 25. The umlauts in the expected texts are
  // single code page 437 bytes, such as \x81 for the small u umlaut.
  const std::string status = screen_.Row(24);
  EXPECT_NE(status.find("F1 Hilfe"), std::string::npos) << status;
  EXPECT_NE(status.find("F10 Men\x81"), std::string::npos) << status;
  EXPECT_NE(first_screen.find("Meldungen"), std::string::npos) << "the info window starts visible";
  EXPECT_NE(first_screen.find("Zelmor v2.50"), std::string::npos);
}

TEST_F(ShellTest, HintsFollowTheHelpContext) {
  HintStatusLine line(Rect(0, 24, 80, 25));
  // Context 0 gives an empty hint, while a number without a text of its own, such as 4711 below,
  // falls back to the general hint about the Tab key.
  EXPECT_EQ(line.Hint(0), "");
  EXPECT_EQ(line.Hint(195), "Z\x84hler f\x81r alle Areas auf NULL setzen");
  EXPECT_EQ(line.Hint(149), "[Einf]\x81gen  [Entf]ernen  [Leer]-markieren  [\x11\xD9]-edit");
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the c of "chstes" would become part of \x84.
  EXPECT_EQ(line.Hint(4711),
            "TAB n\x84"
            "chstes Feld");
}

TEST_F(ShellTest, LogLinesShowInTheInfoWindowAndOnlyErrorsReachTheLogFile) {
  SetupApplication app(&screen_, false);
  // The hook is called from inside the script, so the lines arrive while the application is
  // running and its info window can take them.
  screen_.Call([&] {
    LogHook(0, "nur im Fenster", 4);
    LogHook(-1, "ein Fehler", 4);
    LogHook(0, std::string(200, 'x'), 4);
  });
  // The picture is taken before Alt-X is handled, while the log lines are still on the screen, and
  // is read back from snaps() after the run.
  screen_.Snap();
  screen_.Key(AltKey('x'));
  app.Run();
  ASSERT_FALSE(screen_.snaps().empty());
  const std::string text = screen_.snaps().front().Text();
  EXPECT_NE(text.find("nur im Fenster"), std::string::npos);
  // Finding 72 x and not finding 73 pins the cut to exactly 72 of the 200 characters; either check
  // alone would also accept a shorter or a longer line.
  EXPECT_NE(text.find(std::string(72, 'x')), std::string::npos);
  EXPECT_EQ(text.find(std::string(73, 'x')), std::string::npos) << "cut to the width less two";
  const std::string log = setup_.Log();
  EXPECT_NE(log.find("ein Fehler"), std::string::npos);
  EXPECT_EQ(log.find("nur im Fenster"), std::string::npos);
}

// Setup menu, "Tosser Flags", untick "Dupes loeschen" (the third box).
void UntickKillDupes(MemoryBackend& s, KeyCode ending) {
  s.Key(AltKey('s'));
  s.Key('T');
  // The focus starts on the first box, so two steps down reach the third. Space toggles, which
  // means the helper unticks only a box that was ticked before; the caller has to start from a
  // configuration with KILLDUPES=1.
  s.Key(kbDown);
  s.Key(kbDown);
  s.Key(kbSpace);
  // The ending key decides between Cancel (Esc) and saving (Enter); Alt-X then ends the run in
  // both cases.
  s.Key(ending);
  s.Key(AltKey('x'));
}

TEST_F(ShellTest, TosserFlagsAreWrittenOnlyOnSave) {
  // This guards the starting point: were the flag already off in the file, the toggle would switch
  // it on and the checks below would mean nothing.
  ASSERT_NE(Ini().find("KILLDUPES=1"), std::string::npos);
  {
    SetupApplication app(&screen_, false);
    UntickKillDupes(screen_, kbEsc);
    app.Run();
    // Esc still takes the boxes over into the settings in memory; what it leaves out is the
    // writing of the file. The check on kOptMultiline shows that a neighbouring flag is not
    // disturbed.
    EXPECT_FALSE(app.editor()->settings().OptionFlags & kOptKillDupes) << "taken over in memory";
    EXPECT_TRUE(app.editor()->settings().OptionFlags & kOptMultiline);
  }
  EXPECT_NE(Ini().find("KILLDUPES=1"), std::string::npos) << "Cancel writes nothing";
  {
    // The second round starts with a new screen and a new application, which loads the settings
    // from the untouched file. KILLDUPES is set again there, so the same keys untick it a second
    // time, now with Enter.
    MemoryBackend again(80, 25);
    SetupApplication app(&again, false);
    UntickKillDupes(again, kbEnter);
    app.Run();
    EXPECT_FALSE(app.editor()->settings().OptionFlags & kOptKillDupes);
  }
  EXPECT_EQ(Ini().find("KILLDUPES=1"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("MULTILINE=1"), std::string::npos) << Ini();
}

TEST_F(ShellTest, LimitsRefuseANonNumberAndKeepTheField) {
  SetupApplication app(&screen_, false);
  const uint16_t before = app.editor()->settings().DupeDays;
  screen_.Key(AltKey('s'));
  screen_.Key('L');
  // The text goes into the first field, DupeDays. The trailing x makes the whole entry invalid,
  // and the comparison with before at the end shows that not even the leading 12 was taken over.
  screen_.Type("12x");
  screen_.Key(kbEnter);  // refused: the dialog stays
  // The dialog's title still being on the screen is the proof that Enter did not close it.
  screen_.Call([&] { EXPECT_NE(screen_.Text().find("Tosser Limit-Setup"), std::string::npos); });
  // Esc must get out of the dialog in spite of the bad text; otherwise the following menu keys
  // would land in the field.
  screen_.Key(kbEsc);
  screen_.Key(AltKey('s'));
  screen_.Key('L');
  screen_.Key(kbTab);  // DupeMaxSaveMsgs
  screen_.Type("777");
  screen_.Key(kbEnter);
  screen_.Key(AltKey('x'));
  const std::string ini_before = Ini();
  app.Run();
  EXPECT_EQ(app.editor()->settings().DupeDays, before);
  EXPECT_EQ(app.editor()->settings().DupeMaxSaveMsgs, 777);
  EXPECT_NE(Ini().find("DUPEMAXSAVEMSGS=777"), std::string::npos) << Ini();
}

TEST_F(ShellTest, MailerSetupKeepsTMailAndAsksForTheEzycomBase) {
  SetupApplication app(&screen_, false);
  GlobalSettings& s = app.editor()->settings();
  // This value is set by hand to check that confirming the dialog without touching the mailer
  // buttons hands it back unchanged.
  s.MailerType = 0x102;
  s.MailboxPath.clear();
  // Both paths start empty, so what is found in them after the run comes from this dialog and the
  // box that follows it.
  s.EzyMsgBase.clear();
  std::string dialog_screen, box_screen;
  screen_.Key(AltKey('s'));
  screen_.Key('M');
  screen_.Call([&] { dialog_screen = screen_.Text(); });
  screen_.Key(kbTab);                               // the mailbox buttons
  // Eight steps down the button list end at MailboxType 8, which is also the choice that brings up
  // the question for the message base.
  for (int i = 0; i < 8; ++i) screen_.Key(kbDown);  // Ezycom 1.48
  screen_.Key(kbTab);
  screen_.Key(kbTab);  // Mailbox-Verzeichnis
  screen_.Type("C:\\EZY");
  screen_.Key(kbEnter);
  screen_.Call([&] { box_screen = screen_.Text(); });
  // This second Enter belongs to the question box and accepts the suggested path as it stands.
  screen_.Key(kbEnter);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(dialog_screen.find("Tosser Mailer/Mailbox-Setup"), std::string::npos);
  EXPECT_NE(box_screen.find("Ezycom-Msgbase"), std::string::npos);
  EXPECT_NE(box_screen.find("C:\\EZY\\MSGBASE\\"), std::string::npos) << box_screen;
  EXPECT_EQ(s.MailerType, 0x102);
  EXPECT_EQ(s.MailboxType, 8);
  EXPECT_EQ(s.MailboxPath, "C:\\EZY\\");
  EXPECT_EQ(s.EzyMsgBase, "C:\\EZY\\MSGBASE\\");
  // Completing paths must skip empty ones: a lone backslash would turn "not set" into the root
  // directory.
  EXPECT_EQ(s.MailerPath, "") << "an empty path stays empty";
}

TEST_F(ShellTest, AreaMgrSetupAppliesBoxesAndTextAlsoOnCancel) {
  SetupApplication app(&screen_, false);
  GlobalSettings& s = app.editor()->settings();
  // After the run the value is exactly 0x1: Space set the first box, and the bit 0x80 is gone
  // because the dialog rebuilds the flags from its boxes instead of merging them into the old
  // value.
  s.AreaMgrFlags = 0x80;  // not one of the three boxes: dropped
  const std::string ini_before = setup_.Read("zelmor.ini");
  screen_.Key(AltKey('a'));
  screen_.Key('M');
  screen_.Key(kbSpace);
  screen_.Key(kbTab);
  // Seventy characters are typed and sixty are kept, so the field's limit is tested along with the
  // transfer on Esc.
  screen_.Type(std::string(70, 'n'));
  screen_.Key(kbEsc);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_EQ(s.AreaMgrFlags, 0x1u);
  EXPECT_EQ(s.AreaMgrMsgFrom, std::string(60, 'n'));
  EXPECT_EQ(setup_.Read("zelmor.ini"), ini_before);
}

TEST_F(ShellTest, MemoryEstimateAndRoutingTest) {
  SetupApplication app(&screen_, false);
  const std::vector<std::string> lines = MemoryEstimateLines(*app.editor());
  // An ASSERT, because the checks below index into the vector and would read past its end if lines
  // were missing.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], "Anzahl Areas                     3");
  EXPECT_EQ(lines[5], "Anzahl Links                     2");
  EXPECT_EQ(lines[8], "f\x81r CRC-Check reserviert         0  KB");
  // The result is one text with \r between its lines. The functions are called directly first; the
  // script below then reaches the same routing text through the menu.
  EXPECT_EQ(RoutingTestText(*app.editor(), "2:240/5"),
            "Route Netmail fuer 2:240/5\rueber  2:240/5");
  EXPECT_EQ(RoutingTestText(*app.editor(), "3:100/1"),
            "UNKNOWN - Msg wird nicht geroutet\rKeine Routing Regel fuer 3:100/1 vorhanden");

  std::string shown;
  screen_.Key(AltKey('a'));
  screen_.Key('T');
  screen_.Type("3:100/1");
  screen_.Key(kbEnter);
  screen_.Call([&] { shown = screen_.Text(); });
  screen_.Key(kbEnter);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(shown.find("Keine Routing Regel fuer 3:100/1"), std::string::npos) << shown;
}

// --- building blocks ---

TEST(BoundFields, ConvertBothWays) {
  // The variables are checked after the inner block has ended, when the fields bound to them are
  // destroyed. They must then hold the valid entries and still have their old values where the
  // last text was invalid.
  std::string text = "abc";
  uint16_t word = 0xFFFF;
  int32_t number = -5;
  FtnAddress address{};
  {
    StringField s(Rect(0, 0, 20, 1), 255, &text, 61);
    WordField w(Rect(0, 0, 8, 1), 8, &word);
    LongField l(Rect(0, 0, 8, 1), 8, &number);
    AddressField a(Rect(0, 0, 24, 1), &address);
    EXPECT_EQ(w.text(), "65535");
    EXPECT_EQ(l.text(), "-5");
    // The last argument, 61, leaves room for 60 characters, so 80 typed ones come back as 60.
    s.SetText(std::string(80, 'q'));
    // 70000 is a proper number but lies above 65535. It must be refused rather than wrapped to
    // 4464.
    w.SetText("70000");
    EXPECT_FALSE(w.Valid(cmOK)) << "no 16-bit number";
    w.SetText("x1");
    EXPECT_FALSE(w.Valid(cmOK));
    l.SetText("12a");
    // Closing the window is refused with a bad text just like OK; only cmCancel, checked next,
    // gets past it.
    EXPECT_FALSE(l.Valid(cmClose));
    EXPECT_TRUE(l.Valid(cmCancel));
    // An address without a point part is complete and yields point 0.
    a.SetText("8:2/0");
  }
  EXPECT_EQ(text, std::string(60, 'q'));
  EXPECT_EQ(word, 0xFFFF);
  EXPECT_EQ(number, -5);
  EXPECT_EQ(address.zone, 8);
  EXPECT_EQ(address.net, 2);
  EXPECT_EQ(address.node, 0);
  EXPECT_EQ(address.point, 0);
}

// A list of strings e0, e1 and so on for the list editor to work on. Each string has its own heap
// block, so the pointer from Item stays the same when a deletion shifts the vector; the address of
// a vector element would then name a different entry.
class VectorList : public EditorList {
 public:
  explicit VectorList(int n) {
    for (int i = 0; i < n; ++i)
      items_.push_back(std::make_unique<std::string>("e" + std::to_string(i)));
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  const void* Item(int i) const override { return items_[static_cast<size_t>(i)].get(); }
  std::string Text(int i, int) override { return *items_[static_cast<size_t>(i)]; }
  // Entries behind i move down by one, so an index taken before the call no longer fits them.
  void Delete(int i) override { items_.erase(items_.begin() + i); }
  std::string Joined() const {
    std::string s;
    for (const auto& p : items_) s += *p + ",";
    return s;
  }

 private:
  std::vector<std::unique_ptr<std::string>> items_;
};

TEST(ListEditorTest, MarksDeleteAndModes) {
  MemoryBackend screen(80, 25);
  Application app(&screen);
  VectorList list(6);
  // The desktop owns the editor; ed is a borrowed pointer that stays usable while the view is
  // inserted. The list itself belongs to the test.
  auto* ed = app.desktop()->Insert(
      std::make_unique<ListEditor>(Rect(0, 0, 20, 8), nullptr, &list, nullptr, ListEditor::kEdit));
  ed->Select();
  // These keys go straight to the editor, past the screen's queue. A box that the editor opens
  // reads from the queue, so its answer has to be put there with screen.Key before the key that
  // opens it.
  auto key = [&](KeyCode k) {
    Event e = Event::Key(k);
    ed->HandleEvent(e);
  };
  key(kbEnd);
  key(kbSpace);  // last entry: marked, focus stays
  EXPECT_TRUE(ed->IsMarked(5));
  EXPECT_EQ(ed->focused(), 5);
  key(kbHome);
  // Space marks the entry and moves the focus on by one, except at the end of the list. From entry
  // 0 it goes to 1, Down goes to 2, and the next Space marks that one.
  key(kbSpace);
  key(kbDown);
  key(kbSpace);  // marks 0, 2 and 5
  EXPECT_EQ(ed->MarkedCount(), 3);
  screen.Key('J');  // "Ja" in the confirmation
  key(kbDel);
  // Entries 0, 2 and 5 are gone. This also shows that the deletion copes with shifting indexes:
  // removing 0, 2 and 5 in turn by their old numbers would hit e0 and e3 and then run past the
  // end.
  EXPECT_EQ(list.Joined(), "e1,e3,e4,");
  EXPECT_EQ(ed->MarkedCount(), 0);
  EXPECT_TRUE(ed->modified());
  EXPECT_EQ(ed->range(), 3);

  int edited = -1;
  ed->set_edit_proc([&](int i, void*) {
    edited = i;
    return cmOK;
  });
  ed->FocusItem(1);
  key(kbEnter);
  EXPECT_EQ(edited, 1);
  ed->set_edited_elsewhere(1);
  // The earlier edit left 1 here, so it is reset to tell a refused edit from a repeated one.
  edited = -1;
  screen.Key(kbEnter);  // closes the refusal box
  key(kbEnter);
  EXPECT_EQ(edited, -1);
}

TEST(ListEditorTest, ViewOnlyListNeitherDeletesNorEdits) {
  MemoryBackend screen(80, 25);
  Application app(&screen);
  VectorList list(3);
  auto* ed = app.desktop()->Insert(std::make_unique<ListEditor>(Rect(0, 0, 20, 8), nullptr, &list,
                                                                nullptr, ListEditor::kViewOnly));
  ed->Select();
  // The list and the edit procedure would both really act if asked, so the unchanged count and
  // flag show that the editor itself stops the two keys.
  bool called = false;
  ed->set_edit_proc([&](int, void*) {
    called = true;
    return cmOK;
  });
  Event del = Event::Key(kbDel);
  ed->HandleEvent(del);
  Event enter = Event::Key(kbEnter);
  ed->HandleEvent(enter);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_FALSE(called);
  EXPECT_FALSE(ed->modified());
}

// A picker without a window: it records the text it is opened with and returns whatever answer and
// choice hold, which the test may change between two picks.
class FakePicker : public FieldPicker {
 public:
  void SetText(const std::string& text) override { seen = text; }
  uint16_t Run() override { return answer; }
  std::string GetText() override { return choice; }
  std::string seen, choice = "ABCDEFGHIJ";
  uint16_t answer = cmOK;
};

TEST(BoundFields, PickerFillsTheLineCutToItsLength) {
  std::string field = "xy";
  StringField line(Rect(0, 0, 10, 1), 4, &field, 61);
  auto picker = std::make_unique<FakePicker>();
  // The pointer is taken before the move, which hands the picker to the line. It stays valid as
  // long as the line does.
  FakePicker* p = picker.get();
  line.SetPicker(std::move(picker));
  // F2 and, further down, the Down key both open the picker. The event must come back as
  // evNothing, or other views would handle the same key again.
  Event f2 = Event::Key(kbF2);
  line.HandleEvent(f2);
  EXPECT_EQ(p->seen, "xy");
  EXPECT_EQ(line.text(), "ABCD");
  EXPECT_EQ(f2.what, evNothing);
  p->answer = cmCancel;
  // A choice that differs from the present text is needed here: with the old one, a cancel that
  // was wrongly taken over would go unnoticed.
  p->choice = "ZZ";
  Event down = Event::Key(kbDown);
  line.HandleEvent(down);
  EXPECT_EQ(line.text(), "ABCD") << "a cancelled pick changes nothing";
}

TEST(MessageWindows, ProgressWindowTakesNewTextsAndHides) {
  MemoryBackend screen(80, 25);
  Application app(&screen);
  auto* w = app.desktop()->Insert(std::make_unique<MessageWindow>("schreibe AREAS.BBS"));
  EXPECT_EQ(w->width(), 37);
  EXPECT_EQ(w->height(), 5);
  EXPECT_EQ(w->title(), "Meldung");
  std::string text = "fertig";
  // The window is reached by broadcast, without a pointer to it: a text replaces the old one and
  // shows the window again if it was hidden, and a null pointer hides it.
  Message(app.desktop(), evBroadcast, cmInfoLine, &text);
  // The literal is split for the escape's sake: the f and e of "fertig" are hex digits and would
  // otherwise be read as part of \x03.
  EXPECT_EQ(w->text_view()->text(),
            "\x03"
            "fertig");
  Message(app.desktop(), evBroadcast, cmInfoLine, nullptr);
  EXPECT_FALSE(w->visible());
  Message(app.desktop(), evBroadcast, cmInfoLine, &text);
  EXPECT_TRUE(w->visible());
}

TEST_F(ShellTest, StartProblemIsShownAndCleared) {
  cfgtest::fs::remove_all(setup_.cfg() + "netmail");
  std::string shown;
  // The script has to be complete before the application is built, because with true as its second
  // argument the constructor itself shows the problem and waits for Enter. Run is not needed here.
  screen_.Call([&] { shown = screen_.Text(); });
  screen_.Key(kbEnter);
  SetupApplication app(&screen_, true);
  EXPECT_NE(shown.find("kein Netmail Folder"), std::string::npos) << shown;
  EXPECT_EQ(app.editor()->status(), 0);
}

TEST_F(ShellTest, OpenFilesTestRemovesOnlyItsOwnFiles) {
  SetupApplication app(&screen_, false);
  const std::string dir = setup_.cfg() + "work/";
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  // The test files are created in the current directory, so the process moves into the work
  // directory of the setup, where they can be counted afterwards.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const uint16_t start = g_open_file_count;
  // The name is one that OpenFilesTest would reach by counting. If start were 5, the foreign file
  // would be number 8, and a test up to 25 would have to stop there and return 8.
  cfgtest::WriteFile(dir + "zltmp" + std::to_string(start + 3) + ".tmp", "keep");
  const uint16_t n = app.editor()->OpenFilesTest(static_cast<uint16_t>(start + 20));
  // This limit lies below the foreign file, so it is reached in full. It also shows that the first
  // call gave its files back.
  const uint16_t all = app.editor()->OpenFilesTest(static_cast<uint16_t>(start + 2));
  // The old directory is restored before the results are checked, so that a failed expectation
  // does not leave later tests in a temporary directory.
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_EQ(n, start + 3) << "stops at a file that is not its own";
  EXPECT_EQ(all, start + 2);
  EXPECT_EQ(setup_.Read("work/zltmp" + std::to_string(start + 3) + ".tmp"), "keep");
  int left = 0;
  for (const auto& e : cfgtest::fs::directory_iterator(dir)) left += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(left, 1);
}

TEST_F(ShellTest, SavingTheConfigurationRespectsTheMultilineLock) {
  SetupApplication app(&screen_, false);
  Area* area = app.editor()->area_list()->At(0);
  ASSERT_NE(area, nullptr);
  // The description is changed directly in memory; its appearance in the area file then shows that
  // a save has really taken place.
  area->mutable_record().Desc = "neue Beschreibung";
  std::string refused_screen, areas_while_locked, areas_after;
  const std::string lock = setup_.cfg() + "zelmor.bsy";
  // The lock is made inside the script, so the application has already started when it appears.
  screen_.Call([&] { cfgtest::WriteFile(lock, "other line"); });  // another line holds it
  screen_.Key(AltKey('s'));
  screen_.Key('s');
  screen_.Call([&] { refused_screen = screen_.Text(); });
  screen_.Key(kbEnter);
  screen_.Call([&] {
    // The file is read before the lock goes away, so the text belongs to the refused save.
    areas_while_locked = setup_.Read("zlmarea.ini");
    cfgtest::fs::remove(lock);
  });
  screen_.Key(AltKey('s'));
  screen_.Key('s');
  // Read before Alt-X, so that the new text comes from the menu command and not from anything done
  // on leaving.
  screen_.Call([&] { areas_after = setup_.Read("zlmarea.ini"); });
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(refused_screen.find("anderer Task verwendet"), std::string::npos) << refused_screen;
  EXPECT_NE(refused_screen.find("LINK/AREA.INI"), std::string::npos);
  EXPECT_EQ(areas_while_locked.find("neue Beschreibung"), std::string::npos);
  EXPECT_NE(areas_after.find("Desc=neue Beschreibung"), std::string::npos) << areas_after;
}

TEST_F(ShellTest, DirectoryDialogUpperCasesTheTypeAndKeepsAFolderOpen) {
  SetupApplication app(&screen_, false);
  GlobalSettings& s = app.editor()->settings();
  // Starting from another letter makes the later 'J' proof of the typed entry; the small j also
  // shows the conversion to capitals.
  s.NetmailBaseType = 'N';
  std::string after_ok;
  screen_.Key(AltKey('s'));
  screen_.Key('V');
  screen_.Type("j");
  screen_.Key(kbEnter);
  screen_.Call([&] { after_ok = screen_.Text(); });
  screen_.Key(kbEnter);  // the path question, when CheckPathSetup found one
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_EQ(s.NetmailBaseType, 'J');
  EXPECT_NE(Ini().find("BASETYP=J"), std::string::npos) << Ini();
  EXPECT_NE(app.editor()->netmail_base(), nullptr);
  EXPECT_EQ(after_ok.find("Netmail Folder nicht vorhanden"), std::string::npos);
}

TEST_F(ShellTest, InOutboundAsksBeforeSavingAMissingPath) {
  SetupApplication app(&screen_, false);
  const std::string ini_before = setup_.Read("zelmor.ini");
  // With this directory missing the path check has something to find, whatever it makes of the
  // inbound path typed below.
  app.editor()->settings().WorkPath = setup_.cfg() + "weg/";  // CheckPathSetup misses it
  std::string question;
  screen_.Key(AltKey('s'));
  screen_.Key('O');
  screen_.Type(setup_.cfg() + "gibt-es-nicht/");
  screen_.Key(kbEnter);
  screen_.Call([&] { question = screen_.Text(); });
  screen_.Key(kbEsc);  // Cancel: nothing written
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(question.find("ein eingestellter Pfad wurde nicht"), std::string::npos) << question;
  // As in the other dialogs, the new value stays in the settings in memory even though the file is
  // left as it was.
  EXPECT_EQ(app.editor()->settings().Inbound, setup_.cfg() + "gibt-es-nicht/");
  EXPECT_EQ(setup_.Read("zelmor.ini"), ini_before);
}

TEST_F(ShellTest, PackerDialogReportsAMissingProgramAndAsksBeforeSaving) {
  SetupApplication app(&screen_, false);
  std::string missing, question, os2;
  screen_.Key(AltKey('s'));
  screen_.Key('P');
  // The message names only nosuchprog, so the program is separated from its arguments before it is
  // looked for.
  screen_.Type("nosuchprog -x %A");
  screen_.Key(kbEnter);
  screen_.Call([&] { missing = screen_.Text(); });
  screen_.Key(kbEnter);
  screen_.Call([&] { question = screen_.Text(); });
  screen_.Key('N');  // not saved
  screen_.Key(AltKey('s'));
  screen_.Key('P');
  // Switching tables also ends the first dialog, so the missing program is reported and the save
  // question asked again. Both must be answered before the OS/2 table appears and its screen can
  // be taken.
  screen_.Key(AltKey('o'));  // on to the OS/2 table
  screen_.Key(kbEnter);      // the program is still missing
  screen_.Key('N');
  screen_.Call([&] { os2 = screen_.Text(); });
  screen_.Key(kbEsc);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(missing.find("Packer >nosuchprog< nicht gefunden"), std::string::npos) << missing;
  EXPECT_NE(question.find("Packer Einstellungen Speichern"), std::string::npos) << question;
  EXPECT_NE(os2.find("OS/2 Packer Setup"), std::string::npos) << os2;
  // Declining the save keeps the command in memory; the absent zlmzip.ini shows that neither
  // refusal wrote anything.
  EXPECT_EQ(app.editor()->packer_tables().dos[0].Extract, "nosuchprog -x %A");
  EXPECT_FALSE(cfgtest::fs::exists(setup_.cfg() + "zlmzip.ini"));
}

}  // namespace
