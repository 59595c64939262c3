// Bounces of circling netmail (through PACK) and return receipts (through
// the netmail import): what the generated netmail says and where it goes.

#include <gtest/gtest.h>

#include "engine/mail_out_test_support.h"

namespace {

using mailout::LocalMsg;
using mailout::WriteLocal;
using tosstest::kLink1;
using tosstest::kUs;
using tosstest::TossSetup;

// Both tests run the whole program on a temporary setup and judge it by what it leaves in the
// netmail folder, the outbound, the bad base and the log. The first writes three transit netmails
// that differ in their number of Via lines and in the state of their link, then runs PACK. The
// second tosses a packet with two receipt requests, once with the option on and once with it off.
// Generated netmail is picked out of the folder by subject and sender or by its tear line.
const FtnAddress kFar{2, 240, 77, 0};

// Each line stands for one earlier pass through our own system, 2:240/5810, which is what makes a
// netmail count as circling.
std::string ViaLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x01Via 2:240/5810 @20240101.120000 Zelmor 2.50\r";
  return s;
}

// A bounce keeps the subject of the netmail it answers, so from is needed to tell the two apart.
// The result points into msgs and is valid only as long as that vector; null when nothing matches.
const tosstest::Stored* BySubject(const std::vector<tosstest::Stored>& msgs,
                                  const std::string& subject, const std::string& from = "") {
  for (const tosstest::Stored& m : msgs) {
    if (m.header.Subject == subject && (from.empty() || m.header.FromName == from)) return &m;
  }
  return nullptr;
}

