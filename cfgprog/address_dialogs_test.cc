// Own addresses, aliases, the route file and the uplinks on a memory
// screen with scripted keys.

#include "cfgprog/address_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cfgprog/cfg_test_support.h"
#include "cfgprog/setup_application.h"
#include "config/link.h"
#include "config/link_list.h"
#include "engine/route.h"
#include "tui/memory_backend.h"

namespace {

using namespace tui;

// Checks the text helpers by direct calls and the dialogs by scripted keys on an 80 by 25 memory
// screen. A dialog test queues its keys first and then calls the editor, which reads them, so a
// script has to hold the keys that answer the boxes and leave the dialog. Results are read
// afterwards from the editor's lists, from the returned command or from the files in the set-up
// directory. The fixture sets ZELMOR before a test body builds its SetupApplication.
class AddressDialogs : public ::testing::Test {
 protected:
  AddressDialogs() { setenv("ZELMOR", setup_.cfg().c_str(), 1); }
  ~AddressDialogs() override { unsetenv("ZELMOR"); }

  // Folds the file to upper case so that a search does not depend on how the key names are spelled
  // on disk; the search texts must then be upper case too. The cast to unsigned char is needed
  // because toupper is undefined for negative values, which bytes above 127 can be.
  std::string Upper(const std::string& name) const {
    std::string s = setup_.Read(name);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // The name is appended as it is, so cfg() has to end with a path separator.
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(setup_.cfg() + name);
  }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
};

using cfgtest::Addr;

TEST(AkaMemo, LinesBecomeAddressesInOrder) {
  // The text mixes CR with CR LF, has a blank line at each end and pads the first address. Of the
  // four lines with text, "kein Node" is no address and 0:5/5 has zone 0, so two remain.
  const std::vector<FtnAddress> list =
      ParseAkaMemo("\r  2:240/5 \r\n1:1/1.7\rkein Node\r0:5/5\r\r");
  ASSERT_EQ(list.size(), 2u) << "empty, non-address and zone-0 lines are dropped";
  EXPECT_EQ(ADDRTOADDRSTR(list[0]), ADDRTOADDRSTR(Addr("2:240/5")))
      << "an empty first line makes the second the main AKA";
  EXPECT_EQ(list[1].point, 7);
  EXPECT_TRUE(ParseAkaMemo("").empty());
}

TEST_F(AddressDialogs, AkaListIsReplacedOnSaveOnly) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  screen_.Key(kbEsc);
  ed->EditAkas();
  EXPECT_EQ(ed->AkaCount(), 1);

  screen_.Key(kbEnter);  // a new first line before the main AKA
  screen_.Key(kbUp);
  screen_.Type("1:1/1");
  // Up went to the new empty line. The two Downs pass 2:240/5810, so the junk lands on a line of
  // its own and is dropped without spoiling that address.
  screen_.Key(kbDown);
  screen_.Key(kbDown);
  screen_.Type("nonsense");
  screen_.Key(AltKey('s'));
  ed->EditAkas();
  ASSERT_EQ(ed->AkaCount(), 2);
  EXPECT_EQ(ADDRTOADDRSTR(ed->akas()[0]), ADDRTOADDRSTR(Addr("1:1/1")));
  EXPECT_EQ(ADDRTOADDRSTR(ed->akas()[1]), ADDRTOADDRSTR(Addr("2:240/5810")));
  const std::string ini = Upper("zelmor.ini");
  EXPECT_NE(ini.find("MAINAKA=1:1/1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AKA=2:240/5810"), std::string::npos) << ini;
  EXPECT_NE(ini.find("KILLDUPES=1"), std::string::npos) << "the other settings stay";
}

TEST_F(AddressDialogs, AnEmptiedAkaMemoKeepsTheOldList) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // 2:240/5810 has ten characters, so twelve Dels empty the memo with two to spare.
  for (int i = 0; i < 12; ++i) screen_.Key(kbDel);
  screen_.Key(AltKey('s'));
  screen_.Key(kbEnter);  // the refusal
  ed->EditAkas();
  ASSERT_EQ(ed->AkaCount(), 1);
  EXPECT_NE(Upper("zelmor.ini").find("MAINAKA=2:240/5810"), std::string::npos);
}

