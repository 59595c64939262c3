// The bulk area actions of the menus, reached through their menu entries
// on a memory screen: clean-ups, imports, the global link setup and the
// link editor of marked links; the area file before and after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/dates.h"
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
#include "tui/memory_backend.h"

namespace {

using namespace tui;

using cfgtest::Addr;

// Drives the bulk area actions from their menu entries and compares the area file, the editor's
// records, the log, the netmail requests and the error notices with what the rules demand. A test
// writes its area sections, built by this helper, before it creates the SetupApplication, then
// queues the whole key script and runs the program on it. Records are checked while the
// application lives; the area file is read after the application is destroyed, because that saves
// the changes. The three links of the fixture differ in group, level, flags and password, and the
// expected results rest on these differences.
std::string Section(const std::string& tag, const std::string& body, char group = 'A') {
  return "[" + tag + "]\nMainaka=2:240/5810\nGroup=" + std::string(1, group) + "\n" + body + "\n";
}

class AreaActions : public ::testing::Test {
 protected:
  AreaActions() {
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    cfgtest::WriteFile(setup_.cfg() + "zlmgroup.ini",
                       "[Group1]\nTag=A\nDesc=Fido\n\n[Group2]\nTag=B\nDesc=Andere\n");
    Links();
  }
  void Links() {
    // The zlm file is removed so that the links come from the ini text written next and not from
    // what an earlier run saved.
    std::filesystem::remove(setup_.cfg() + "zlmlink.zlm");
    // Only 2:240/5 has FLAGS=5 and a mgrpwd: the tests expect an error notice for it alone and its
    // password as the subject of a request. Group AB makes 2:240/6 answer to both group letters.
    cfgtest::WriteFile(setup_.cfg() + "zlmlink.ini",
                       "[2:240/5]\nsysop=Hans Meier\ngroup=A\nlevel=10\nFLAGS=5\nmgrpwd=GEHEIM\n\n"
                       "[2:240/6]\nsysop=Eva Bauer\ngroup=AB\nlevel=20\nFLAGS=1\n\n"
                       "[2:240/7]\nsysop=Otto Kurz\ngroup=B\nlevel=30\nFLAGS=1\n");
  }
  ~AreaActions() override { unsetenv("ZELMOR"); }

  // Has to run before the SetupApplication is built. The zlm file goes for the same reason as in
  // Links().
  void Areas(const std::string& ini) {
    std::filesystem::remove(setup_.cfg() + "zlmarea.zlm");
    cfgtest::WriteFile(setup_.cfg() + "zlmarea.ini", ini);
  }
  std::string AreaIni() const { return setup_.Read("zlmarea.ini"); }
  // The brackets belong to the search text, so U.INACTIVE is not found in [U.INACTIVE.UP].
  bool HasArea(const std::string& tag) const {
    return AreaIni().find("[" + tag + "]") != std::string::npos;
  }
  // Texts of the area-manager requests in the netmail folder.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    // Without a netmail base the list is empty, so a missing base and a base without requests look
    // the same to the caller.
    std::unique_ptr<MsgBase> b = OpenMsgBase('J', setup_.cfg() + "netmail/netmail", 0);
    if (b == nullptr) return out;
    MEMMSG m;
    for (b->SeekMsg(1); b->MsgFound(); b->NextMsg()) {
      if (b->ReadMsg(&m) != 0) break;
      // Other mail in the folder is passed over; a request is known by its addressee.
      if (m.header().ToName != "Areamgr") continue;
      std::string body(m.text());
      // Keeps the text from the first dash up to the CR, which is the line "-TAG". The dash has to
      // be there, since substr throws when given npos as its start.
      const size_t at = body.find('-');
      out.push_back(ADDRTOADDRSTR(m.header().DestAddr) + " " + m.header().Subject + " " +
                    body.substr(at, body.find('\r', at) - at));
    }
    (void)CloseMsgBase(b);
    return out;
  }
  // Runs the program on the script, then quits (which saves what changed).
  void Run(SetupApplication& app) {
    // Alt-X goes to the end of the queue, so a test must have queued its other keys before it
    // calls Run.
    screen_.Key(AltKey('x'));
    app.Run();
  }

