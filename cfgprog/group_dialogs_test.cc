// The group dialogs on a memory screen: the group file is written only by
// the save button, and the picker fills a group field.

#include "cfgprog/group_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cfgprog/area_dialogs.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/setup_application.h"
#include "config/area.h"
#include "config/area_list.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;

// Runs the setup program on an in-memory screen with scripted keys, and checks the group file, the
// area records and the captured screen text. The fixture first points ZELMOR at a scratch
// configuration with groups A and B, so it must be ready before a SetupApplication is created. In
// the dialog tests, keys and screen captures are queued first, app.Run() plays them in order, and
// the expectations follow. The two import tests skip the keyboard and call the import functions on
// the application's editor.
class GroupDialogTest : public ::testing::Test {
 protected:
  GroupDialogTest() {
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    cfgtest::WriteFile(setup_.cfg() + "zlmgroup.ini",
                       "[Group1]\nTag=A\nDesc=Fido\n\n[Group2]\nTag=B\nDesc=Andere\n");
  }
  // The variable belongs to the whole process, so it is removed again for tests that run later.
  ~GroupDialogTest() override { unsetenv("ZELMOR"); }

  // Only queues the keys, Alt-S for the menu and G for its entry; nothing opens until Run.
  void OpenGroups() {
    screen_.Key(AltKey('s'));
    screen_.Key('G');
  }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
};

TEST_F(GroupDialogTest, NewGroupReachesTheFileOnlyThroughSave) {
  // Kept to compare the whole file after the cancelled run, byte for byte.
  const std::string before = setup_.Read("zlmgroup.ini");
  {
    SetupApplication app(&screen_, false);
    std::string shown;
    OpenGroups();
    // Queued like a key, so it captures the screen after the list has opened and before Ins covers
    // it.
    screen_.Call([&] { shown = screen_.Text(); });
    screen_.Key(kbIns);
    screen_.Type("C");
    screen_.Key(kbTab);
    screen_.Type("Lokal");
    screen_.Key(kbEnter);  // OK of the group dialog
    screen_.Key(kbEsc);    // leave the list without saving
    screen_.Key(AltKey('x'));
    app.Run();
    EXPECT_NE(shown.find("Tosser Message-Gruppen Setup"), std::string::npos) << shown;
    EXPECT_NE(shown.find("A \xB3 Fido"), std::string::npos) << shown;
    EXPECT_EQ(setup_.Read("zlmgroup.ini"), before) << "cancel writes nothing";
  }
  // The second run repeats the same input but ends on the save button, so that button is the only
  // difference between the outcomes.
  MemoryBackend again(80, 25);
  SetupApplication app(&again, false);
  again.Key(AltKey('s'));
  again.Key('G');
  again.Key(kbIns);
  again.Type("C");
  again.Key(kbTab);
  again.Type("Lokal");
  again.Key(kbEnter);
  // The same key that opened the menu now reaches the button, because the modal group list is in
  // front.
  again.Key(AltKey('s'));  // ~S~peichern
  again.Key(AltKey('x'));
  app.Run();
  const std::string ini = setup_.Read("zlmgroup.ini");
  EXPECT_NE(ini.find("Lokal"), std::string::npos) << ini;
  // Saving writes the existing groups along with the new one.
  EXPECT_NE(ini.find("Fido"), std::string::npos) << ini;
}

TEST_F(GroupDialogTest, PickerOnAOneLetterFieldTakesTheFirstMarkedGroup) {
  SetupApplication app(&screen_, false);
  std::string picker;
  screen_.Key(AltKey('a'));
  screen_.Key('A');      // the area window
  screen_.Key(kbEnter);  // edit BADMAIL (group A)
  // Six tabs lead from the first field to the group field, so a change in the field order of the
  // area dialog breaks this step.
  for (int i = 0; i < 6; ++i) screen_.Key(kbTab);
  screen_.Key(kbF2);  // the group picker, A marked by the preset
  screen_.Call([&] { picker = screen_.Text(); });
  screen_.Key(kbDown);
  screen_.Key(kbSpace);  // B marked as well
  // In the picking list Enter acts as OK. With A and B marked the picker returns "AB", and the
  // field has room for one letter.
  screen_.Key(kbEnter);  // OK
  screen_.Key(kbEsc);    // cancel the area editor: nothing taken
  screen_.Key(kbEnter);  // edit BADMAIL again
  for (int i = 0; i < 6; ++i) screen_.Key(kbTab);
  screen_.Key(kbF2);
  screen_.Key(kbHome);
  screen_.Key(kbSpace);  // unmark A
  // There is no Down between the two Space keys: Space has to move the bar on after toggling, or
  // this one would mark A again and the final check for B would fail.
  screen_.Key(kbSpace);  // mark B
  screen_.Key(kbEnter);
  screen_.Key(kbEnter);  // OK of the area editor
  screen_.Key(kbEsc);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_NE(picker.find("Message-Gruppen Auswahl"), std::string::npos) << picker;
  EXPECT_NE(picker.find("\xFB A \xB3 Fido"), std::string::npos) << picker;
  Area* a = FindAreaByTag("BADMAIL", app.editor());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->record().Group, 'B');
  // The letter must have reached the file as well as the record in memory.
  EXPECT_NE(setup_.Read("zlmarea.ini").find("Group=B"), std::string::npos);
}