TEST(AliasText, CommentsCutDuplicatesDroppedSorted) {
  // Cutting at the semicolon and trimming turn the first two lines into the same name and the next
  // two into nothing; Bob then sorts ahead.
  EXPECT_EQ(ParseAliasLines({"Sysop ; comment", "  Sysop", "; only a comment", "", "Bob"}),
            (std::vector<std::string>{"Bob", "Sysop"}));
  EXPECT_EQ(AliasFileText({"Bob", "Sysop"}), ";\r\nBob\r\nSysop\r\n");
  EXPECT_EQ(AliasFileText({}), ";\r\n");
  // The default text goes in as one line, so no name may stand ahead of its first semicolon.
  EXPECT_TRUE(ParseAliasLines({DefaultAliasFileText()}).empty());
}

TEST_F(AddressDialogs, AliasFileIsCreatedOnYesAndRewrittenOnSave) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  screen_.Key(kbEsc);  // do not create
  ed->EditAliases();
  EXPECT_FALSE(Exists("zlmalias.cfg"));

  screen_.Key(kbEnter);  // create
  screen_.Key(kbEsc);    // leave the dialog without saving
  ed->EditAliases();
  EXPECT_EQ(setup_.Read("zlmalias.cfg"), DefaultAliasFileText());

  screen_.Key(kbEnter);
  screen_.Key(kbIns);
  screen_.Type("Hans");
  screen_.Key(kbEnter);
  screen_.Key(kbIns);
  screen_.Type("Anna");
  screen_.Key(kbEnter);
  screen_.Key(kbIns);
  screen_.Type("Hans");  // already there
  screen_.Key(kbEnter);
  screen_.Key(AltKey('s'));
  ed->EditAliases();
  // Hans, Anna and Hans went in; the file has them sorted, with Hans once, behind the line with
  // the lone semicolon.
  EXPECT_EQ(setup_.Read("zlmalias.cfg"), ";\r\nAnna\r\nHans\r\n");

  screen_.Key(kbEnter);  // edit "Anna"
  // Ctrl-Y clears the old name in the input line, so Zora replaces Anna instead of being added to
  // it. The list is sorted anew, which puts Hans on the first row for the Home and Del below.
  screen_.Key(kbCtrlY);
  screen_.Type("Zora");
  screen_.Key(kbEnter);
  screen_.Key(kbHome);
  screen_.Key(kbDel);  // "Hans" is first now
  screen_.Key(AltKey('s'));
  ed->EditAliases();
  EXPECT_EQ(setup_.Read("zlmalias.cfg"), ";\r\nZora\r\n");
}

TEST_F(AddressDialogs, RouteFileIsCreatedOnlyAfterYes) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  screen_.Key(kbEsc);
  ed->EditRouteFile();
  EXPECT_FALSE(Exists("zlmroute.cfg"));
  screen_.Key(kbEnter);
  ed->EditRouteFile();
  const std::string text = setup_.Read("zlmroute.cfg");
  EXPECT_EQ(text, DefaultRouteFileText());
  // rfind with position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(text.rfind("; Zelmor   Netmail-Routing-File\r\n", 0), 0u);
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 15u);
  // The loop counted the CR LF pairs; the same number of LFs means that each LF has its CR.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << "no bare LF";
  EXPECT_TRUE(ParseRouteRules(text).empty()) << "the examples are comments";
}

}  // namespace