  cfgtest::CfgSetup setup_;
  MemoryBackend screen_{80, 25};
  // Written into the sections as Statdate, so that RECENT counts as recent on whatever day the
  // test runs.
  std::string today_ = DATETOSTRING(TODAY());
};

TEST_F(AreaActions, QuietAreasAreOfferedByTheirRuleAndRemovedOnYes) {
  const std::string old = "Statdate=01.01.24\nFlow=0\n";
  // One area for each way to be passed over: BUSY has Flow=5, NETMAIL.AREA has type N, OTHER.GROUP
  // is in group B, QUIET.PASS is passthrough without links and RECENT carries today's date.
  // QUIET.LOCAL and QUIET.TWO are left to be asked about, in this order.
  Areas(Section("BUSY", "Typ=E\nBasetyp=P\nStatdate=01.01.24\nFlow=5\nLinkcount=1\nLink=2:240/5") +
        Section("NETMAIL.AREA", "Typ=N\nBasetyp=N\nPath=" + setup_.cfg() + "net/\n" + old) +
        Section("OTHER.GROUP", "Typ=E\nBasetyp=P\n" + old + "Linkcount=1\nLink=2:240/6", 'B') +
        Section("QUIET.LOCAL", "Typ=E\nBasetyp=J\nPath=" + setup_.cfg() + "jam/quiet\n" + old) +
        Section("QUIET.PASS", "Typ=E\nBasetyp=P\n" + old) +
        Section("QUIET.TWO", "Typ=E\nBasetyp=P\n" + old + "Linkcount=2\nLink=2:240/5\nLink=2:240/6") +
        Section("RECENT", "Typ=E\nBasetyp=P\nStatdate=" + today_ + "\nFlow=0\nLinkcount=1\nLink=2:240/5"));
  // Held by pointer so that the test can destroy the program early and then read the files it
  // saves.
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  std::vector<std::string> asked;
  screen_.Key(AltKey('a'));
  screen_.Key('0');
  screen_.Type("A");  // the groups
  screen_.Key(kbEnter);
  screen_.Call([&] { asked.push_back(screen_.Text()); });
  screen_.Key(AltKey('n'));  // QUIET.LOCAL stays
  screen_.Call([&] { asked.push_back(screen_.Text()); });
  screen_.Key(AltKey('j'));  // QUIET.TWO goes
  // Taken after the second answer: it must show neither a third question nor the box that says
  // nothing was found.
  screen_.Call([&] { asked.push_back(screen_.Text()); });
  Run(*app);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[0].find("QUIET.LOCAL"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("lokal vorhanden"), std::string::npos) << asked[0];
  // The 2x comes from the two links of QUIET.TWO; \x94 is the o umlaut of code page 437.
  EXPECT_NE(asked[1].find("2x angemeldet, l\x94schen ?"), std::string::npos) << asked[1];
  EXPECT_NE(asked[1].find(" Tage down]"), std::string::npos) << asked[1];
  EXPECT_EQ(asked[2].find("angemeldet"), std::string::npos) << asked[2];
  EXPECT_EQ(asked[2].find("kein entsprechende Area"), std::string::npos);
  app.reset();  // saves what changed
  for (const char* kept : {"BUSY", "NETMAIL.AREA", "OTHER.GROUP", "QUIET.LOCAL", "QUIET.PASS",
                           "RECENT"}) {
    EXPECT_TRUE(HasArea(kept)) << kept;
  }
  EXPECT_FALSE(HasArea("QUIET.TWO"));
  // Each link of the removed area gets one request. 2:240/6 has no password, so its subject is
  // empty and two blanks stand in a row.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"2:240/5 GEHEIM -QUIET.TWO",
                                                  "2:240/6  -QUIET.TWO"}));
  // Only the link that wants error notices gets one queued.
  const std::string notices = setup_.Read("zlsayerr.zlm");
  EXPECT_NE(notices.find("2:240/5"), std::string::npos) << notices;
  EXPECT_EQ(notices.find("2:240/6"), std::string::npos) << notices;
}

