// The area window and the area editor on a memory screen with scripted
// keys: what reaches the areas, the area file and the duplicate database.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cfgprog/area_dialogs.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/setup_application.h"
#include "config/area.h"
#include "config/area_list.h"
#include "dupedb/zlmlib.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;
namespace fs = std::filesystem;

// Each test builds a setup application on an 80 by 25 memory screen, queues all keys first and
// then lets app.Run() work through them. Callbacks queued with Call run at their place between the
// keys, which is how a test looks at the screen or the files while a window is open. Areas are
// checked in memory after the run and files on disk, partly once the application is gone. The
// starting list holds BADMAIL, FIDO.TEST and OTHER.ECHO, shown in that order, so one kbDown
// reaches FIDO.TEST.
class AreaWindowTest : public ::testing::Test {
 protected:
  // The variable points at this test's own configuration directory and must be set before a test
  // body creates the application. The destructor removes it, so the next test does not inherit the
  // path.
  AreaWindowTest() { setenv("ZELMOR", setup_.cfg().c_str(), 1); }
  ~AreaWindowTest() override { unsetenv("ZELMOR"); }

  void OpenWindow() {
    screen_.Key(AltKey('a'));
    screen_.Key('A');
  }
  // Esc closes the window and Alt-X ends the program. Every script must finish with them or Run
  // would wait for more keys.
  void CloseAndQuit() {
    screen_.Key(kbEsc);
    screen_.Key(AltKey('x'));
  }
  std::string Dupes() const { return setup_.cfg() + "zlmdupe.zlm"; }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
};

// A database file holding one key in each of the given areas.
std::string DupeFileWith(const std::string& path, std::initializer_list<const char*> areas) {
  CRCINIT(path);
  for (const char* a : areas) (void)DLLCRCDUPECHECK(a, "key-tail", "key-head");
  CRCDONE();
  return cfgtest::ReadFile(path);
}

// Reads the file itself, not what the library may still hold.
int32_t KeysInFile(const std::string& path) {
  CRCINIT(path);
  CRCREADDATA();
  const int32_t keys = CRCMEMCALC(2);
  CRCDONE();
  return keys;
}

// Stores the key when it is new: only for the last look at a file.
bool KeyKnown(const std::string& path, const char* area) {
  CRCINIT(path);
  CRCREADDATA();
  const bool seen = DLLCRCDUPECHECK(area, "key-tail", "key-head");
  CRCDONE();
  return seen;
}

TEST_F(AreaWindowTest, ListLinesAndSortOrder) {
  SetupApplication app(&screen_, false);
  std::string shown;
  OpenWindow();
  screen_.Call([&] { shown = screen_.Text(); });
  CloseAndQuit();
  app.Run();
  EXPECT_NE(shown.find(" Area-Editor (       3 Eintr\x84ge)"), std::string::npos) << shown;
  // The name column is 43 wide: 9 characters of FIDO.TEST and 34 blanks. Only the first 60
  // characters are compared: 6 in front, 43 for the name, the group letter, 9 blanks and the first
  // 0 of the address.
  const std::string line = std::string(" E P  ") + "FIDO.TEST" + std::string(34, ' ') + "A" +
                           std::string(9, ' ') + "0/0" + std::string(6, ' ') + "0";
  EXPECT_NE(shown.find(line.substr(0, 60)), std::string::npos) << shown;
  // The screen text runs from top to bottom, so a smaller position means a higher row. As
  // OTHER.ECHO must be found, the two comparisons also prove that the other names are there.
  const size_t bad = shown.find("BADMAIL"), fido = shown.find("FIDO.TEST"),
               other = shown.find("OTHER.ECHO");
  ASSERT_NE(other, std::string::npos);
  EXPECT_LT(bad, fido);
  EXPECT_LT(fido, other);
  // Opening and sorting the list alone must not mark it for saving.
  EXPECT_FALSE(app.editor()->area_list()->IsModified());
}

