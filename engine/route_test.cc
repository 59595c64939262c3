// Netmail routing rules, and PACK end to end: netmail of the folder goes
// into the outbound packet of the link it is routed to, or (flow-file
// mailers) into a netmail packet of the flavour it carries.

#include "engine/route.h"

#include <gtest/gtest.h>

#include "engine/mail_out_test_support.h"
#include "msgstore/file_tools.h"

namespace {

using mailout::LocalMsg;
using mailout::WriteLocal;
using tosstest::kLink1;
using tosstest::kLink2;
using tosstest::kUs;
using tosstest::TossSetup;

TEST(RouteRuleTest, PatternsMatchTheirRanges) {
  const std::vector<RouteRule> rules = ParseRouteRules(
      "; comment line\n"
      "2:240/1  99:100/* 99:101/6??, 99:100/2000 ; trailing comment\n"
      "2:240/2\t99:*\n"
      "2:240/3\n");  // one word: no rule
  ASSERT_EQ(rules.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SAMEADDR(rules[i].route_to, kLink1));
  EXPECT_TRUE(SAMEADDR(rules[3].route_to, kLink2));
  struct Case {
    size_t rule;
    FtnAddress dest;
    bool matches;
  } cases[] = {
      {0, {99, 100, 7, 0}, true},     {0, {99, 100, 7, 3}, true},
      {0, {99, 101, 7, 0}, false},    {1, {99, 101, 600, 0}, true},
      {1, {99, 101, 699, 12}, true},  {1, {99, 101, 700, 0}, false},
      {1, {99, 101, 60, 0}, false},   {2, {99, 100, 2000, 5}, true},
      {2, {99, 100, 2001, 0}, false}, {3, {99, 1, 1, 1}, true},
      {3, {98, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules[c.rule].Matches(c.dest), c.matches)
        << c.rule << " " << ADDRTOADDRSTR(c.dest);
  }
  EXPECT_FALSE(rules[0].Exact());
  EXPECT_FALSE(rules[1].Exact());
  EXPECT_TRUE(rules[2].Exact());
  EXPECT_FALSE(rules[3].Exact());
}

TEST(RouteRuleTest, ArcmailNames) {
  for (const char* yes : {"0000fff0.MO1", "abc.we0", "x.SuZ", "a.b.fr9"}) {
    EXPECT_TRUE(IsArcmailName(yes)) << yes;
  }
  for (const char* no : {"a.PKT", "a.MO", "a.MO_", "MO1", "a.xx1", "a.mo12"}) {
    EXPECT_FALSE(IsArcmailName(no)) << no;
  }
}

class NetmailPackTest : public ::testing::Test {
 protected:
  NetmailPackTest() {
    s_.WriteLinks(
        "[2:240/3]\nsysop=Carl Drei\nlevel=100\ngroup=A\nCapability=2+\nPackNetmail=1\n"
        "PackHoldNet=1\n\n"
        "[2:241/0]\nsysop=Host\nlevel=10\ngroup=A\nCapability=2+\nPackNetmail=1\n\n");
    // Link 1 takes netmail, link 2 does not.
    std::string ini = tosstest::ReadFile(s_.cfg() + "zlmlink.ini");
    ini.replace(ini.find("CheckPktPWD=1\n"), 14, "CheckPktPWD=1\nPackNetmail=1\n");
    tosstest::WriteFile(s_.cfg() + "zlmlink.ini", ini);
  }
  uint32_t Netmail(const FtnAddress& dest, const std::string& subject, uint32_t attributes) {
    LocalMsg l;
    l.kind = kKindNetmail;
    l.orig = kUs;
    l.dest = dest;
    l.to = "Jemand";
    l.subject = subject;
    l.attributes = MsgFlags::Local | attributes;
    return WriteLocal(s_.Netmail(), l);
  }
  std::vector<std::string> Subjects(const FtnAddress& link) {
    std::vector<std::string> out;
    for (const tosstest::Stored& m : s_.OutboundFor(link)) out.push_back(m.header.Subject);
    std::sort(out.begin(), out.end());
    return out;
  }
  uint32_t FolderFlags(const std::string& subject) {
    for (const tosstest::Stored& m : s_.NetmailFolder()) {
      if (m.header.Subject == subject) return m.header.Attributes;
    }
    return 0xFFFFFFFF;
  }
  TossSetup s_;
};

TEST_F(NetmailPackTest, RoutesByLinkBossRuleAndHost) {
  tosstest::WriteFile(s_.cfg() + "zlmroute.cfg",
                      "2:240/3 2:240/1 99:*\n"   // exact rule for a link's node
                      "2:240/1 2:*\n");          // wildcard: no redirect of a link
  Netmail({2, 240, 1, 0}, "exakt umgeleitet", 0);
  Netmail({2, 240, 2, 7}, "Point von Link 2", 0);
  Netmail({99, 5, 5, 0}, "Zone 99", 0);
  Netmail({2, 241, 55, 0}, "per Wildcard", 0);
  Netmail({2, 242, 55, 0}, "per Wildcard 2", MsgFlags::Hold);
  Netmail({2, 240, 5810, 9}, "eigener Point", 0);
  Netmail({2, 240, 5810, 0}, "an uns", 0);
  tosstest::RunResult r = s_.Run({"PACK", "/NOZIP"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Subjects({2, 240, 3, 0}), (std::vector<std::string>{"Zone 99", "exakt umgeleitet"}))
      << s_.Log();
  // Link 2 has no PackNetmail: the netmail for its point stays unsent.
  EXPECT_TRUE(Subjects(kLink2).empty());
  EXPECT_EQ(FolderFlags("Point von Link 2") & MsgFlags::Sent, 0u);
  // 2:241/55 goes by the wildcard rule (the host 2:241/0 is not asked);
  // a hold netmail needs PackHoldNet, which link 1 lacks.
  EXPECT_EQ(Subjects(kLink1), (std::vector<std::string>{"per Wildcard"}));
  EXPECT_TRUE(Subjects({2, 241, 0, 0}).empty());
  EXPECT_EQ(FolderFlags("per Wildcard 2") & MsgFlags::Sent, 0u);
  // Packed netmail is flagged sent; what was not packed is not (and not
  // routed at all when it is ours).
  EXPECT_NE(FolderFlags("exakt umgeleitet") & MsgFlags::Sent, 0u);
  EXPECT_EQ(FolderFlags("eigener Point") & MsgFlags::Sent, 0u);
  EXPECT_EQ(FolderFlags("an uns") & MsgFlags::Sent, 0u);
  for (const tosstest::Stored& m : s_.OutboundFor({2, 240, 3, 0})) {
    EXPECT_NE(m.text.find("\x01Via 2:240/5810 @"), std::string::npos) << m.text;
  }

  // A second PACK sends nothing again.
  r = s_.Run({"PACK", "/NOZIP"});
  EXPECT_EQ(Subjects({2, 240, 3, 0}).size(), 2u);
}

TEST_F(NetmailPackTest, HostFallbackWithoutRule) {
  Netmail({2, 241, 55, 0}, "zum Host", 0);
  ASSERT_EQ(s_.Run({"PACK", "/NOZIP"}).exit_code, 0);
  EXPECT_EQ(Subjects({2, 241, 0, 0}), (std::vector<std::string>{"zum Host"})) << s_.Log();
}

// With a flow-file mailer, crash and direct netmail goes into a netmail
// packet for the destination itself; hold wins over direct over crash.
TEST_F(NetmailPackTest, FlowMailerConvertsByFlavour) {
  mailout::WriteIniWith(s_, "KILLSENTNM=1\n", "", "BINKLEY");
  Netmail({2, 240, 1, 0}, "crash", MsgFlags::Crash);
  Netmail({2, 240, 2, 0}, "direct", MsgFlags::Direct | MsgFlags::Crash);
  Netmail({2, 240, 3, 0}, "hold", MsgFlags::Hold | MsgFlags::Direct | MsgFlags::Crash);
  Netmail({2, 240, 77, 0}, "normal", 0);  // no route: straight to the node
  Netmail({2, 240, 78, 0}, "request", MsgFlags::FileRequest);
  ASSERT_EQ(s_.Run({"PACK", "/NOZIP"}).exit_code, 0);
  const std::string out = s_.cfg() + "out/";
  struct Want {
    std::string file;
    FtnAddress dest;
    std::string subject;
  } wants[] = {{"00f00001.cut", kLink1, "crash"},
               {"00f00002.dut", kLink2, "direct"},
               {"00f00003.hut", {2, 240, 3, 0}, "hold"},
               {"00f0004d.out", {2, 240, 77, 0}, "normal"}};
  for (const Want& w : wants) {
    std::vector<tosstest::Stored> msgs = tosstest::ReadPacket(out + w.file);
    ASSERT_EQ(msgs.size(), 1u) << w.file << "\n" << s_.Log();
    EXPECT_EQ(msgs[0].header.Subject, w.subject);
    PktBase p;
    p.SetPath(out + w.file);
    ASSERT_EQ(p.Open(), 0);
    EXPECT_TRUE(SAMEADDR(p.GetDestAddr(), w.dest));
    EXPECT_TRUE(SAMEADDR(p.GetOrigAddr(), kUs));
  }
  EXPECT_FALSE(FileExists(out + "00f0004e.out"));
  // KILLSENTNM: what was converted is gone from the folder, the request
  // stays.
  std::vector<tosstest::Stored> folder = s_.NetmailFolder();
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].header.Subject, "request");
}

}  // namespace
