// The link list, the link editor and the link template on a memory screen
// with scripted keys.

#include "cfgprog/link_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "cfgprog/cfg_test_support.h"
#include "cfgprog/setup_application.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/data_file_header.h"
#include "config/link.h"
#include "config/link_list.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;

using cfgtest::Addr;

// Every dialog test starts from its own configuration directory and an 80x25 memory screen. Keys
// are queued before the dialog is called, because the call returns only when the dialog ends, so a
// script has to hold every key up to the closing one. A Call entry runs at its place in the queue
// and can read the screen while a box is open.
class LinkDialogs : public ::testing::Test {
 protected:
  // The member setup_ is complete before this body runs, so its path can go into the environment
  // before a test builds its SetupApplication. The sort key is a global that outlives a test;
  // resetting it keeps 2:240/5 the first row, which several scripts rely on.
  LinkDialogs() {
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    g_link_sort_key = kLinkSortAddress;
  }
  ~LinkDialogs() override { unsetenv("ZELMOR"); }

  bool Exists(const std::string& name) const {
    // The name is appended without a separator, so cfg() has to end in one.
    return std::filesystem::exists(setup_.cfg() + name);
  }
  Area* AreaOf(ConfigEditor* ed, const char* tag) { return ed->area_list()->FindByTag(tag); }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
};

// Needs no screen or application, since these helpers work on plain values.
TEST(LinkTexts, TitleRowsCapabilityAndPasswords) {
  // With kOwns the list takes over the links made by new below, so the test deletes none of them.
  LinkList three(10, 10, ListOwnership::kOwns);
  for (const char* a : {"2:1/1", "2:1/2", "2:1/3"}) {
    auto* l = new Link();
    l->SetAddress(Addr(a));
    ASSERT_TRUE(three.Insert(l));
  }
  EXPECT_EQ(LinkListTitle(&three), "Link Setup (       3 Eintr\x84ge)");
  EXPECT_EQ(LinkListTitle(nullptr), "Link Setup (0 Eintr\x84ge)");

  Link* l = three.At(0);
  // Longer than the name column on purpose: the rows below must cut it after "sehr".
  l->mutable_record().sysop = "Hans Meier mit einem sehr langen Namen";
  l->mutable_record().group = "AB";
  l->mutable_record().level = 42;
  // The first character is the mark and the closing X the active flag, which is set here although
  // the test never set it.
  EXPECT_EQ(LinkEntryText(*l, true, 0, 200),
            "\xFBHans Meier mit einem sehr  2:1/1               AB                42  X");
  l->SetFlag(LinkFlag::kActive, false);
  // Unmarked, the row starts with a blank. Variant 1 has no active column and lets the address
  // follow the 25 characters of the name without a gap.
  EXPECT_EQ(LinkEntryText(*l, false, 1, 200),
            " Hans Meier mit einem sehr2:1/1               AB                42");
  // The mark column counts towards max_len: one blank and four letters make 5.
  EXPECT_EQ(LinkEntryText(*l, false, 0, 5), " Hans");

  struct Cap {
    const char* text;
    uint16_t value;
    const char* shown;
  };
  // Blanks around the text are ignored. "3" gives 0 although 3 is the stored value behind "2+",
  // because the text and not the number is matched.
  for (const Cap& c : {Cap{"2+", 3, "2+"}, Cap{" 2 ", 2, "2"}, Cap{"*", 0, "*"}, Cap{"3", 0, "*"},
                       Cap{"", 0, "*"}}) {
    EXPECT_EQ(CapabilityOf(c.text), c.value) << c.text;
    EXPECT_EQ(CapabilityText(CapabilityOf(c.text)), c.shown) << c.text;
  }
  EXPECT_TRUE(PasswordCharsOk(""));
  EXPECT_TRUE(PasswordCharsOk("SECRET!1"));
  // The blank lies just below 0x21 and 0x81 lies above 0x7E; the others contain characters the
  // link files cannot hold.
  for (const char* bad : {"A B", "A=B", "A;B", "[A]", "A,B", "A\"B", "A\x81"}) {
    EXPECT_FALSE(PasswordCharsOk(bad)) << bad;
  }
}

// A new link: sysop, Tab twice to the address; OK; the sender box.
void TypeNewLink(MemoryBackend& s, const char* sysop, const char* address) {
  // Only queues keys. The last Enter presses OK, and a box that follows needs a further key from
  // the caller.
  s.Type(sysop);
  s.Key(kbTab);
  s.Key(kbTab);
  s.Type(address);
  s.Key(kbEnter);
}