TEST_F(AreaActions, APassthroughAreaWithoutLinksCountsAsFound) {
  // Neither area leads to a question: the first has no links and the second is dated today.
  Areas(Section("QUIET.PASS", "Typ=E\nBasetyp=P\nStatdate=01.01.24\nFlow=0") +
        Section("RECENT", "Typ=E\nBasetyp=P\nStatdate=" + today_ + "\nFlow=0"));
  const std::string before = AreaIni();
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  std::string shown;
  screen_.Key(AltKey('a'));
  screen_.Key('0');
  screen_.Key(kbEnter);  // "*"
  screen_.Call([&] { shown = screen_.Text(); });
  screen_.Key(kbEnter);
  Run(*app);
  // The passthrough area without links counts as found: no "nothing" box.
  EXPECT_EQ(shown.find("kein entsprechende Area gefunden"), std::string::npos) << shown;
  app.reset();  // saves what changed
  // The whole file is compared, so a run that removes nothing must not alter a single byte of it.
  EXPECT_EQ(AreaIni(), before);
}

TEST_F(AreaActions, UnorderedAreasOfferedByTheirRulesAndTheirBasesErased) {
  const std::string jam = setup_.cfg() + "jam/inactive";
  {
    // A real JAM base is made on disk so that its erasure can be checked at the end. It is closed
    // again before the program starts.
    std::unique_ptr<MsgBase> b = OpenOrCreateMsgBase('J', jam, 0);
    ASSERT_NE(b, nullptr);
    (void)CloseMsgBase(b);
  }
  // Four of these are offered: U.INACTIVE and U.INACTIVE.UP have Typ=*, U.PASS is passthrough with
  // a single link, and U.UPLINKGONE names the uplink 2:240/9, which is not in the link file.
  // U.KEEP has a base of its own and a link, U.TWO is passthrough with two links, and U.READONLY
  // has Flags=512; these raise no question.
  Areas(Section("U.INACTIVE", "Typ=*\nBasetyp=J\nPath=" + jam) +
        Section("U.INACTIVE.UP", "Typ=*\nBasetyp=P\nUplink=2:240/5\nLinkcount=1\nLink=2:240/5") +
        Section("U.KEEP", "Typ=E\nBasetyp=J\nPath=" + setup_.cfg() + "jam/keep\nLinkcount=1\nLink=2:240/6") +
        Section("U.PASS", "Typ=E\nBasetyp=P\nLinkcount=1\nLink=2:240/6") +
        Section("U.READONLY", "Typ=E\nBasetyp=J\nFlags=512\nPath=" + setup_.cfg() + "jam/ro") +
        Section("U.TWO", "Typ=E\nBasetyp=P\nLinkcount=2\nLink=2:240/5\nLink=2:240/6") +
        Section("U.UPLINKGONE", "Typ=E\nBasetyp=P\nUplink=2:240/9\nLinkcount=1\nLink=2:240/6"));
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  std::vector<std::string> asked;
  screen_.Key(AltKey('a'));
  screen_.Key('l');
  screen_.Key(AltKey('k'));  // every group is marked
  for (int i = 0; i < 4; ++i) {
    screen_.Call([&] { asked.push_back(screen_.Text()); });
    // The questions come in the order of the area names, so index 2 is U.PASS, the one that is
    // refused and has to stay.
    screen_.Key(i == 2 ? AltKey('n') : AltKey('j'));
  }
  Run(*app);
  ASSERT_EQ(asked.size(), 4u);
  // The blank behind U.INACTIVE keeps it from matching the question about U.INACTIVE.UP.
  const char* offered[] = {"U.INACTIVE ", "U.INACTIVE.UP", "U.PASS", "U.UPLINKGONE"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(asked[i].find(offered[i]), std::string::npos) << asked[i];
    EXPECT_NE(asked[i].find("x bestellt, l\x94schen"), std::string::npos) << asked[i];
  }
  app.reset();  // saves what changed
  for (const char* gone : {"U.INACTIVE", "U.INACTIVE.UP", "U.UPLINKGONE"}) {
    EXPECT_FALSE(HasArea(gone)) << gone;
  }
  for (const char* kept : {"U.KEEP", "U.PASS", "U.READONLY", "U.TWO"}) {
    EXPECT_TRUE(HasArea(kept)) << kept;
  }
  // The base opened before the run, so null now means that its files went with the area.
  EXPECT_EQ(OpenMsgBase('J', jam, 0), nullptr) << "the base of the removed area is erased";
  // U.INACTIVE has no links and U.PASS was kept, so neither causes a request. For U.UPLINKGONE the
  // request goes to its link 2:240/6 and none to the unknown 2:240/9.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"2:240/5 GEHEIM -U.INACTIVE.UP",
                                                  "2:240/6  -U.UPLINKGONE"}));
  // 2:240/5 was the uplink of the area: no notice for it.
  EXPECT_EQ(setup_.Read("zlsayerr.zlm").find("2:240/5"), std::string::npos);
}

