// End-to-end RELINK and area orders forwarded to an uplink.

#include <gtest/gtest.h>

#include "engine/area_manager_test_support.h"

namespace {

using namespace mgrtest;

// RELINK sends one request to each link, holding just the active echo areas connected to it.
// TEST.ECHO and OTHER.ECHO come from the fixture; the three areas added here check the selection.
TEST(RelinkTest, EachLinkOrdersItsActiveEchoAreasAgain) {
  TossSetup z;
  WriteMgrLinks(z, "", "[2:240/3]\nsysop=Carl Drei\nlevel=10\ngroup=A\n\n");
  z.WriteAreas(z.Area("ONE.ECHO", "E", "", {"2:240/1"}) +
               z.Area("PASSIVE.ECHO", "E", "", {"2:240/1", "2:240/2"}, "Passive=1\n") +
               z.Area("NET.AREA", "N", "netarea", {"2:240/1"}));
  RunResult r = z.Run({"relink"});
  EXPECT_EQ(r.exit_code, 1) << r.out << z.Log();
  const std::vector<Stored> one = MailTo(z, kLink1);
  ASSERT_EQ(one.size(), 1u) << z.Log();
  EXPECT_EQ(one[0].header.ToName, "AREAMGR");
  EXPECT_EQ(one[0].header.Subject, kPassword);
  EXPECT_TRUE(SAMEADDR(one[0].header.OrigAddr, kUs));
  const std::string& t = one[0].text;
  EXPECT_NE(t.find("+TEST.ECHO\r"), std::string::npos) << t;
  EXPECT_NE(t.find("+OTHER.ECHO\r"), std::string::npos) << t;
  // The tear line follows ONE.ECHO at once, which shows that the order list ends there and that
  // neither of the two excluded areas comes after it.
  EXPECT_NE(t.find("+ONE.ECHO\r---"), std::string::npos) << t;
  EXPECT_EQ(t.find("PASSIVE.ECHO"), std::string::npos) << t;
  EXPECT_EQ(t.find("NET.AREA"), std::string::npos) << t;
  const std::vector<Stored> two = MailTo(z, kLink2);
  ASSERT_EQ(two.size(), 1u);
  // Of the areas added here link 2 has just the passive one, so link 1's ONE.ECHO must not slip
  // into its request.
  EXPECT_EQ(two[0].text.find("ONE.ECHO"), std::string::npos) << two[0].text;
  // Link 3 has no areas: no request.
  EXPECT_TRUE(MailTo(z, FtnAddress{2, 240, 3, 0}).empty());
}

// Follows one forwarded order through its whole life: link 1 asks, uplink 4 gets the order, the
// area is created inactive, and the first echomail from the uplink activates it.
TEST(RelinkTest, UnknownAreaIsOrderedFromTheFirstUplinkCarryingIt) {
  TossSetup z;
  WriteMgrLinks(z, "ForwardMgr=1\n",
                "[2:240/3]\nsysop=Carl Drei\nmgrpwd=UPPW\nlevel=100\ngroup=A\n\n"
                "[2:240/4]\nsysop=Dora Vier\nmgrpwd=VIER\nlevel=100\ngroup=A\n\n");
  // This list has to exist and lack the tag. ScanAreaListe counts a missing file as a match, so
  // without it uplink 3 would get the order.
  WriteFile(z.cfg() + "uplink3.lst", "OTHER.AREA Irgendwas\n");
  // The leading blanks and the part after the semicolon check the parsing: tag FORWARD.ECHO,
  // description "Forwarded area".
  WriteFile(z.cfg() + "uplink4.lst", "  FORWARD.ECHO   Forwarded area ; Kommentar\n");
  WriteFile(z.cfg() + "zlmuplnk.ini",
            "[UpLink1]\nZONE=2\nAKA=2:240/3\nGROUP=A\nMGR=AreaFix\nECHOLISTFILE=uplink3.lst\n"
            "[UpLink2]\nZONE=2\nAKA=2:240/4\nGROUP=A\nMGR=AreaMgr\nECHOLISTFILE=uplink4.lst\n"
            "READLEVEL=5\n");
  PutNetmail(z, {.lines = {"+FORWARD.ECHO"}});
  RunResult r = z.Run({"mgr"});
  const std::string area = AreaSection(z, "FORWARD.ECHO");
  ASSERT_FALSE(area.empty()) << r.out << z.Log();
  // Typ=* marks the area as configured but inactive; the toss further down turns it into Typ=E.
  EXPECT_NE(area.find("Typ=*"), std::string::npos) << area;
  EXPECT_NE(area.find("Forwarded area"), std::string::npos) << area;
  EXPECT_NE(area.find("Link=2:240/4"), std::string::npos) << area;
  EXPECT_NE(area.find("Link=2:240/1"), std::string::npos) << area;
  EXPECT_EQ(area.find("Link=2:240/3"), std::string::npos) << area;
  EXPECT_TRUE(MailTo(z, FtnAddress{2, 240, 3, 0}).empty());
  const std::vector<Stored> order = MailTo(z, FtnAddress{2, 240, 4, 0});
  ASSERT_EQ(order.size(), 1u) << z.Log();
  // The name comes from MGR in the uplink's section, the subject from mgrpwd of the link entry
  // with the same address.
  EXPECT_EQ(order[0].header.ToName, "AreaMgr");
  EXPECT_EQ(order[0].header.Subject, "VIER");
  EXPECT_NE(order[0].text.find("FORWARD.ECHO\r"), std::string::npos) << order[0].text;
  const std::vector<Stored> reply = MailTo(z, kLink1);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_NE(reply[0].text.find("beim Uplink angefordert"), std::string::npos) << reply[0].text;

  // The first message from the uplink makes the area active with a base of
  // its group; a group without an uplink of its own keeps the area's.
  WriteFile(z.cfg() + "zlmgroup.ini", "[Group1]\nTag=A\nDesc=Echos\nAreaBaseTyp=J\nAreaPath=" +
                                          z.cfg() + "bases/\n");
  const FtnAddress four{2, 240, 4, 0};
  ASSERT_FALSE(z.Packet("in", four, "", {Echo("FORWARD.ECHO", 1, four)}).empty());
  (void)z.Run({"toss"});
  const std::string active = AreaSection(z, "FORWARD.ECHO");
  EXPECT_NE(active.find("Typ=E"), std::string::npos) << active << z.Log();
  EXPECT_NE(active.find("Uplink=2:240/4"), std::string::npos) << active;
  // The base name is the first eight characters of the tag without its dot: FORWARD.ECHO gives
  // FORWARDE.
  EXPECT_EQ(ReadBase(z.cfg() + "bases/FORWARDE").size(), 1u) << z.Log();

  // Without ForwardMgr nothing is ordered.
  TossSetup plain;
  WriteMgrLinks(plain);
  // The uplink names no list file, which counts as carrying the area, so the missing ForwardMgr is
  // what stops the order here.
  WriteFile(plain.cfg() + "zlmuplnk.ini", "[UpLink1]\nZONE=2\nAKA=2:240/2\nGROUP=A\n");
  PutNetmail(plain, {.lines = {"+FORWARD.ECHO"}});
  (void)plain.Run({"mgr"});
  EXPECT_EQ(AreaSection(plain, "FORWARD.ECHO"), "");
  EXPECT_TRUE(MailTo(plain, kLink2).empty());
}

}  // namespace
