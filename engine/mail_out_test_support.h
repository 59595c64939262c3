#pragma once

// Helpers of the SCAN, PACK and bounce tests: messages written into a base
// as an editor or BBS program would, and the settings those tests add.

#include <string>

#include "engine/toss_test_support.h"

namespace mailout {

struct LocalMsg {
  uint8_t kind = kKindEchomail;
  FtnAddress orig{};
  FtnAddress dest{};
  std::string from = "Sysop Hier";
  std::string to = "All";
  std::string subject = "Lokal";
  std::string text = "Lokal geschrieben\r";
  uint32_t attributes = MsgFlags::Local;
};

// The message l describes, in m.
inline void FillMessage(const LocalMsg& l, MEMMSG* m) {
  m->Clear(l.kind);
  m->SetOrigAddr(l.orig);
  m->SetDestAddr(l.dest);
  m->SetFromName(l.from);
  m->SetToName(l.to);
  m->SetSubject(l.subject);
  m->SetText(l.text);
  m->header().Attributes = l.attributes;
}

// Appends the message to the base (made when missing); its number.
inline uint32_t WriteLocal(const std::string& path, const LocalMsg& l, char type = 'J') {
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase(type, path, 0);
  if (base == nullptr) return 0;
  MEMMSG m;
  FillMessage(l, &m);
  const bool ok = base->WriteMsg(&m) == 0;
  const uint32_t n = base->GetHighMsgNum();
  (void)CloseMsgBase(base);
  return ok ? n : 0;
}

// zelmor.ini of the fixture with extra [ZLMPATH] and [MAILER] lines.
inline void WriteIniWith(tosstest::TossSetup& s, const std::string& flags,
                         const std::string& paths, const std::string& mailer = "") {
  s.WriteIni(flags, mailer.empty() ? "" : "[MAILER]\nMailer=" + mailer + "\n");
  std::string ini = tosstest::ReadFile(s.cfg() + "zelmor.ini");
  const std::string head = "[ZLMPATH]\n";
  ini.insert(ini.find(head) + head.size(), paths);
  tosstest::WriteFile(s.cfg() + "zelmor.ini", ini);
}

}  // namespace mailout
