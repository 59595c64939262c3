// SCAN end to end: local mail in the bases goes to the links of its area or
// into the netmail folder, and is marked so that it never goes out twice.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/mail_out_test_support.h"
#include "msgstore/file_tools.h"

namespace {

using mailout::FillMessage;
using mailout::LocalMsg;
using mailout::WriteLocal;
using tosstest::Count;
using tosstest::FilesIn;
using tosstest::kLink1;
using tosstest::kLink2;
using tosstest::kUs;
using tosstest::TossSetup;

constexpr uint32_t kMarked = MsgFlags::Scanned | MsgFlags::Sent;

LocalMsg EchoFromUs(const std::string& subject) {
  LocalMsg l;
  l.orig = kUs;
  l.subject = subject;
  return l;
}

TEST(ScanTest, JamListSendsLocalEchomailToTheLinksAndMarksIt) {
  TossSetup s;
  mailout::WriteIniWith(s, "USEECHOMAILBBS=1\n", "JamLog=" + s.cfg() + "\n");
  const std::string base = s.cfg() + "bases/test";
  LocalMsg old = EchoFromUs("Alt");
  old.attributes |= MsgFlags::Scanned;
  ASSERT_EQ(WriteLocal(base, old), 1u);
  ASSERT_EQ(WriteLocal(base, EchoFromUs("Neu")), 2u);
  ASSERT_EQ(WriteLocal(s.cfg() + "bases/other", EchoFromUs("Nicht gelistet")), 1u);
  tosstest::WriteFile(s.cfg() + "echomail.jam", base + " 2\r\n" + base + "\r\n");

  tosstest::RunResult r = s.Run({"SCAN"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const FtnAddress& link : {kLink1, kLink2}) {
    std::vector<tosstest::Stored> out = s.OutboundFor(link);
    ASSERT_EQ(out.size(), 1u) << ADDRTOADDRSTR(link) << "\n" << s.Log();
    EXPECT_EQ(out[0].header.Subject, "Neu");
    EXPECT_EQ(out[0].text.rfind("AREA:TEST.ECHO\r", 0), 0u);
    EXPECT_NE(out[0].text.find("\x01TID: Zelmor 2.50\r"), std::string::npos);
    EXPECT_NE(out[0].text.find("\x01MSGID: 2:240/5810 "), std::string::npos);
    EXPECT_NE(out[0].text.find("SEEN-BY: 240/1 2 5810"), std::string::npos) << out[0].text;
  }
  std::vector<tosstest::Stored> stored = s.Base("test");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].header.Attributes & kMarked, kMarked);
  // Only the header is rewritten: the stored text is the editor's.
  EXPECT_EQ(stored[1].text.find("AREA:"), std::string::npos);
  EXPECT_TRUE(SAMEADDR(stored[1].header.OrigAddr, kUs));
  EXPECT_EQ(s.Base("other")[0].header.Attributes & kMarked, 0u);
  EXPECT_FALSE(FileExists(s.cfg() + "echomail.jam"));

