// The area window's and link editor's actions on a memory screen: links
// connected from the area list, the links inside the area editor, the base
// conversion when the base type changes, one-letter fields, a link's area
// list, and the mouse on lists and pickers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cfgprog/area_dialogs.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/link_editor.h"
#include "cfgprog/setup_application.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "platform/fault_plan.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;

using cfgtest::Addr;

// The row of the screen that holds text, or "".
std::string RowWith(const MemoryBackend& screen, const std::string& text) {
  for (int y = 0; y < 25; ++y) {
    if (screen.Row(y).find(text) != std::string::npos) return screen.Row(y);
  }
  return {};
}

Point Where(const MemoryBackend& screen, const std::string& text) {
  for (int y = 0; y < 25; ++y) {
    const size_t x = screen.Row(y).find(text);
    if (x != std::string::npos) return {static_cast<int>(x), y};
  }
  return {-1, -1};
}

class AreaLinkUi : public ::testing::Test {
 protected:
  AreaLinkUi() {
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    g_link_sort_key = kLinkSortAddress;
    cfgtest::WriteFile(setup_.cfg() + "zlmgroup.ini",
                       "[Group1]\nTag=A\nDesc=Fido\n\n[Group2]\nTag=B\nDesc=Andere\n");
  }
  ~AreaLinkUi() override { unsetenv("ZELMOR"); }

  void OpenAreaWindow() {
    screen_.Key(AltKey('a'));
    screen_.Key('a');
  }
  void Quit() {
    screen_.Key(AltKey('x'));
    app_->Run();
  }
  Area* AreaOf(const char* tag) { return FindAreaByTag(tag, app_->editor()); }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
  std::unique_ptr<SetupApplication> app_;
};

TEST_F(AreaLinkUi, LinkAnklemmenConnectsTheChosenLinks) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string title, info;
  OpenAreaWindow();
  screen_.Key(kbDown);   // FIDO.TEST
  screen_.Key(kbF10);    // the area's action menu
  screen_.Key('a');      // Link anklemmen
  screen_.Call([&] { title = RowWith(screen_, "Connect Links"); });
  screen_.Key(kbDown);   // 2:240/6
  screen_.Key(kbSpace);  // marked
  screen_.Key(AltKey('k'));
  screen_.Call([&] { info = RowWith(screen_, "angeklemmt"); });
  screen_.Key(kbEnter);
  // Nothing chosen: the self-closing note instead of the count.
  screen_.Key(kbF10);
  screen_.Key('a');
  screen_.Key(kbEsc);
  std::string note;
  screen_.Call([&] { note = RowWith(screen_, "kein LINK hinzugef\x81gt"); });
  screen_.Key(kbEsc);  // the area window: saves
  Quit();
  EXPECT_FALSE(title.empty());
  EXPECT_NE(info.find("1 Links angeklemmt"), std::string::npos) << info;
  EXPECT_FALSE(note.empty());
  Area* fido = AreaOf("FIDO.TEST");
  EXPECT_EQ(fido->links().count(), 2);
  EXPECT_NE(fido->links().FindByAddress(Addr("2:240/6")), nullptr);
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_NE(ini.find("Link=2:240/6"), std::string::npos) << ini;
}