// A link without a sender address gets the first own AKA in its zone: for 1:2/3 that is 1:100/1,
// not 1:100/2, which was added later.
TEST_F(LinkDialogs, NewLinkGetsAnOwnAkaOfItsZone) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  ASSERT_TRUE(ed->AddAka(Addr("1:100/1")));
  ASSERT_TRUE(ed->AddAka(Addr("1:100/2")));
  Link link;
  std::string box;
  TypeNewLink(screen_, "Neu Link", "1:2/3");
  // Sits between the Enter that opens the sender box and the Enter that closes it, so the copied
  // text shows the box.
  screen_.Call([&] { box = screen_.Text(); });
  screen_.Key(kbEnter);
  EXPECT_EQ(LinkEditorDialog(&link, ed), cmOK);
  EXPECT_NE(box.find("Absender-Aka nicht korrekt!"), std::string::npos) << box;
  EXPECT_EQ(link.record().sysop, "Neu Link");
  EXPECT_EQ(ADDRTOADDRSTR(link.address()), ADDRTOADDRSTR(Addr("1:2/3")));
  EXPECT_EQ(ADDRTOADDRSTR(link.record().useaka), ADDRTOADDRSTR(Addr("1:100/1")));

  Link other_zone;
  TypeNewLink(screen_, "Drei", "3:1/1");
  screen_.Key(kbEnter);
  EXPECT_EQ(LinkEditorDialog(&other_zone, ed), cmOK);
  EXPECT_EQ(ADDRTOADDRSTR(other_zone.record().useaka), ADDRTOADDRSTR(Addr("2:240/5810")))
      << "no AKA of the zone: the main AKA";
}

TEST_F(LinkDialogs, EditorRefusesDuplicatesAndKeepsCancelledEdits) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  Link* known = ed->FindLink(Addr("2:240/6"));
  ASSERT_NE(known, nullptr);
  // A full copy of the record, so that a change to any compared field by the cancelled edit would
  // show.
  const LinkRecord before = known->record();

  screen_.Type("Anders");
  screen_.Key(kbEsc);
  EXPECT_EQ(LinkEditorDialog(known, ed), cmCancel);
  EXPECT_EQ(known->record(), before);

  Link fresh;
  std::string box;
  // 2:240/6 already belongs to another link. After the box is closed the dialog ends with
  // cmCancel, and the script holds no key for a second try.
  TypeNewLink(screen_, "Doppelt", "2:240/6");
  screen_.Call([&] { box = screen_.Text(); });
  screen_.Key(kbEnter);
  EXPECT_EQ(LinkEditorDialog(&fresh, ed), cmCancel);
  EXPECT_NE(box.find("gleicher Nodenummer"), std::string::npos) << box;
  EXPECT_EQ(fresh.address().zone, 0);
}

TEST_F(LinkDialogs, CapabilityAndBadPasswordInTheEditor) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  Link* link = ed->FindLink(Addr("2:240/5"));
  ASSERT_NE(link, nullptr);
  // The script has no key for the sender box, so the link must already use an own AKA.
  link->mutable_record().useaka = Addr("2:240/5810");
  // Sysop, Notiz, NodeNummer, AbsenderAka, PacketPasswort.
  for (int i = 0; i < 4; ++i) screen_.Key(kbTab);
  // The semicolon is one of the characters PasswordCharsOk refuses, so the next Enter opens a box
  // instead of ending the dialog.
  screen_.Type("a;b");
  screen_.Key(kbEnter);  // refused
  screen_.Key(kbEnter);  // the box
  screen_.Key(kbTab);
  screen_.Key(kbTab);
  screen_.Key(kbTab);  // back at the password field (dialog rebuilt at the sysop)
  screen_.Key(kbTab);
  // Empties the field first, so that nothing left in it is joined with the new password.
  screen_.Key(kbCtrlY);
  screen_.Type("geheim");
  for (int i = 0; i < 5; ++i) screen_.Key(kbTab);  // AreaMgrPwd .. Pkt Capability
  screen_.Key(kbCtrlY);
  screen_.Type("2+");
  screen_.Key(kbEnter);
  EXPECT_EQ(LinkEditorDialog(link, ed), cmOK);
  // Typed in small letters, stored in capitals.
  EXPECT_EQ(link->record().pktpwd, "GEHEIM");
  EXPECT_EQ(link->record().Capability, 3);
  EXPECT_TRUE(link->modified());
}