// Another program adds keys after ZLMCFG started: deleting an area must
// neither lose them nor leave the deleted area's keys in the file.
TEST_F(AreaWindowTest, DeletingAnAreaDropsItsKeysFromTheFreshDatabase) {
  setup_.WriteIni("CRCDUPECHECK=1\n");
  (void)DupeFileWith(Dupes(), {"FIDO.TEST"});
  // The larger database is built under another name and kept as bytes, so it can replace the real
  // file in the middle of the run.
  const std::string later = DupeFileWith(Dupes() + ".later", {"FIDO.TEST", "OTHER.ECHO"});
  {
    SetupApplication app(&screen_, false);
    // The deletion touches the database only with duplicate checking on, so the test makes sure
    // that the ini line took effect.
    ASSERT_TRUE(app.editor()->TestOption(0x800));
    OpenWindow();
    screen_.Call([&] {
      // The order matters: the library first takes up the old file with one key, then the file
      // changes behind it. Code working from the loaded state would lose OTHER.ECHO.
      CRCINIT(Dupes());  // loaded earlier in the run, as the memory estimate does
      cfgtest::WriteFile(Dupes(), later);
    });
    screen_.Key(kbDown);  // FIDO.TEST
    screen_.Key(kbDel);
    screen_.Key(kbEnter);  // "Area FIDO.TEST wirklich loeschen ?" yes
    screen_.Key(kbTab);    // "angeklemmte Downlinks informieren?" no
    screen_.Key(kbEnter);
    // Two keys were in the replaced file and one belonged to the deleted area, so one is left
    // while the window is still open.
    screen_.Call([&] { EXPECT_EQ(KeysInFile(Dupes()), 1) << "written at once"; });
    CloseAndQuit();
    app.Run();
    EXPECT_EQ(app.editor()->area_list()->count(), 2);
    EXPECT_EQ(FindAreaByTag("FIDO.TEST", app.editor()), nullptr);
  }
  // Counted again after the application is gone, so a late write at shutdown with old data would
  // show up. KeyKnown follows last because it can add the key it looks for.
  EXPECT_EQ(KeysInFile(Dupes()), 1);
  EXPECT_TRUE(KeyKnown(Dupes(), "OTHER.ECHO")) << "the re-read file was kept";
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_EQ(ini.find("[FIDO.TEST]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[OTHER.ECHO]"), std::string::npos) << ini;
}

// Deleting an area and telling its downlinks: each gets the area-manager
// request that unlinks it and, when it takes error notices, a notice that
// the area is gone.
TEST_F(AreaWindowTest, DeletingAnAreaTellsItsDownlinks) {
  // The sysop name and SendErrMsg=1 are what the second message depends on: it is addressed to
  // that name and goes only to links taking error notices.
  cfgtest::WriteFile(setup_.cfg() + "zlmlink.ini",
                     "[2:240/5]\nsysop=Hans Meier\ngroup=A\nmgrpwd=GEHEIM\nSendErrMsg=1\n");
  std::filesystem::remove(setup_.cfg() + "zlmlink.zlm");
  {
    // The inner block ends the application before the mail base is opened, so the test reads what
    // was left on disk.
    SetupApplication app(&screen_, false);
    OpenWindow();
    screen_.Key(kbDown);   // FIDO.TEST, linked to 2:240/5
    screen_.Key(kbDel);
    screen_.Key(kbEnter);  // "Area FIDO.TEST wirklich loeschen ?" yes
    screen_.Key(kbEnter);  // "angeklemmte Downlinks informieren?" yes
    CloseAndQuit();
    app.Run();
  }
  std::unique_ptr<MsgBase> b = OpenMsgBase('J', setup_.cfg() + "netmail/netmail", 0);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> seen;
  MEMMSG m;
  for (b->SeekMsg(1); b->MsgFound(); b->NextMsg()) {
    ASSERT_EQ(b->ReadMsg(&m), 0);
    EXPECT_EQ(ADDRTOADDRSTR(m.header().DestAddr), "2:240/5");
    // Recipient and text are joined with a bar, so one string can be checked for both: the part
    // before the bar is the name.
    seen.push_back(m.header().ToName + "|" + std::string(m.text()));
  }
  (void)CloseMsgBase(b);
  // Exactly two messages for the one link: first the request to its area manager, then the notice
  // to its sysop.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].starts_with("Areamgr|")) << seen[0];
  EXPECT_NE(seen[0].find("-FIDO.TEST"), std::string::npos) << seen[0];
  EXPECT_TRUE(seen[1].starts_with("Hans Meier|")) << seen[1];
  EXPECT_NE(seen[1].find("FIDO.TEST"), std::string::npos) << seen[1];
}