TEST_F(AreaLinkUi, OneLetterFieldsShowTheirLetterAndTheLinksAreEditedInThePlace) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string base_row, type_row, group_row, link_row, before_ok;
  OpenAreaWindow();
  screen_.Key(kbDown);   // FIDO.TEST
  screen_.Key(kbEnter);  // the editor
  screen_.Call([&] {
    base_row = RowWith(screen_, "Message-Basetyp");
    type_row = RowWith(screen_, "Area-Typ");
    group_row = RowWith(screen_, "Gruppe");
    link_row = RowWith(screen_, "Hans Meier");
  });
  // Alt+L jumps to the links; Del takes 2:240/5 out of this area only.
  screen_.Key(AltKey('l'));
  screen_.Key(kbDel);
  screen_.Key(AltKey('j'));
  screen_.Key(kbIns);  // from the main list
  screen_.Key(kbDown);
  screen_.Key(kbSpace);  // 2:240/6
  screen_.Key(AltKey('k'));
  screen_.Call([&] { before_ok = RowWith(screen_, "Eva Bauer"); });
  screen_.Key(AltKey('k'));  // OK in the area editor
  screen_.Key(kbEsc);        // the window: saves
  Quit();
  EXPECT_EQ(base_row.substr(20, 3), " P ") << base_row;
  EXPECT_EQ(type_row.substr(20, 3), " E ") << type_row;
  EXPECT_EQ(group_row.substr(20, 3), " A ") << group_row;
  EXPECT_NE(link_row.find("Hans Meier"), std::string::npos);
  EXPECT_GE(link_row.find("Hans Meier"), 61u) << "in the list right of the fields";
  EXPECT_FALSE(before_ok.empty());
  Area* fido = AreaOf("FIDO.TEST");
  ASSERT_EQ(fido->links().count(), 1);
  EXPECT_EQ(fido->links().At(0)->address(), Addr("2:240/6"));
  EXPECT_NE(app_->editor()->FindLink(Addr("2:240/5")), nullptr) << "still a link";
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_NE(ini.find("Link=2:240/6"), std::string::npos) << ini;
}

class ConversionUi : public AreaLinkUi {
 protected:
  ConversionUi() {
    path_ = setup_.cfg() + "bases/conv";
    std::unique_ptr<MsgBase> b = OpenOrCreateMsgBase('J', path_, 0);
    for (int i = 1; i <= 3; ++i) {
      MEMMSG m;
      m.Clear(kKindEchomail);
      m.SetFromName("Hans");
      m.SetToName("All");
      m.SetSubject("Test " + std::to_string(i));
      m.SetText("Text " + std::to_string(i) + "\r");
      EXPECT_EQ(b->WriteMsg(&m), 0);
    }
    (void)CloseMsgBase(b);
    cfgtest::WriteFile(setup_.cfg() + "zlmarea.ini",
                       "[CONV.ECHO]\nBasetyp=J\nPath=" + path_ +
                           "\nTyp=E\nGroup=A\nMainaka=2:240/5810\nLinkcount=0\n");
  }
  // Edits the one area: its base type becomes S; the new base is not made
  // beforehand, the conversion is asked for and confirmed.
  void ChangeToSquish() {
    OpenAreaWindow();
    screen_.Key(kbEnter);
    for (int i = 0; i < 4; ++i) screen_.Key(kbTab);
    screen_.Type("S");
    screen_.Key(AltKey('k'));
    screen_.Call([&] { asked_create_ = RowWith(screen_, "Area-Dateien nicht gefunden"); });
    screen_.Key(AltKey('n'));  // "Area-Dateien nicht gefunden, jetzt erstellen ?"
    screen_.Call([&] { asked_convert_ = RowWith(screen_, "Base-Format ge\x84ndert"); });
    screen_.Key(AltKey('j'));  // convert
  }
  uint32_t Count(char kind) const {
    std::unique_ptr<MsgBase> b = OpenMsgBase(kind, path_, 0);
    if (b == nullptr) return 0;
    uint32_t n = 0;
    for (b->SeekMsg(1); b->MsgFound(); b->NextMsg()) ++n;
    (void)CloseMsgBase(b);
    return n;
  }
  std::string path_;
  std::string asked_create_, asked_convert_;
};

TEST_F(ConversionUi, ChangedBaseTypeMovesTheMessages) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  ChangeToSquish();
  screen_.Key(kbEsc);  // the window: saves
  Quit();
  EXPECT_FALSE(asked_create_.empty());
  EXPECT_FALSE(asked_convert_.empty());
  EXPECT_EQ(AreaOf("CONV.ECHO")->record().Basetyp, 'S');
  EXPECT_EQ(Count('S'), 3u);
  EXPECT_EQ(OpenMsgBase('J', path_, 0), nullptr) << "the old base is gone";
  const std::string ini = setup_.Read("zlmarea.ini");
  EXPECT_NE(ini.find("Basetyp=S"), std::string::npos) << ini;
}