TEST_F(AreaActions, AreasBbsImportTakesTheGoodLinesAndLogsTheBadOnes) {
  Areas(Section("FIDO.TEST", "Typ=E\nBasetyp=P\nLinkcount=1\nLink=2:240/5"));
  const std::string list = setup_.cfg() + "areas.bbs";
  // Good and bad lines are mixed to show that a bad one is skipped and the import goes on. The
  // first area gives "6" as a short form of 2:240/6. DUP.TAG comes twice, in different case, to
  // show which line wins.
  cfgtest::WriteFile(list,
                     "; AREAS.BBS\r\n"
                     "!" + setup_.cfg() + "jam/new NEW.JAM 2:240/5 6 7.1\r\n"
                     "$/sq/x BAD[TAG 2:240/5\r\n"
                     "12 hud.echo\r\n"
                     "C:\\MSG\\FOO FOO.UNKNOWN 2:240/5\r\n"
                     "=\r\n"
                     "P FIDO.TEST 2:240/6 ; comment\r\n"
                     "!x DUP.TAG 2:240/5\r\n"
                     "!y dup.tag 2:240/6\r\n");
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  screen_.Key(AltKey('i'));
  screen_.Key('a');
  screen_.Type(list);
  screen_.Key(kbEnter);
  screen_.Key(AltKey('k'));  // "Bestehende Config verändern ?" OK
  Run(*app);
  ConfigEditor* ed = app->editor();
  Area* jam = FindAreaByTag("NEW.JAM", ed);
  ASSERT_NE(jam, nullptr);
  EXPECT_EQ(jam->record().Basetyp, 'J');
  // The 6 takes its zone and net from the address before it. 7.1 names a point, and the link file
  // has only the node 2:240/7.
  EXPECT_EQ(jam->links().count(), 2) << "only 2:240/5 and 2:240/6 are links, 7.1 is none";
  Area* hud = FindAreaByTag("HUD.ECHO", ed);
  ASSERT_NE(hud, nullptr);
  // A number in place of a path gives type H and is kept in Nr; the lower-case tag is found in
  // upper case.
  EXPECT_EQ(hud->record().Basetyp, 'H');
  EXPECT_EQ(hud->record().Nr, 12);
  EXPECT_EQ(FindAreaByTag("BAD[TAG", ed), nullptr);
  EXPECT_EQ(FindAreaByTag("FOO.UNKNOWN", ed), nullptr);
  Area* fido = FindAreaByTag("FIDO.TEST", ed);
  // The area had 2:240/5 before the import. A count of one with 2:240/6 shows that the links of
  // the list replace the old ones instead of joining them.
  ASSERT_EQ(fido->links().count(), 1);
  EXPECT_EQ(fido->links().At(0)->address(), Addr("2:240/6"));
  Area* dup = FindAreaByTag("DUP.TAG", ed);
  ASSERT_NE(dup, nullptr);
  // The second line, "dup.tag", hits the area made by the first and overwrites its path, so the
  // last line wins.
  EXPECT_EQ(dup->record().Path, "y");
  app.reset();  // saves what changed
  const std::string ini = AreaIni();
  // First and last hit at the same place means a single section; that the area exists at all was
  // asserted above.
  EXPECT_EQ(ini.find("[DUP.TAG]"), ini.rfind("[DUP.TAG]")) << "one section for the tag";
  const std::string log = setup_.Log();
  EXPECT_NE(log.find("unzul\x84ssiger Areaname"), std::string::npos) << log;
  EXPECT_NE(log.find("unbekannter Basetyp C:\\MSG\\FOO"), std::string::npos) << log;
}