namespace {

TEST(UplinkText, RowLayout) {
  Uplink u;
  u.Zone = 2;
  u.Aka = Addr("2:240/5");
  u.Group = 'A';
  u.Mgr = "AreaFix";
  u.EchoListFile = "fido.na";
  // The first column is kept for the mark and the zone is right-aligned in the five behind it.
  // \xB3 is the vertical bar of code page 437 and \xFB its tick.
  EXPECT_EQ(UplinkEntryText(u, false, 200),
            "     2 \xB3 2:240/5            \xB3 A      \xB3 AreaFix   \xB3 fido.na");
  // Ten characters are the mark, four blanks, the 2, a blank, the bar, a blank and the first digit
  // of the address.
  EXPECT_EQ(UplinkEntryText(u, true, 10), "\xFB    2 \xB3 2");
}

TEST_F(AddressDialogs, WhoMayOrderNeedsFlagGroupAndLevel) {
  SetupApplication app(&screen_, false);
  LinkList& links = *app.editor()->link_list();
  Link* a = links.FindByAddress(Addr("2:240/5"));  // group A
  Link* b = links.FindByAddress(Addr("2:240/6"));  // group B
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->SetFlag(LinkFlag::kForwardMgr, true);
  // Both links get the flag and level 20, so in the first check the group alone tells them apart.
  // Level 20 against read level 20 passes, against 21 it fails.
  b->SetFlag(LinkFlag::kForwardMgr, true);
  a->mutable_record().level = 20;
  b->mutable_record().level = 20;
  Uplink u;
  u.Group = 'A';
  u.ReadLevel = 20;
  EXPECT_EQ(LinksThatMayOrder(links, u), std::vector<Link*>{a});
  u.ReadLevel = 21;
  EXPECT_TRUE(LinksThatMayOrder(links, u).empty()) << "level too low";
  // Read level 0 rules out the level as the reason, so the cleared flag alone empties the list.
  u.ReadLevel = 0;
  a->SetFlag(LinkFlag::kForwardMgr, false);
  EXPECT_TRUE(LinksThatMayOrder(links, u).empty()) << "no area-manager flag";
}

TEST_F(AddressDialogs, UplinkEditorRefusesAnAddressThatIsNoLink) {
  SetupApplication app(&screen_, false);
  Uplink u;
  u.Zone = 2;
  screen_.Key(kbTab);
  screen_.Type("9:9/9");
  screen_.Key(kbEnter);  // OK
  // Call queues a function between the keys, so the screen is looked at while the box is still
  // open.
  screen_.Call([&] { EXPECT_NE(screen_.Text().find("ist nicht eingetragen"), std::string::npos); });
  screen_.Key(kbEnter);  // OK in the box: back to the editor
  screen_.Call([&] { EXPECT_NE(screen_.Text().find("Uplink-Editor"), std::string::npos); });
  screen_.Key(kbEsc);
  EXPECT_EQ(UplinkEditorDialog(&u, app.editor()), cmCancel);
  EXPECT_EQ(u.Aka.zone, 0) << "the record is untouched";

  // Tab goes from the zone to the address, then the group; the two Tabs after "A" skip one field
  // to reach the area list name.
  screen_.Key(kbTab);
  screen_.Type("2:240/5");
  screen_.Key(kbTab);
  screen_.Type("A");
  screen_.Key(kbTab);
  screen_.Key(kbTab);
  screen_.Type("missing.na");
  // This Enter is OK in the editor, the next one answers the box. The name is kept although the
  // file does not exist.
  screen_.Key(kbEnter);
  screen_.Key(kbEnter);  // OK to the missing area list
  EXPECT_EQ(UplinkEditorDialog(&u, app.editor()), cmOK);
  EXPECT_EQ(ADDRTOADDRSTR(u.Aka), ADDRTOADDRSTR(Addr("2:240/5")));
  EXPECT_EQ(u.Group, 'A');
  EXPECT_EQ(u.EchoListFile, "missing.na");
}

TEST_F(AddressDialogs, UplinkListSavesOnlyWithSpeichern) {
  SetupApplication app(&screen_, false);
  ConfigEditor* ed = app.editor();
  // Queues the keys for one new uplink and leaves the list open, so the caller must add the key
  // that closes it.
  auto add_uplink = [&] {
    screen_.Key(kbIns);
    screen_.Type("2");
    screen_.Key(kbTab);
    screen_.Type("2:240/6");
    screen_.Key(kbEnter);
  };
  add_uplink();
  screen_.Key(kbEsc);
  ed->EditUplinks();
  EXPECT_EQ(Upper("zlmuplnk.ini").find("2:240/6"), std::string::npos) << "cancel writes nothing";

  add_uplink();
  screen_.Key(AltKey('s'));
  ed->EditUplinks();
  // The optional must be filled before size() is read through it below.
  ASSERT_NE(ed->uplinks(), std::nullopt);
  ASSERT_EQ(ed->uplinks()->size(), 1u) << "the cancelled one is gone: the file was read again";
  EXPECT_NE(Upper("zlmuplnk.ini").find("2:240/6"), std::string::npos) << Upper("zlmuplnk.ini");

  screen_.Key(kbDel);
  screen_.Key(kbEsc);  // do not delete
  // Saving after the refused delete shows that the entry is still there when the list is written.
  screen_.Key(AltKey('s'));
  ed->EditUplinks();
  EXPECT_EQ(ed->uplinks()->size(), 1u);
}

}  // namespace