TEST_F(ConversionUi, FailedConversionKeepsOldBaseAndRecord) {
  const std::string before = setup_.Read("zlmarea.ini");
  std::string shown;
  {
    zelmor::platform::FaultPlan plan;
    plan.path_contains = "conv.sq";
    plan.disk_full = true;
    zelmor::platform::ScopedFaultPlan armed(plan);
    app_ = std::make_unique<SetupApplication>(&screen_, false);
    ChangeToSquish();
    screen_.Call([&] { shown = screen_.Text(); });
    screen_.Key(kbEnter);  // the error box; the editor opens again
    screen_.Key(kbEsc);    // cancel it
    screen_.Key(kbEsc);    // the window
    Quit();
  }
  EXPECT_FALSE(asked_convert_.empty());
  EXPECT_NE(shown.find("Konvertierung fehlgeschlagen"), std::string::npos) << shown;
  EXPECT_EQ(AreaOf("CONV.ECHO")->record().Basetyp, 'J');
  EXPECT_EQ(Count('J'), 3u);
  EXPECT_EQ(Count('S'), 0u);
  app_.reset();
  EXPECT_EQ(setup_.Read("zlmarea.ini"), before);
  EXPECT_NE(setup_.Log().find("Konvertierung von CONV.ECHO fehlgeschlagen"), std::string::npos)
      << setup_.Log();
}

// A copy shares the path of its source until it is saved: changing its
// base type must neither move nor erase the source's messages.
TEST_F(ConversionUi, ACopyWithAnotherBaseTypeLeavesTheSourceBaseAlone) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string asked;
  OpenAreaWindow();
  screen_.Key(AltKey('c'));  // copy of CONV.ECHO: the editor on the copy
  screen_.Type("COPY.ECHO");
  for (int i = 0; i < 4; ++i) screen_.Key(kbTab);
  screen_.Type("S");
  screen_.Key(AltKey('k'));
  screen_.Key(AltKey('j'));  // create the Squish base of the copy
  screen_.Call([&] { asked = RowWith(screen_, "Base-Format ge\x84ndert"); });
  screen_.Key(kbEsc);  // the window: saves
  Quit();
  EXPECT_TRUE(asked.empty()) << asked;
  EXPECT_EQ(Count('J'), 3u);
  ASSERT_NE(AreaOf("COPY.ECHO"), nullptr);
  EXPECT_EQ(AreaOf("COPY.ECHO")->record().Basetyp, 'S');
  EXPECT_EQ(AreaOf("CONV.ECHO")->record().Basetyp, 'J');
}

TEST_F(AreaLinkUi, F9PicksTheGroupsOfTheFocusedLink) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  screen_.Key(AltKey('l'));
  screen_.Key('l');       // link list, 2:240/5 (group A) first
  screen_.Key(kbF9);      // groups, A marked as its preset
  screen_.Key(kbDown);    // B
  screen_.Key(kbSpace);   // marked as well
  screen_.Key(AltKey('k'));
  screen_.Key(AltKey('k'));  // closes the link list
  Quit();
  EXPECT_EQ(app_->editor()->FindLink(Addr("2:240/5"))->record().group, "AB");
  EXPECT_EQ(app_->editor()->FindLink(Addr("2:240/6"))->record().group, "B");
  app_.reset();
  EXPECT_NE(setup_.Read("zlmlink.ini").find("group=AB"), std::string::npos)
      << setup_.Read("zlmlink.ini");
}