bool Connected(Area* a, const char* address) {
  FtnAddress want{};
  EXPECT_TRUE(ADDRSTRTOADDR(address, want));
  return a->links().FindByAddress(want) != nullptr;
}

TEST_F(GroupDialogTest, AreasBbsImport) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  const std::string file = setup_.cfg() + "areas.bbs";
  // On the first area line "6" has no zone or net and takes 2:240 from the address before it. The
  // point address 7.1 yields no link, so two links are expected.
  cfgtest::WriteFile(file,
                     "; comment line\r\n  =  ; only a separator\r\n"
                     "!C:\\JAM\\TEST test 2:240/5 6 7.1\r\n"
                     "12 HUDS\r\n"
                     "!C:\\JAM\\X BAD[TAG 2:240/5\r\n");
  ImportAreasBbs(file, ed);
  Area* t = FindAreaByTag("TEST", ed);
  ASSERT_NE(t, nullptr);
  // The "!" before the path gives base type J and is not part of the stored path. The tag "test"
  // is found in upper case.
  EXPECT_EQ(t->record().Basetyp, 'J');
  EXPECT_EQ(t->record().Path, "C:\\JAM\\TEST");
  EXPECT_EQ(t->links().count(), 2);
  EXPECT_TRUE(Connected(t, "2:240/5"));
  EXPECT_TRUE(Connected(t, "2:240/6"));
  EXPECT_EQ(ADDRTOADDRSTR(t->record().Mainaka), "2:240/5810");
  Area* h = FindAreaByTag("HUDS", ed);
  ASSERT_NE(h, nullptr);
  // A number instead of a path gives base type H, with the number in Nr and an empty path.
  EXPECT_EQ(h->record().Basetyp, 'H');
  EXPECT_EQ(h->record().Nr, 12);
  EXPECT_EQ(h->record().Path, "");
  EXPECT_EQ(h->links().count(), 0);
  EXPECT_EQ(FindAreaByTag("BAD[TAG", ed), nullptr) << "a tag the engine refuses";
  EXPECT_EQ(ed->area_list()->count(), 5);
  EXPECT_TRUE(ed->area_list()->IsModified());

  // A source file that does not exist must leave the area list as it was.
  const int before = ed->area_list()->count();
  ImportAreasBbs(setup_.cfg() + "missing.bbs", ed);
  EXPECT_EQ(ed->area_list()->count(), before);
}

TEST_F(GroupDialogTest, SquishImport) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  const std::string file = setup_.cfg() + "squish.cfg";
  // The -p option supplies the 2:240 that completes the bare "6" after it but is no link itself,
  // and the text after the semicolon is ignored. One link remains.
  cfgtest::WriteFile(file,
                     "EchoArea TEST C:\\SQ\\TEST -$ -p2:240/7 6 ; links\n"
                     "NetArea NETMAIL C:\\NET\n"
                     "EchoArea FIDO.TEST C:\\SQ\\FIDO -$\n"
                     "Origin something else\n");
  ImportSquishAreas(file, ed);
  Area* t = FindAreaByTag("TEST", ed);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->record().Typ, 'E');
  // The -$ option selects base type S and leaves the path as written. NETMAIL has no such option
  // and gets type N and a closing backslash.
  EXPECT_EQ(t->record().Basetyp, 'S');
  EXPECT_EQ(t->record().Path, "C:\\SQ\\TEST");
  EXPECT_EQ(t->links().count(), 1);
  EXPECT_TRUE(Connected(t, "2:240/6"));
  Area* n = FindAreaByTag("NETMAIL", ed);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->record().Typ, 'N');
  EXPECT_EQ(n->record().Basetyp, 'N');
  EXPECT_EQ(n->record().Path, "C:\\NET\\");
  Area* f = FindAreaByTag("FIDO.TEST", ed);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->record().Basetyp, 'S');
  EXPECT_EQ(f->links().count(), 0) << "no -p: the old links are released";
  EXPECT_EQ(ed->area_list()->count(), 5);
}

}  // namespace