  // A second scan of every base finds nothing new in TEST.ECHO.
  const size_t files = FilesIn(s.cfg() + "out").size();
  r = s.Run({"SCAN", "/ALL"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(s.OutboundFor(kLink1).size(), 2u) << s.Log();  // "Nicht gelistet" now
  EXPECT_GE(FilesIn(s.cfg() + "out").size(), files);
  size_t neu = 0;
  for (const tosstest::Stored& m : s.OutboundFor(kLink2)) neu += m.header.Subject == "Neu";
  EXPECT_EQ(neu, 1u);
}

// Which areas a scan of every base takes, and what it does with them.
TEST(ScanTest, AreaKindsAndBaseSwitches) {
  TossSetup s;
  s.WriteAreas(s.Area("LONELY.ECHO", "E", "lonely", {}) +
               s.Area("LOCAL.AREA", "L", "local", {"2:240/1"}) +
               s.Area("NET.AREA", "N", "net", {}, "Flags=100\n"));
  const uint32_t echo = WriteLocal(s.cfg() + "bases/test", EchoFromUs("Echo"));
  (void)WriteLocal(s.cfg() + "bases/lonely", EchoFromUs("Allein"));
  (void)WriteLocal(s.cfg() + "bases/local", EchoFromUs("Lokal"));
  LocalMsg net;
  net.kind = kKindNetmail;
  net.orig = FtnAddress{2, 240, 9999, 0};  // not the area's address: CorrectAka
  net.dest = FtnAddress{2, 240, 77, 0};
  net.to = "Empfaenger";
  net.subject = "Netzpost";
  net.attributes = MsgFlags::Local | MsgFlags::Received;
  (void)WriteLocal(s.cfg() + "bases/net", net);

  // A Hudson-only scan leaves the JAM bases alone.
  tosstest::RunResult r = s.Run({"SCAN", "-hmb"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(s.OutboundFor(kLink1).empty());
  EXPECT_EQ(s.Base("test")[echo - 1].header.Attributes & kMarked, 0u);

  r = s.Run({"SCAN", "/JAM", "/HMB"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<tosstest::Stored> out = s.OutboundFor(kLink1);
  ASSERT_EQ(out.size(), 1u) << s.Log();
  EXPECT_EQ(out[0].header.Subject, "Echo");
  EXPECT_EQ(s.Base("test")[0].header.Attributes & kMarked, kMarked);
  EXPECT_EQ(s.Base("lonely")[0].header.Attributes & kMarked, 0u);
  EXPECT_EQ(s.Base("local")[0].header.Attributes & kMarked, 0u);
  EXPECT_EQ(s.Base("net")[0].header.Attributes & kMarked, kMarked);

  std::vector<tosstest::Stored> folder = s.NetmailFolder();
  ASSERT_EQ(folder.size(), 1u) << s.Log();
  const MsgHeader& h = folder[0].header;
  EXPECT_EQ(h.Subject, "Netzpost");
  EXPECT_TRUE(SAMEADDR(h.OrigAddr, kUs));
  EXPECT_TRUE(SAMEADDR(h.DestAddr, (FtnAddress{2, 240, 77, 0})));
  EXPECT_EQ(h.Attributes & (MsgFlags::Local | MsgFlags::Private),
            MsgFlags::Local | MsgFlags::Private);
  EXPECT_EQ(h.Attributes & (MsgFlags::Sent | MsgFlags::Received | MsgFlags::KillSent), 0u);
  EXPECT_NE(folder[0].text.find("\x01MSGID: 2:240/5810 "), std::string::npos);
  EXPECT_NE(folder[0].text.find("\x01TID: Zelmor 2.50"), std::string::npos);

  // Nothing goes out twice.
  r = s.Run({"SCAN"});
  EXPECT_EQ(s.OutboundFor(kLink1).size(), 1u);
  EXPECT_EQ(s.NetmailFolder().size(), 1u);
}

TEST(ScanTest, EchoTossLogNamesTheAreasAndUnknownTagsAreLogged) {
  TossSetup s;
  const std::string list = s.cfg() + "echotoss.log";
  mailout::WriteIniWith(s, "USEECHOMAILBBS=1\n", "ECHOTOSSLOG=" + list + "\n");
  (void)WriteLocal(s.cfg() + "bases/test", EchoFromUs("Eins"));
  (void)WriteLocal(s.cfg() + "bases/test", EchoFromUs("Zwei"));
  (void)WriteLocal(s.cfg() + "bases/other", EchoFromUs("Andere"));
  tosstest::WriteFile(list, "test.echo\r\n\r\nNO.SUCH.ECHO\r\n");
  tosstest::RunResult r = s.Run({"SCAN"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(s.OutboundFor(kLink2).size(), 2u) << s.Log();
  EXPECT_EQ(s.Base("other")[0].header.Attributes & kMarked, 0u);
  EXPECT_NE(s.Log().find("Area NO.SUCH.ECHO"), std::string::npos);
  EXPECT_FALSE(FileExists(list));
}

// A Hudson area section: board number, type and links.
std::string HudsonArea(const std::string& tag, int board, const std::string& typ,
                       const std::vector<std::string>& links) {
  std::string a = "[" + tag + "]\nBasetyp=H\nNr=" + std::to_string(board) + "\nTyp=" + typ +
                  "\nGroup=A\nMainaka=2:240/5810\nFlags=96\nLinkcount=" +
                  std::to_string(links.size()) + "\n";
  for (const std::string& l : links) a += "Link=" + l + "\n";
  return a + "\n";
}

uint32_t WriteHudson(const std::string& dir, uint16_t board, const LocalMsg& l) {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase('H', dir, 0);
  if (base == nullptr) return 0;
  base->SetBoard(board);
  MEMMSG m;
  FillMessage(l, &m);
  const bool ok = base->WriteMsg(&m) == 0;
  base->SetBoard(0);
  const uint32_t n = base->GetHighMsgNum();
  (void)CloseMsgBase(base);
  return ok ? n : 0;
}

std::string Words(const std::vector<uint16_t>& words) {
  std::string out;
  for (uint16_t w : words) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>(w >> 8);
  }
  return out;
}

// ECHOMAIL.BBS and NETMAIL.BBS name messages of the whole Hudson base; each
// goes out through the area of its own board.
TEST(ScanTest, HudsonListsExportTheListedMessagesThroughTheirBoards) {
  TossSetup s;
  const std::string hmb = s.cfg() + "hmb/";
  std::filesystem::create_directories(hmb);
  mailout::WriteIniWith(s, "USEECHOMAILBBS=1\n", "HMBPath=" + hmb + "\n");
  s.WriteAreas(HudsonArea("HUD.ECHO", 1, "E", {"2:240/1", "2:240/2"}) +
               HudsonArea("HUD.NET", 2, "N", {}) +
               HudsonArea("HUD.LOCAL", 3, "L", {"2:240/1"}));
  LocalMsg old = EchoFromUs("Alt");
  old.attributes |= MsgFlags::Scanned;
  ASSERT_EQ(WriteHudson(hmb, 1, old), 1u);
  ASSERT_EQ(WriteHudson(hmb, 3, EchoFromUs("Lokal")), 2u);
  ASSERT_EQ(WriteHudson(hmb, 1, EchoFromUs("Neu")), 3u);
  LocalMsg net;
  net.kind = kKindNetmail;
  net.orig = kUs;
  net.dest = FtnAddress{2, 240, 77, 0};
  net.to = "Empfaenger";
  net.subject = "Netzpost";
  ASSERT_EQ(WriteHudson(hmb, 2, net), 4u);
  // Entries name the message above them: 0 -> 1 (scanned), 1 -> 2 (local).
  tosstest::WriteFile(hmb + "echomail.bbs", Words({0, 1, 2}));
  tosstest::WriteFile(hmb + "NETMAIL.BBS", Words({3}));

  tosstest::RunResult r = s.Run({"SCAN"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<tosstest::Stored> out = s.OutboundFor(kLink2);
  ASSERT_EQ(out.size(), 1u) << s.Log();
  EXPECT_EQ(out[0].header.Subject, "Neu");
  EXPECT_EQ(out[0].text.rfind("AREA:HUD.ECHO\r", 0), 0u);
  EXPECT_EQ(s.OutboundFor(kLink1).size(), 1u);
  std::vector<tosstest::Stored> folder = s.NetmailFolder();
  ASSERT_EQ(folder.size(), 1u) << s.Log();
  EXPECT_EQ(folder[0].header.Subject, "Netzpost");
  std::vector<tosstest::Stored> hudson = tosstest::ReadBase(hmb, 'H');
  ASSERT_EQ(hudson.size(), 4u);
  EXPECT_EQ(hudson[1].header.Attributes & kMarked, 0u);
  EXPECT_EQ(hudson[2].header.Attributes & kMarked, kMarked);
  EXPECT_EQ(hudson[3].header.Attributes & kMarked, kMarked);
  for (const std::string& f : FilesIn(hmb)) {
    EXPECT_NE(STUPCASE(f), "ECHOMAIL.BBS");
    EXPECT_NE(STUPCASE(f), "NETMAIL.BBS");
  }
}

// ECHOMAIL.JAM names bases by any spelling of their path; an entry whose
// base could not be read stays in the list for the next scan.
TEST(ScanTest, JamListMatchesAnySpellingAndKeepsWhatDidNotGoOut) {
  TossSetup s;
  mailout::WriteIniWith(s, "USEECHOMAILBBS=1\n", "JamLog=" + s.cfg() + "\n");
  // Areas set relative to the directory zlm runs in.
  s.WriteAreas(TossSetup::AreaLines("REL.ECHO", "E", "bases/rel", {"2:240/1"}) +
               TossSetup::AreaLines("BROKEN.ECHO", "E", "bases/broken", {"2:240/1"}));
  ASSERT_EQ(WriteLocal(s.cfg() + "bases/rel", EchoFromUs("Relativ")), 1u);
  tosstest::WriteFile(s.cfg() + "bases/broken.jhr", "");  // the other files are missing
  const std::string broken_line = s.cfg() + "bases/broken 1";
  tosstest::WriteFile(s.cfg() + "echomail.jam",
                      s.cfg() + "bases/rel 1\r\n" + broken_line + "\r\n");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(s.cfg());
  tosstest::RunResult r = s.Run({"SCAN"});
  std::filesystem::current_path(old);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<tosstest::Stored> out = s.OutboundFor(kLink1);
  ASSERT_EQ(out.size(), 1u) << s.Log();
  EXPECT_EQ(out[0].header.Subject, "Relativ");
  EXPECT_EQ(tosstest::ReadFile(s.cfg() + "echomail.jam"), broken_line + "\r\n") << s.Log();
}

}  // namespace