TEST_F(AreaActions, SquishImportAndAMissingFile) {
  Areas(Section("FIDO.TEST", "Typ=E\nBasetyp=P"));
  const std::string cfg = setup_.cfg() + "squish.cfg";
  // Covers the ways a line sets the base type: -$ gives S, -0 gives P and a NetArea gives type and
  // base N. The 6 behind -p2:240/5 is a short address again, which makes two links.
  cfgtest::WriteFile(cfg,
                     "EchoArea SQ.ECHO " + setup_.cfg() + "sq/echo -$ -p2:240/5 6\n"
                     "NetArea NETMAIL /var/spool/net\n"
                     "EchoArea SQ=BAD /x/y\n"
                     "EchoArea PASS.ECHO -0 -p2:240/7\n");
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  screen_.Key(AltKey('i'));
  screen_.Key('s');
  screen_.Type(setup_.cfg() + "nicht.da");
  screen_.Key(kbEnter);  // missing: logged, nothing asked
  // The failed import must not wait for a key, or it would swallow this one and the second import
  // would not start.
  screen_.Key(AltKey('i'));
  screen_.Key('s');
  screen_.Type(cfg);
  screen_.Key(kbEnter);
  screen_.Key(AltKey('k'));
  Run(*app);
  ConfigEditor* ed = app->editor();
  Area* sq = FindAreaByTag("SQ.ECHO", ed);
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->record().Basetyp, 'S');
  EXPECT_EQ(sq->links().count(), 2);
  Area* net = FindAreaByTag("NETMAIL", ed);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->record().Typ, 'N');
  EXPECT_EQ(net->record().Basetyp, 'N');
  // The path came without a closing slash and is stored with one.
  EXPECT_EQ(net->record().Path, "/var/spool/net/") << "a Linux path is a path";
  // The tag contains an equals sign and is refused, while the lines behind it are still imported.
  EXPECT_EQ(FindAreaByTag("SQ=BAD", ed), nullptr);
  Area* pass = FindAreaByTag("PASS.ECHO", ed);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->record().Basetyp, 'P');
  EXPECT_NE(setup_.Log().find("Datei nicht gefunden :" + setup_.cfg() + "nicht.da"),
            std::string::npos);
}