TEST_F(AreaWindowTest, CancelledDeleteAndCancelledEditWriteNothing) {
  const std::string before = setup_.Read("zlmarea.ini");
  SetupApplication app(&screen_, false);
  OpenWindow();
  screen_.Key(kbDown);
  screen_.Key(kbDel);
  // After the cancelled question the focus is still on FIDO.TEST, so the next Enter edits that
  // area.
  screen_.Key(kbEsc);    // cancel the question
  screen_.Key(kbEnter);  // edit FIDO.TEST
  screen_.Key(kbTab);
  // The text goes into the description field of the copy; an empty Desc at the end proves that a
  // cancel drops the copy.
  screen_.Type("geaendert");
  screen_.Key(kbEsc);  // cancel the editor
  CloseAndQuit();
  app.Run();
  Area* a = FindAreaByTag("FIDO.TEST", app.editor());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->record().Desc, "");
  EXPECT_EQ(a->links().count(), 1);
  // The whole file is compared, so even a rewrite with other formatting would be noticed.
  EXPECT_EQ(setup_.Read("zlmarea.ini"), before);
}

TEST_F(AreaWindowTest, HudsonNumberIsRefusedAndTheEditorOpensAgain) {
  const std::string before = setup_.Read("zlmarea.ini");
  SetupApplication app(&screen_, false);
  std::string refused, reopened;
  OpenWindow();
  screen_.Key(kbIns);
  screen_.Type("NEU.HUDSON");
  // Three tabs lead from the name over description and path to the number; one more reaches the
  // base type.
  for (int i = 0; i < 3; ++i) screen_.Key(kbTab);
  // The first number above the Hudson range of 1 to 200, so the upper limit itself is tested.
  screen_.Type("201");
  screen_.Key(kbTab);
  screen_.Type("H");
  screen_.Key(kbEnter);
  screen_.Call([&] { refused = screen_.Text(); });
  screen_.Key(kbEnter);  // the error box
  screen_.Call([&] { reopened = screen_.Text(); });
  screen_.Key(kbEsc);  // cancel the editor
  CloseAndQuit();
  app.Run();
  EXPECT_NE(refused.find("Hudson-MsgBase muss Areanummer"), std::string::npos) << refused;
  EXPECT_NE(reopened.find("NEU.HUDSON"), std::string::npos) << "opens again on the copy";
  // The new area was cancelled after the refusal, so the three areas of the start remain.
  EXPECT_EQ(app.editor()->area_list()->count(), 3);
  EXPECT_EQ(setup_.Read("zlmarea.ini"), before);
}

TEST_F(AreaWindowTest, InsertedAreaIsCorrectedAndWrittenOnlyAfterOk) {
  SetupApplication app(&screen_, false);
  std::string warned;
  OpenWindow();
  screen_.Key(kbIns);
  screen_.Type("neu.echo");  // upper-cased by the field
  for (int i = 0; i < 4; ++i) screen_.Key(kbTab);
  // Type P has no base files, so OK brings no question about creating them and the script needs no
  // extra key.
  screen_.Type("P");
  screen_.Key(kbTab);
  screen_.Type("E");
  // Two tabs, as the group field lies between area type and write level and stays as it is.
  screen_.Key(kbTab);
  screen_.Key(kbTab);  // write level
  screen_.Type("5");
  screen_.Key(kbTab);  // read level
  // Higher than the write level 5, so Validate lowers it to 5 and shows a warning, but does not
  // refuse the area.
  screen_.Type("10");
  screen_.Key(kbEnter);
  screen_.Call([&] { warned = screen_.Text(); });
  screen_.Key(kbEnter);  // accepted with the warning
  // Looks at the file while the window is still open; the area is only in memory until the window
  // is closed.
  screen_.Call([&] {
    EXPECT_EQ(setup_.Read("zlmarea.ini").find("[NEU.ECHO]"), std::string::npos)
        << "nothing written while the window is open";
  });
  CloseAndQuit();
  app.Run();
  EXPECT_NE(warned.find("Lese-Level ist h\x94her als"), std::string::npos) << warned;
  Area* a = FindAreaByTag("NEU.ECHO", app.editor());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->record().Writelevel, 5);
  EXPECT_EQ(a->record().ReadLevel, 5);
  // The unchanged check boxes must give back exactly the flags a new area starts with.
  EXPECT_EQ(a->record().Flags, kNewAreaFlags);
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_NE(ini.find("[NEU.ECHO]"), std::string::npos) << ini;
}

