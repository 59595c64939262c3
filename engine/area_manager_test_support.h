#pragma once

// Helpers of the area-manager, import and relink tests: links with
// passwords, netmails put straight into the netmail folder, echomail put
// straight into a base, and a look at one section of zlmarea.ini.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/toss_test_support.h"

// The tests name only the fields of a NetmailSpec they set; the others keep
// their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mgrtest {

using namespace tosstest;

inline constexpr char kPassword[] = "GEHEIM";

// Link 1 has an area-manager password, link 2 has none.
inline void WriteMgrLinks(TossSetup& s, const std::string& link1_extra = "",
                          const std::string& more = "") {
  std::error_code ec;
  fs::remove(s.cfg() + "zlmlink.zlm", ec);
  WriteFile(s.cfg() + "zlmlink.ini",
            "[2:240/1]\nsysop=Anna Eins\nmgrpwd=" + std::string(kPassword) +
                "\nlevel=100\ngroup=A\nCapability=2+\n" + link1_extra +
                "\n"
                "[2:240/2]\nsysop=Bert Zwei\nlevel=100\ngroup=A\nCapability=2+\n\n" +
                more);
}

struct NetmailSpec {
  std::string from = "Anna Eins";
  FtnAddress orig = kLink1;
  std::string to = "AreaFix";
  FtnAddress dest = kUs;
  std::string subject = kPassword;
  std::vector<std::string> lines;
  uint32_t attributes = 0;
  std::string msgid;
};

inline void PutNetmail(const TossSetup& s, const NetmailSpec& n) {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase('J', s.Netmail(), 0);
  ASSERT_NE(base, nullptr);
  MEMMSG m;
  m.Clear(kKindNetmail);
  m.SetFromName(n.from);
  m.SetToName(n.to);
  m.SetSubject(n.subject);
  m.SetOrigAddr(n.orig);
  m.SetDestAddr(n.dest);
  m.header().Attributes = n.attributes;
  if (!n.msgid.empty()) (void)m.SetKludge("\x01MSGID:", n.msgid);
  for (const std::string& l : n.lines) (void)m.AppendLine(l);
  ASSERT_EQ(base->WriteMsg(&m), 0);
  (void)CloseMsgBase(base);
}

inline void PutEchomail(const std::string& path, const std::string& tag, int count,
                        const std::string& text = "Gespeichert") {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase('J', path, 0);
  ASSERT_NE(base, nullptr);
  for (int i = 1; i <= count; ++i) {
    MEMMSG m;
    m.Clear(kKindEchomail);
    m.SetFromName("Carl Drei");
    m.SetToName("All");
    m.SetSubject(tag + " " + std::to_string(i));
    m.SetOrigAddr(FtnAddress{2, 240, 3, 0});
    (void)m.SetMsgId();
    (void)m.AppendLine(text + " " + tag + " " + std::to_string(i));
    ASSERT_EQ(base->WriteMsg(&m), 0);
  }
  (void)CloseMsgBase(base);
}

// Netmails in the folder addressed to `dest` (the replies).
inline std::vector<Stored> MailTo(const TossSetup& s, const FtnAddress& dest) {
  std::vector<Stored> out;
  for (Stored& m : s.NetmailFolder()) {
    if (SAMEADDR(m.header.DestAddr, dest)) out.push_back(std::move(m));
  }
  return out;
}

inline std::string AllText(const std::vector<Stored>& msgs) {
  std::string all;
  for (const Stored& m : msgs) all += "[" + m.header.Subject + "]\r" + m.text + "\r";
  return all;
}

// The lines of one section of zlmarea.ini ("" when it is missing).
inline std::string AreaSection(const TossSetup& s, const std::string& tag) {
  const std::string ini = ReadFile(s.cfg() + "zlmarea.ini");
  const size_t at = ini.find("[" + tag + "]");
  if (at == std::string::npos) return {};
  const size_t end = ini.find("\n[", at + 1);
  return ini.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace mgrtest