TEST_F(AreaActions, DescriptionsAndRuleFilesFromLists) {
  // ONE has a description that must survive, TWO has none to lose, and THREE lies in group B,
  // which the first import leaves out.
  Areas(Section("ONE", "Typ=E\nBasetyp=P\nDesc=Alt") + Section("TWO", "Typ=E\nBasetyp=P") +
        Section("THREE", "Typ=E\nBasetyp=P", 'B'));
  const std::string list = setup_.cfg() + "echo.lst";
  cfgtest::WriteFile(list, "ONE Neue Beschreibung\r\nTWO Zweite Area\r\nTHREE Dritte\r\n");
  const std::string rules = setup_.cfg() + "rules/";
  std::filesystem::create_directories(rules);
  // Only this rule file exists. fehlt.rul is listed but missing, which must be logged, and the
  // last list line has one word and so names no area.
  cfgtest::WriteFile(rules + "one.rul", "Regeln");
  cfgtest::WriteFile(setup_.cfg() + "rules.lst",
                     "one.rul ONE\r\nfehlt.rul TWO\r\nthree.rul THREE\r\nnur-ein-wort\r\n");
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  // Descriptions: group A, keep existing ones.
  screen_.Key(AltKey('i'));
  screen_.Key('b');
  // The group list opens with both rows marked, and Space toggles a row and moves down. Hence two
  // Spaces clear both, and Home with one more Space marks A alone.
  screen_.Key(kbSpace);  // unmark A: B stays marked...
  screen_.Key(kbSpace);  // ...and B is unmarked as well
  screen_.Key(kbHome);
  screen_.Key(kbSpace);  // mark A
  screen_.Key(AltKey('k'));
  screen_.Type(list);
  screen_.Key(kbEnter);
  screen_.Key(AltKey('n'));  // keep "Alt"
  // Rule files, "FILENAME AREATAG", all groups.
  screen_.Key(AltKey('i'));
  screen_.Key('u');
  // No Space this time, so the marks stay as they are and both groups take part.
  screen_.Key(AltKey('k'));
  screen_.Type(setup_.cfg() + "rules.lst");
  screen_.Key(kbEnter);
  screen_.Type(rules);
  screen_.Key(kbEnter);
  screen_.Key(AltKey('n'));  // NO=: FILENAME AREATAG
  Run(*app);
  ConfigEditor* ed = app->editor();
  EXPECT_EQ(FindAreaByTag("ONE", ed)->record().Desc, "Alt");
  EXPECT_EQ(FindAreaByTag("TWO", ed)->record().Desc, "Zweite Area");
  EXPECT_EQ(FindAreaByTag("THREE", ed)->record().Desc, "") << "group B was not chosen";
  // The directory typed in the dialog and the name from the list are joined, so the directory has
  // to end with a slash.
  EXPECT_EQ(FindAreaByTag("ONE", ed)->record().RuleFile, rules + "one.rul");
  EXPECT_EQ(FindAreaByTag("TWO", ed)->record().RuleFile, "");
  EXPECT_NE(setup_.Log().find("Rulefile fehlt.rul nicht vorhanden"), std::string::npos)
      << setup_.Log();
  app.reset();  // saves what changed
  EXPECT_NE(AreaIni().find("RuleFile=" + rules + "one.rul"), std::string::npos);
}

TEST_F(AreaActions, GlobalLinkSetupByGroup) {
  Areas(Section("FIDO.TEST", "Typ=E\nBasetyp=P"));
  struct Case {
    const char* name;
    KeyCode entry;  // hot letter in the pop-up menu
    const char* groups;
    const char* value;
    // Both arrays follow the order of addrs below: 2:240/5, 2:240/6, 2:240/7.
    const char* want_groups[3];
    uint16_t want_levels[3];
  };
  // A group letter picks each link whose group field contains it: "A" takes A and AB, so two
  // levels become 99 and the third stays 30. New letters are appended with their case kept, so AB
  // and "x-Y1" give ABxY1. Deleting A turns "A" into an empty field and AB into B.
  const Case cases[] = {
      {"level for group A", 'l', "A", "99", {"A", "AB", "B"}, {99, 99, 30}},
      {"a level that is no number changes nothing", 'l', "*", "x1", {"A", "AB", "B"}, {10, 20, 30}},
      {"new groups, the dash dropped", 'n', "B", "x-Y1", {"A", "ABxY1", "BxY1"}, {10, 20, 30}},
      {"delete a group letter", 'e', "*", "A", {"", "B", "B"}, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The application of the last turn is destroyed at the end of the loop body and saves its
    // links, so the start values have to be written again.
    Links();  // the program before saved what it changed
    // A screen of its own for each case, so that keys left over from one cannot reach the next.
    MemoryBackend screen{80, 25};
    SetupApplication app(&screen, false);
    screen.Key(AltKey('l'));
    screen.Key('g');
    if (c.entry == 'e') {
      // "~L~ösche Gruppe" shares its letter with "~L~evel": Down three times.
      for (int i = 0; i < 3; ++i) screen.Key(kbDown);
      screen.Key(kbEnter);
    } else {
      screen.Key(c.entry);
    }
    screen.Type(c.groups);
    screen.Key(kbEnter);
    screen.Type(c.value);
    screen.Key(kbEnter);
    // Ends the run without Alt-X; the records are read below while the application still exists.
    screen.Key(kbEndOfInput);
    app.Run();
    ConfigEditor* ed = app.editor();
    const char* addrs[] = {"2:240/5", "2:240/6", "2:240/7"};
    for (int i = 0; i < 3; ++i) {
      Link* l = ed->FindLink(Addr(addrs[i]));
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->record().group, c.want_groups[i]) << addrs[i];
      EXPECT_EQ(l->record().level, c.want_levels[i]) << addrs[i];
    }
  }
}