TEST_F(LinkDialogs, DeletingFromTheMainListDisconnectsEverywhere) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  Link* link = ed->FindLink(Addr("2:240/5"));
  ASSERT_NE(link, nullptr);
  Area* area = AreaOf(ed, "FIDO.TEST");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->links().count(), 1);

  // A sub-list: the link leaves only that list.
  LinkList sub(10, 10, ListOwnership::kRefers);
  // The list only refers to the link, which stays in the editor's main list; that makes it a
  // sub-list for the delete below.
  ASSERT_TRUE(sub.Insert(link));
  screen_.Key(kbDel);
  screen_.Key(kbEnter);  // Ja
  screen_.Key(AltKey('k'));
  ASSERT_TRUE(LinkListDialog(1, 1, "", &sub, ListEditor::kDelete, ed).has_value());
  EXPECT_EQ(sub.count(), 0);
  // The same pointer is still found in the main list, and the area keeps its connection.
  EXPECT_EQ(ed->FindLink(Addr("2:240/5")), link);
  EXPECT_EQ(area->links().count(), 1);

  // Cleared so that the check at the end can only pass if the deletion itself sets the flag.
  ed->link_list()->set_modified(false);
  screen_.Key(kbDel);  // 2:240/5 is first by address
  screen_.Key(kbEnter);
  // Esc closes the list but does not bring the deleted link back.
  screen_.Key(kbEsc);
  ed->EditLinks();
  EXPECT_EQ(ed->FindLink(Addr("2:240/5")), nullptr);
  EXPECT_EQ(ed->link_list()->count(), 1);
  EXPECT_EQ(area->links().count(), 0);
  EXPECT_TRUE(ed->link_list()->list_modified());
}

TEST_F(LinkDialogs, CopyTakesTheAreasOfTheOriginalOnYes) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // The focus starts on the first row, 2:240/5. The copy needs a new address, since the editor
  // refuses one that is already known.
  screen_.Key(AltKey('c'));  // copy of 2:240/5
  screen_.Key(kbTab);
  screen_.Key(kbTab);
  screen_.Type("2:240/9");
  screen_.Key(kbEnter);  // OK in the editor
  screen_.Key(kbEnter);  // the sender AKA box
  screen_.Key(kbEnter);  // Ja: take the areas
  screen_.Key(kbEsc);
  ed->EditLinks();
  Link* copy = ed->FindLink(Addr("2:240/9"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->record().sysop, "Hans Meier");
  EXPECT_EQ(AreaOf(ed, "FIDO.TEST")->links().FindByAddress(Addr("2:240/9")), copy);
  // The copy joins the areas of its original and no others, so this one stays empty.
  EXPECT_EQ(AreaOf(ed, "OTHER.ECHO")->links().count(), 0);
  EXPECT_EQ(ed->link_list()->count(), 3);
}

TEST_F(LinkDialogs, ListReturnsMarkedLinksOrNoneOnCancel) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  screen_.Key(kbSpace);
  screen_.Key(kbSpace);
  screen_.Key(kbEsc);
  // A cancelled dialog returns no value at all, which a caller can tell from an empty selection.
  EXPECT_FALSE(LinkListDialog(0, 0, "x", ed->link_list(), ListEditor::kViewOnly, ed).has_value());
  // One row down from the first is 2:240/6, as the list is sorted by address.
  screen_.Key(kbDown);
  screen_.Key(kbSpace);
  screen_.Key(AltKey('k'));
  auto chosen = LinkListDialog(0, 0, "x", ed->link_list(), ListEditor::kViewOnly, ed);
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ((*chosen)[0], ed->FindLink(Addr("2:240/6")));
}