TEST(BounceTest, CirclingNetmailIsBouncedFiledAsBadAndReported) {
  TossSetup s;
  s.WriteLinks(
      "[2:240/3]\nsysop=Carl Drei\nlevel=100\ngroup=A\nCapability=2+\nPackNetmail=1\n\n");
  std::string ini = tosstest::ReadFile(s.cfg() + "zlmlink.ini");
  // 14 is the length of the searched line with its newline. The line is put back with two more
  // behind it, which makes link 2:240/1 passive; only the first occurrence changes.
  ini.replace(ini.find("CheckPktPWD=1\n"), 14, "CheckPktPWD=1\nPackNetmail=1\nPassive=1\n");
  tosstest::WriteFile(s.cfg() + "zlmlink.ini", ini);
  // The MSGID, Via and SEEN-BY lines are there so that the checks can prove that the bounce drops
  // them.
  auto transit = [&](const FtnAddress& dest, const std::string& subject, int vias) {
    LocalMsg l;
    l.kind = kKindNetmail;
    l.orig = kFar;
    l.dest = dest;
    l.from = "Fern Schreiber";
    l.to = "Jemand";
    l.subject = subject;
    l.text = "\x01MSGID: 2:240/77 12345678\r" + ViaLines(vias) + "Text der Nachricht\r" +
             "SEEN-BY: 240/1\r";
    l.attributes = MsgFlags::InTransit;
    return WriteLocal(s.Netmail(), l);
  };
  // Four Via lines count as a loop whether the link is passive or active; three do not, so
  // "dreimal" marks the last count that still passes.
  transit(kLink1, "Schleife passiv", 4);
  transit({2, 240, 3, 0}, "Schleife aktiv", 4);
  transit({2, 240, 3, 0}, "dreimal", 3);
  tosstest::RunResult r = s.Run({"PACK", "/NOZIP"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  std::vector<tosstest::Stored> out = s.OutboundFor({2, 240, 3, 0});
  ASSERT_EQ(out.size(), 1u) << s.Log();
  EXPECT_EQ(out[0].header.Subject, "dreimal");
  EXPECT_TRUE(s.OutboundFor(kLink1).empty());

  std::vector<tosstest::Stored> bad = s.Base("bad");
  // Both circling netmails are filed as bad with the reason in their text, in addition to being
  // bounced.
  ASSERT_EQ(bad.size(), 2u) << s.Log();
  EXPECT_NE(bad[0].text.find("Netmail-Schleife"), std::string::npos);
  const std::string notices = tosstest::ReadFile(s.cfg() + "zlsayerr.zlm");
  EXPECT_NE(notices.find("2:240/1 \"von: Fern Schreiber (2:240/77)  an: Jemand (2:240/1)\""),
            std::string::npos)
      << notices;

  std::vector<tosstest::Stored> folder = s.NetmailFolder();
  const tosstest::Stored* passive = BySubject(folder, "Schleife passiv", "Zelmor v2.50");
  const tosstest::Stored* active = BySubject(folder, "Schleife aktiv", "Zelmor v2.50");
  ASSERT_NE(passive, nullptr) << s.Log();
  ASSERT_NE(active, nullptr);
  const MsgHeader& h = passive->header;
  EXPECT_EQ(h.ToName, "Fern Schreiber");
  EXPECT_TRUE(SAMEADDR(h.DestAddr, kFar));
  EXPECT_TRUE(SAMEADDR(h.OrigAddr, kUs));
  // The bounced netmail was in transit; the bounce is our own.
  EXPECT_EQ(h.Attributes &
                (MsgFlags::Local | MsgFlags::Private | MsgFlags::Sent | MsgFlags::InTransit),
            MsgFlags::Local | MsgFlags::Private);
  EXPECT_EQ(active->header.Attributes & MsgFlags::InTransit, 0u);
  const std::string& t = passive->text;
  EXPECT_NE(t.find("Diese Nachricht konnte nicht zugestellt werden.\r"), std::string::npos);
  EXPECT_NE(t.find("Der Link ist zur Zeit nicht aktiv (2:240/1)\r"), std::string::npos) << t;
  EXPECT_NE(t.find("> an:    Jemand    2:240/1\r>\r"), std::string::npos);
  EXPECT_NE(t.find("Text der Nachricht\r"), std::string::npos);
  // The explanation has to stand in front of the quoted text, not behind it.
  EXPECT_LT(t.find("Diese Nachricht"), t.find("Text der Nachricht"));
  EXPECT_EQ(t.find("SEEN-BY"), std::string::npos);
  EXPECT_EQ(t.find("\x01Via"), std::string::npos);
  // The old message id must be gone; the bounce has one of its own that starts with our address.
  EXPECT_EQ(t.find("12345678"), std::string::npos);
  EXPECT_NE(t.find("\x01PID: Zelmor v2.50\r"), std::string::npos);
  EXPECT_NE(t.find("\x01MSGID: 2:240/5810 "), std::string::npos);
  // Only a passive link is named as the cause, so the bounce for the active link must lack that
  // sentence.
  EXPECT_EQ(active->text.find("nicht aktiv"), std::string::npos);
  EXPECT_NE(s.Log().find("bounce Netmail from 2:240/77  to 2:240/1  zurueckan 2:240/77"),
            std::string::npos);
}

// The parameter tells whether RETURNRECEIPT=1 is written to the ini.
class ReceiptTest : public ::testing::TestWithParam<bool> {};

// One request is addressed to us and one is passing through to kFar. Exactly one receipt with the
// option on therefore also proves that the transit netmail is not answered.
TEST_P(ReceiptTest, RequestToUsIsAnsweredOnlyWhenSwitchedOn) {
  const bool on = GetParam();
  TossSetup s;
  s.WriteIni(on ? "RETURNRECEIPT=1\n" : "");
  SampleMessage rq = tosstest::Netmail(1, kLink1, kUs);
  rq.attributes = MsgFlags::ReturnReceiptRequest;
  SampleMessage transit = tosstest::Netmail(2, kLink1, kFar);
  transit.attributes = MsgFlags::ReturnReceiptRequest;
  s.Packet("in", kLink1, "SECRET", {rq, transit});
  tosstest::RunResult r = s.Run({"TOSS", "/NOZIP"});
  // Exit codes 0 to 3 pass, as only the two lowest bits are masked out: 2 & ~3 is 0, but 4 & ~3 is
  // 4.
  ASSERT_EQ(r.exit_code & ~3, 0) << r.out;
  std::vector<tosstest::Stored> folder = s.NetmailFolder();
  const tosstest::Stored* receipt = nullptr;
  int receipts = 0;
  for (const tosstest::Stored& m : folder) {
    // Receipts are recognised by their tear line. The pointer keeps the last match, which is the
    // only one once the count is checked to be 1.
    if (m.text.find("--- Zelmor\r") != std::string::npos) {
      receipt = &m;
      ++receipts;
    }
  }
  if (!on) {
    EXPECT_EQ(receipts, 0);
    EXPECT_NE(s.Log().find("ReturnReceiptRequest von 2:240/1 nicht beantwortet, da "
                           "RRQ-Flag ausgeschaltet"),
              std::string::npos);
    return;
  }
  ASSERT_EQ(receipts, 1) << s.Log();
  const MsgHeader& h = receipt->header;
  EXPECT_EQ(h.FromName, "Sysop");
  EXPECT_EQ(h.ToName, "Fritz Sender");
  EXPECT_TRUE(SAMEADDR(h.DestAddr, kLink1));
  EXPECT_TRUE(SAMEADDR(h.OrigAddr, kUs));
  EXPECT_NE(receipt->text.find("Netmail 1"), std::string::npos);
  EXPECT_NE(receipt->text.find("\x01PID: Zelmor v2.50\r"), std::string::npos);
  EXPECT_EQ(h.Attributes & (MsgFlags::Local | MsgFlags::Private),
            MsgFlags::Local | MsgFlags::Private);
}

INSTANTIATE_TEST_SUITE_P(OnOff, ReceiptTest, ::testing::Bool());

}  // namespace