TEST_F(AreaActions, GlobalLinkSetupConnectsAnEcho) {
  Areas(Section("FIDO.TEST", "Typ=E\nBasetyp=P"));
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  screen_.Key(AltKey('l'));
  screen_.Key('g');
  screen_.Key('e');
  // Group B covers 2:240/6 with AB and 2:240/7 with B, so 2:240/5 must not get the area.
  screen_.Type("B");
  screen_.Key(kbEnter);
  // Typed in lower case to show that the area is found whatever the case of its tag.
  screen_.Type("fido.test");
  screen_.Key(kbEnter);
  Run(*app);
  app.reset();  // saves what changed
  const std::string ini = AreaIni();
  EXPECT_NE(ini.find("Link=2:240/6"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Link=2:240/7"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("Link=2:240/5"), std::string::npos) << ini;
}

TEST_F(AreaActions, GlobalLinkEditorChangesOnlyMarkedLinksAndChosenFlags) {
  Areas(Section("FIDO.TEST", "Typ=E\nBasetyp=P"));
  auto app = std::make_unique<SetupApplication>(&screen_, false);
  ConfigEditor* ed = app->editor();
  // The sort key is a global and may still hold another order. The marks below go by row, so the
  // order 5, 6, 7 has to be fixed first.
  g_link_sort_key = kLinkSortAddress;
  screen_.Key(AltKey('l'));
  screen_.Key('l');          // the link list, sorted by address
  screen_.Key(kbSpace);      // mark 2:240/5
  // Each Space also moves down a row, so the cursor is now on 2:240/7, which stays unmarked.
  screen_.Key(kbSpace);      // mark 2:240/6
  screen_.Key(AltKey('e'));  // globalEdit
  screen_.Key(kbTab);        // Level
  screen_.Type("77");
  screen_.Key(kbTab);  // Gruppe
  // Gruppe is passed without typing, so that the check below can show that an empty field keeps
  // the old value.
  screen_.Key(kbTab);  // Packer
  screen_.Type("a");
  screen_.Key(kbTab);  // max. Packet Size
  screen_.Type("500000");
  screen_.Key(kbTab);        // max. Archiv Size
  screen_.Key(kbTab);        // the first column of flags: "aktiv"
  // A flag box has three states: blank leaves the flag alone, one Space gives "-" and clears it, a
  // second gives "X" and sets it.
  screen_.Key(kbSpace);      // "-": clear
  screen_.Key(kbDown);       // "check PktPasswort"
  screen_.Key(kbSpace);
  screen_.Key(kbSpace);      // "X": set
  screen_.Key(AltKey('k'));  // OK
  screen_.Key(kbEsc);        // close the list
  Run(*app);
  Link* five = ed->FindLink(Addr("2:240/5"));
  Link* six = ed->FindLink(Addr("2:240/6"));
  Link* seven = ed->FindLink(Addr("2:240/7"));
  for (Link* l : {five, six}) {
    EXPECT_EQ(l->record().level, 77);
    // The packer was typed as a small a and is stored as a capital.
    EXPECT_EQ(l->record().packer, 'A');
    EXPECT_EQ(l->record().MaxPktSize, 500000);
    EXPECT_FALSE(l->TestFlag(LinkFlag::kActive));
    // Neither link had this bit before, as FLAGS was 5 and 1, so it must come from the box set to
    // X.
    EXPECT_TRUE(l->TestFlag(0x2));
  }
  EXPECT_TRUE(five->TestFlag(LinkFlag::kSendErrMsg)) << "a box left blank keeps the flag";
  EXPECT_EQ(five->record().group, "A") << "an empty field changes nothing";
  // 2:240/7 was not marked and keeps its level and its active flag.
  EXPECT_EQ(seven->record().level, 30);
  EXPECT_TRUE(seven->TestFlag(LinkFlag::kActive));
}

}  // namespace