TEST_F(AreaLinkUi, AreaListOfALinkConnectsAndDisconnects) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string sub_title;
  screen_.Key(AltKey('l'));
  screen_.Key('l');          // link list, 2:240/5 first
  screen_.Key(kbEnter);      // its editor
  screen_.Key(AltKey('l'));  // Area-List
  screen_.Call([&] { sub_title = RowWith(screen_, "Area-Editor ("); });
  screen_.Key(kbDel);        // FIDO.TEST leaves the link's list
  screen_.Key(AltKey('j'));
  screen_.Key(kbIns);        // the selection of all areas
  screen_.Key(kbDown);       // FIDO.TEST
  screen_.Key(kbDown);       // OTHER.ECHO
  screen_.Key(kbSpace);
  screen_.Key(AltKey('k'));
  screen_.Key(AltKey('k'));  // closes the link's area list
  screen_.Key(kbEsc);        // the link editor
  screen_.Key(kbEsc);        // the link list
  Quit();
  EXPECT_NE(sub_title.find("1 Eintr"), std::string::npos) << sub_title;
  Link* five = app_->editor()->FindLink(Addr("2:240/5"));
  EXPECT_EQ(AreaOf("FIDO.TEST")->links().FindByAddress(five->address()), nullptr);
  EXPECT_EQ(AreaOf("OTHER.ECHO")->links().FindByAddress(five->address()), five);
  EXPECT_NE(AreaOf("FIDO.TEST"), nullptr) << "only the reference left the list";
}

TEST_F(AreaLinkUi, MouseMarksRowsAndOpensPickers) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string marked_row, picker;
  OpenAreaWindow();
  // A right press on OTHER.ECHO moves the focus there and marks it.
  screen_.CallNext([&] {
    const Point p = Where(screen_, "OTHER.ECHO");
    screen_.Click(p.x, p.y, mbRightButton);
  });
  screen_.Call([&] { marked_row = RowWith(screen_, "OTHER.ECHO"); });
  // A double click on FIDO.TEST edits it; a right press on the group
  // field opens the group picker.
  screen_.CallNext([&] {
    const Point p = Where(screen_, "FIDO.TEST");
    screen_.DoubleClick(p.x, p.y);
  });
  screen_.CallNext([&] {
    const Point g = Where(screen_, "Gruppe");
    screen_.Click(21, g.y, mbRightButton);
  });
  screen_.Call([&] { picker = RowWith(screen_, "Message-Gruppen Auswahl"); });
  screen_.Key(kbSpace);      // A (the preset) unmarked, the focus moves to B
  screen_.Key(kbSpace);      // B marked
  screen_.Key(AltKey('k'));  // "B" into the field
  screen_.Key(AltKey('k'));  // OK in the area editor
  screen_.Key(kbEsc);        // the window: saves
  Quit();
  ASSERT_NE(marked_row.find("\xFB"), std::string::npos) << marked_row;
  EXPECT_LT(marked_row.find("\xFB"), marked_row.find("OTHER.ECHO"));
  EXPECT_FALSE(picker.empty());
  EXPECT_EQ(AreaOf("FIDO.TEST")->record().Group, 'B');
  EXPECT_NE(setup_.Read("zlmarea.ini").find("Group=B"), std::string::npos);
}

TEST_F(AreaLinkUi, FixedTextsOfTheStatusLineAndTheGlobalAreaDialog) {
  app_ = std::make_unique<SetupApplication>(&screen_, false);
  std::string status, marker;
  OpenAreaWindow();
  screen_.Call([&] { status = screen_.Row(24); });
  screen_.Key(kbEsc);
  screen_.Key(AltKey('a'));
  screen_.Key('g');  // Globale Area Einstellungen
  screen_.Call([&] { marker = RowWith(screen_, "eintragen wenn Flags"); });
  screen_.Key(kbEsc);
  Quit();
  EXPECT_NE(status.find("F10 Areamen\x81"), std::string::npos) << status;
  EXPECT_NE(marker.find("<- X eintragen wenn Flags \x81" "bernommen werden sollen"),
            std::string::npos)
      << marker;
}

}  // namespace