TEST_F(LinkDialogs, TagLinksMarksByGroupAndLevelWithoutUnmarking) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // Gives the level rule below exactly this link to find, while the group rule finds 2:240/6.
  ed->FindLink(Addr("2:240/5"))->mutable_record().level = 7;
  screen_.Key(AltKey('t'));
  screen_.Key('G');
  screen_.Key(kbCtrlY);
  screen_.Type("B");
  screen_.Key(kbEnter);
  screen_.Key(AltKey('t'));
  screen_.Key('L');
  screen_.Key(kbCtrlY);
  screen_.Type("7");
  screen_.Key(kbEnter);
  screen_.Key(AltKey('t'));
  screen_.Key('L');
  screen_.Key(kbCtrlY);
  screen_.Type("99");  // matches none, unmarks none
  screen_.Key(kbEnter);
  screen_.Key(AltKey('k'));
  auto chosen = LinkListDialog(0, 0, "x", ed->link_list(), ListEditor::kViewOnly, ed);
  ASSERT_TRUE(chosen.has_value());
  // Both rules add their marks, and the result comes in list order, not in the order of marking:
  // 2:240/5 was marked second but stands first.
  EXPECT_EQ(*chosen,
            (std::vector<Link*>{ed->FindLink(Addr("2:240/5")), ed->FindLink(Addr("2:240/6"))}));
}

// Builds an old template file in memory: one stored link record behind a data file header, whose
// level the caller chooses to get a readable or a refused file.
std::vector<std::byte> TemplateFile(uint16_t level) {
  Link l;
  l.SetAddress(Addr("2:1/1"));
  l.mutable_record().group = "A";
  l.mutable_record().pktpwd = "PW";
  std::vector<std::byte> record;
  l.Store(&record);
  std::vector<std::byte> file = BuildDataFile(kLinkCacheSignature, 1, record);
  // Bytes 10 and 11 hold the level, low byte first, and replace what BuildDataFile put there.
  // Level 13 becomes 0x0D, 0x00.
  file[10] = static_cast<std::byte>(level & 0xFF);
  file[11] = static_cast<std::byte>(level >> 8);
  return file;
}

void WriteBytes(const std::string& path, const std::vector<std::byte>& bytes) {
  // The size is passed along because the data is binary; without it the string would end at the
  // first zero byte.
  cfgtest::WriteFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST_F(LinkDialogs, OldTemplateFileIsConvertedOrKeptWhenItsLevelIsWrong) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // Level 13 differs from kDataLevel, so loading must report it and leave no template.
  WriteBytes(setup_.cfg() + kLinkTemplateOld, TemplateFile(13));
  std::string box;
  screen_.Call([&] { box = screen_.Text(); });
  screen_.Key(kbEnter);
  ed->LoadLinkTemplate();
  EXPECT_NE(box.find("Data-Level"), std::string::npos) << box;
  EXPECT_EQ(ed->link_template(), nullptr);
  EXPECT_TRUE(Exists(kLinkTemplateOld)) << "an unread file is not erased";
  EXPECT_FALSE(Exists(kLinkTemplateIni));

  // Overwrites the refused file under the same name, now with the right level.
  WriteBytes(setup_.cfg() + kLinkTemplateOld, TemplateFile(kDataLevel));
  ed->LoadLinkTemplate();
  ASSERT_NE(ed->link_template(), nullptr);
  EXPECT_EQ(ed->link_template()->record().group, "A");
  EXPECT_FALSE(Exists(kLinkTemplateOld));
  ASSERT_TRUE(Exists(kLinkTemplateIni));
  struct stat st {};
  ASSERT_EQ(stat((setup_.cfg() + kLinkTemplateIni).c_str(), &st), 0);
  // The mask drops the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the template holds passwords";
}

TEST_F(LinkDialogs, NewLinkFromTemplateJoinsTheAreasOfItsGroup) {
  // Written before the application is built, as this test does not call LoadLinkTemplate itself.
  cfgtest::WriteFile(setup_.cfg() + kLinkTemplateIni, "[2:1/1]\nsysop=Vorlage\ngroup=A\nlevel=5\n");
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // Equal to the level the template gives the new link, so that group A is joined in this area.
  AreaOf(ed, "FIDO.TEST")->mutable_record().ReadLevel = 5;
  screen_.Key(kbIns);
  screen_.Key(kbTab);
  screen_.Key(kbTab);
  // Only the address is typed; the sysop name checked below has to come from the template.
  screen_.Type("2:240/77");
  screen_.Key(kbEnter);
  screen_.Key(kbEnter);  // the sender AKA box
  screen_.Key(kbEnter);  // Ja: connect to group A
  screen_.Key(kbEsc);
  ed->EditLinks();
  Link* added = ed->FindLink(Addr("2:240/77"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->record().sysop, "Vorlage");
  EXPECT_EQ(AreaOf(ed, "FIDO.TEST")->links().FindByAddress(Addr("2:240/77")), added);
  EXPECT_EQ(AreaOf(ed, "OTHER.ECHO")->links().count(), 0) << "group B";
}

}  // namespace