TEST_F(AreaWindowTest, RenamingOntoAnExistingTagIsRefused) {
  SetupApplication app(&screen_, false);
  std::string refused;
  OpenWindow();
  screen_.Key(kbDown);   // FIDO.TEST
  screen_.Key(kbEnter);  // edit
  // More than the 9 characters of FIDO.TEST, so the field is empty before the new name is typed.
  for (int i = 0; i < 20; ++i) screen_.Key(kbBack);
  screen_.Type("OTHER.ECHO");
  screen_.Key(kbEnter);
  screen_.Call([&] { refused = screen_.Text(); });
  // This closes the error box. The editor then opens again on the refused copy, and the Esc after
  // it gives up the edit.
  screen_.Key(kbEnter);
  screen_.Key(kbEsc);
  CloseAndQuit();
  app.Run();
  EXPECT_NE(refused.find("Area OTHER.ECHO ist bereits"), std::string::npos) << refused;
  EXPECT_NE(FindAreaByTag("FIDO.TEST", app.editor()), nullptr);
}

TEST_F(AreaWindowTest, TypingSearchesTheNameOrder) {
  SetupApplication app(&screen_, false);
  std::string shown;
  OpenWindow();
  // Two letters are enough to move the focus from the first row to OTHER.ECHO, without any arrow
  // key.
  screen_.Type("ot");
  screen_.Key(kbEnter);  // edits the focused area
  screen_.Call([&] { shown = screen_.Text(); });
  screen_.Key(kbEsc);
  CloseAndQuit();
  app.Run();
  EXPECT_NE(shown.find("Area-Editor"), std::string::npos);
  EXPECT_NE(shown.find("OTHER.ECHO"), std::string::npos);
}

TEST_F(AreaWindowTest, GlobalSettingsReachOnlyTheChosenGroups) {
  SetupApplication app(&screen_, false);
  Area* other = FindAreaByTag("OTHER.ECHO", app.editor());
  ASSERT_NE(other, nullptr);
  const uint32_t flags_before = FindAreaByTag("FIDO.TEST", app.editor())->record().Flags;
  screen_.Key(AltKey('a'));
  screen_.Key('G');
  // Group A covers BADMAIL and FIDO.TEST but not OTHER.ECHO, which is in group B and must keep its
  // 0.
  screen_.Type("A");
  screen_.Key(kbTab);
  screen_.Type("50");
  screen_.Key(kbEnter);
  screen_.Key(AltKey('x'));
  app.Run();
  EXPECT_EQ(FindAreaByTag("FIDO.TEST", app.editor())->record().Maxmsgs, 50);
  EXPECT_EQ(FindAreaByTag("BADMAIL", app.editor())->record().Maxmsgs, 50);
  EXPECT_EQ(other->record().Maxmsgs, 0);
  EXPECT_EQ(FindAreaByTag("FIDO.TEST", app.editor())->record().Flags, flags_before)
      << "flag marker left blank";
}

TEST_F(AreaWindowTest, GlobalEditorSetsAndClearsFlagsOfMarkedRowsOnly) {
  SetupApplication app(&screen_, false);
  Area* bad = FindAreaByTag("BADMAIL", app.editor());
  Area* fido = FindAreaByTag("FIDO.TEST", app.editor());
  Area* other = FindAreaByTag("OTHER.ECHO", app.editor());
  ASSERT_TRUE(bad && fido && other);
  // FIDO.TEST starts with bits 0x01 and 0x40. The edit clears 0x01, sets 0x10 and leaves 0x40
  // alone, so of these three bits 0x50 remains; BADMAIL goes from 0x40 to 0x50.
  fido->mutable_record().Flags |= 0x41;  // loesche SeenBy, to be cleared
  bad->mutable_record().Flags |= 0x40;
  OpenWindow();
  // Space marks the row and moves on to the next one, so two presses mark the first two areas.
  screen_.Key(kbSpace);  // BADMAIL
  screen_.Key(kbSpace);  // FIDO.TEST
  screen_.Key(AltKey('e'));
  screen_.Type("77");  // max. Msg Anzahl
  for (int i = 0; i < 9; ++i) screen_.Key(kbTab);
  // Each flag item starts blank, meaning no change. One press makes it "-" for clear and a second
  // makes it "X" for set.
  screen_.Key(kbSpace);  // loesche SeenBy: "-"
  // Four steps down from the first item lead to the fifth, which is bit 0x10.
  for (int i = 0; i < 4; ++i) screen_.Key(kbDown);
  screen_.Key(kbSpace);
  screen_.Key(kbSpace);  // passiv: "X"
  screen_.Key(kbEnter);
  CloseAndQuit();
  app.Run();
  for (Area* a : {bad, fido}) {
    EXPECT_EQ(a->record().Maxmsgs, 77) << a->GetAreaName();
    EXPECT_TRUE(a->record().Flags & 0x10) << a->GetAreaName();
    EXPECT_FALSE(a->record().Flags & 0x1) << a->GetAreaName();
    EXPECT_TRUE(a->record().Flags & 0x40) << "blank items keep their bits";
  }
  EXPECT_EQ(other->record().Maxmsgs, 0);
  EXPECT_FALSE(other->record().Flags & 0x10);
  EXPECT_NE(setup_.Read("zlmarea.ini").find("Maxmsgs=77"), std::string::npos);
}

TEST_F(AreaWindowTest, MarkedDeletionAsksOnceForAll) {
  SetupApplication app(&screen_, false);
  std::string first_box;
  OpenWindow();
  screen_.Key(AltKey('t'));
  // Marks by area type instead of by row, so BADMAIL, which is not of type E, stays out of the
  // deletion.
  screen_.Key('t');   // Typ
  screen_.Type("e");  // upper-cased: FIDO.TEST and OTHER.ECHO
  screen_.Key(kbEnter);
  screen_.Key(kbDel);
  screen_.Call([&] { first_box = screen_.Text(); });
  screen_.Key(kbEnter);  // "2 Areas wirklich loeschen ?" yes
  screen_.Key(kbEnter);  // "markierte Area wirklich loeschen ?" (OTHER.ECHO) yes
  CloseAndQuit();        // no further question: FIDO.TEST's links are not asked about
  app.Run();
  EXPECT_NE(first_box.find("2 Areas wirklich l\x94schen"), std::string::npos) << first_box;
  // Three areas less the two marked ones leave BADMAIL alone in the list.
  EXPECT_EQ(app.editor()->area_list()->count(), 1);
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_EQ(ini.find("[FIDO.TEST]"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("[OTHER.ECHO]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[BADMAIL]"), std::string::npos) << ini;
}

TEST_F(AreaWindowTest, RenumberSwapsWithTheHolderOfTheNextNumber) {
  // Written before the application starts, so group A has its start number 10 when the areas are
  // renumbered.
  cfgtest::WriteFile(setup_.cfg() + "zlmgroup.ini", "[Group1]\nTag=A\nStartArea=10\n");
  SetupApplication app(&screen_, false);
  Area* bad = FindAreaByTag("BADMAIL", app.editor());
  Area* fido = FindAreaByTag("FIDO.TEST", app.editor());
  Area* other = FindAreaByTag("OTHER.ECHO", app.editor());
  ASSERT_TRUE(bad && fido && other);
  // Numbering group A from 10 first comes to BADMAIL, whose target 10 is held by OTHER.ECHO. The
  // two swap, so BADMAIL gets 10 and OTHER.ECHO gets 5. FIDO.TEST is next and already has 11.
  bad->SetNr(5);
  fido->SetNr(11);
  other->SetNr(10);  // group B
  OpenWindow();
  screen_.Key(kbF10);
  screen_.Key('r');
  CloseAndQuit();
  app.Run();
  EXPECT_EQ(bad->record().Nr, 10);
  EXPECT_EQ(fido->record().Nr, 11);
  EXPECT_EQ(other->record().Nr, 5) << "took the old number of the area it gave way to";
}

}  // namespace
