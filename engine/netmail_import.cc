// Netmail from inbound packets into the netmail folder, return receipts,
// and copies of echomail addressed to an alias name.

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/modes.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "platform/path_map.h"

namespace {

// Takes netmail from an inbound packet, brings its flags and addresses in line with our system and
// writes it to the netmail folder. File attaches pass through a rewrite of their subject first,
// which may split one message into several, and a requested receipt follows once the message is
// stored. A second path serves echomail: when the addressee is an alias, a private copy goes to
// the alias's area or, without one, to the netmail folder. Failed imports are reported to the
// caller, which then keeps the packet, while receipts and alias copies that fail are only logged.
constexpr size_t kMaxAttachSubject = 72;

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Blanks and line ends don't count as text, but a tab does. Control lines ahead of the body start
// are not looked at.
bool BodyIsEmpty(MEMMSG* msg) {
  const size_t start = msg->SeekBodyStart();
  for (char c : msg->text().substr(start)) {
    if (c != '\r' && c != '\n' && c != ' ') return false;
  }
  return true;
}

const std::string& InboundOfKind(const GlobalSettings& s, int16_t kind) {
  if (kind == -1) return s.UnsecInbound;
  if (kind == 1) return s.LocalInbound;
  return s.Inbound;
}

// Runs of separators yield no empty words: "a.zip, b.zip" gives two. A file name containing a
// blank comes apart.
std::vector<std::string> AttachWords(std::string_view subject) {
  std::vector<std::string> words;
  std::string w;
  for (char c : subject) {
    if (c == ' ' || c == ',' || c == ';') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

}  // namespace

bool TossEngine::IsAliasName(std::string_view name) {
  const std::string want = STUPCASE(TRIM(name));
  // Loaded on first use. As long as there are no aliases, each call tries again.
  if (run_.AliasCount() == 0) run_.LoadAliases();
  for (int i = 1; i <= run_.AliasCount(); ++i) {
    const std::string alias = run_.AliasName(i);
    // Aliases count from 1, and the first empty one ends the search, so those behind a gap are not
    // found.
    if (alias.empty()) break;
    if (alias == want) return true;
  }
  return false;
}

// False means that the message was not stored and the packet must be kept. Mail dropped on purpose
// returns true like stored mail. Without a netmail folder the message goes to the local toss
// buffer, and that result decides.
bool TossEngine::ImportNetmail(int16_t kind, Link* sender, MEMMSG* msg) {
  if (msg == nullptr) return true;
  MsgBase* folder = run_.netmail_base();
  if (folder == nullptr) {
    Log(-1, LanguageText(112), 255);
    return AppendToLocalTossBuffer(msg);
  }
  MsgHeader& h = msg->header();
  const bool attach = msg->TestFlag(MsgFlags::FileAttach);
  // An empty message is dropped if it is for us and has no file attached, or if it is an ARCmail
  // message from a known link outside the unsecured inbound. Other empty mail, such as that in
  // transit, is kept.
  if (run_.TestOption(kOptKill0ByteNm) && BodyIsEmpty(msg)) {
    if (!attach && run_.IsOwnAka(h.DestAddr)) {
      if (g_debug) Log(0, "kill 0-Byte Netmail >" + h.Subject, 1);
      return true;
    }
    if (h.FromName == "ARCmail" && sender != nullptr && kind >= 0) return true;
  }
  msg->SetFlag(MsgFlags::Private, true);
  // Needed before the AKA test below. With a DefaultZone of 2, a destination 0:240/5810 becomes
  // 2:240/5810; without a default, the origin's zone is used.
  if (h.DestAddr.zone == 0) {
    if (run_.settings().DefaultZone > 0) {
      h.DestAddr.zone = run_.settings().DefaultZone;
    } else if (h.OrigAddr.zone > 0) {
      h.DestAddr.zone = h.OrigAddr.zone;
    }
  }
  if (!run_.IsOwnAka(h.DestAddr)) {
    (void)msg->DeleteLineWith("\x01" "FLAGS");
    msg->SetFlag(MsgFlags::InTransit, true);
    // Transit mail from the unsecured inbound waits on Hold unless its destination is one of our
    // links. For a link, the same call clears a Hold flag that came with the message.
    if (kind < 0) msg->SetFlag(MsgFlags::Hold, run_.FindLink(h.DestAddr) == nullptr);
  } else {
    msg->SetFlag(MsgFlags::InTransit, false);
  }
  if (attach) {
    if (g_debug) {
      Log(0, "File attach Msg erkannt: " + ADDRTOADDRSTR(h.OrigAddr) + " " + h.FromName +
                 " " + h.Subject, 1);
    }
    msg->SetFlag(0x8000, run_.TestOption(kOptKillSentNm));
    // Attaches are held, not rejected, when the sender is unknown or lacks kFAttachOk. This comes
    // after the transit rule, so it can set Hold again.
    if (sender != nullptr && !sender->TestFlag(LinkFlag::kFAttachOk)) {
      msg->SetFlag(MsgFlags::Hold, true);
      if (g_debug) Log(0, "Link kein Fattach Flag, MSG auf HOLD gesetzt", 1);
    } else if (sender == nullptr) {
      msg->SetFlag(MsgFlags::Hold, true);
      if (g_debug) Log(0, "Fattach von unbekanntem Link, MSG auf HOLD gesetzt", 1);
    }
  }
  msg->SetFlag(MsgFlags::KillSent, run_.TestOption(kOptKillSentNm));
  msg->SetFlag(MsgFlags::Sent, false);
  // Has to follow all flag changes, because the rewrite may already write parts of the message to
  // the folder with the flags it has now.
  if (attach && !RewriteAttachSubject(kind, msg)) return false;
  if (folder->WriteMsg(msg) != 0) {
    Log(-1, "Error: " + LanguageText(113), 255);
    return false;
  }
  g_errorlevel |= kErrorlevelNetmail;
  if (msg->TestFlag(MsgFlags::ReturnReceiptRequest)) SendReturnReceipt(msg);
  return true;
}

// Builds the subject from the last word to the first and writes a message each time it is full.
// The final part is only set in the message, and ImportNetmail writes that one. A subject without
// words stays unchanged.
bool TossEngine::RewriteAttachSubject(int16_t kind, MEMMSG* msg) {
  const std::string& inbound = InboundOfKind(run_.settings(), kind);
  const std::vector<std::string> words = AttachWords(msg->GetSubject());
  std::string subject;
  for (size_t k = words.size(); k-- > 0;) {
    // Only files that arrived keep a path, and it is the one a Linux mailer
    // can send from; any other word is a bare name.
    const std::string name = JUSTFILENAME(words[k]);
    std::string entry = name;
    // Directory and name are simply joined, so the inbound setting has to end in a path separator.
    if (!inbound.empty() && !name.empty() && FileExists(inbound + name)) {
      // Absolute, as in the flow files: the mailer does not run in our
      // directory.
      entry = zelmor::platform::AbsoluteNativePath(inbound + name) + " ";
    }
    // With 50 characters collected and an entry of 25, the sum of 75 exceeds the limit: the 50 go
    // out as one message and the entry starts the next. A single entry is taken whatever its
    // length, since an empty subject can't be split.
    if (!subject.empty() && subject.size() + entry.size() >= kMaxAttachSubject) {
      msg->SetSubject(subject);
      if (run_.netmail_base()->WriteMsg(msg) != 0) {
        Log(-1, "Error: " + LanguageText(113), 255);
        return false;
      }
      subject = entry + " ";
    } else {
      subject += entry + " ";
    }
  }
  if (!subject.empty()) msg->SetSubject(subject);
  return true;
}

// Answers only for mail addressed to one of our AKAs, as a message in transit has not reached its
// recipient yet. With the option off, the request is logged and noted for the sysop instead.
void TossEngine::SendReturnReceipt(MEMMSG* request) {
  if (request == nullptr || !request->TestFlag(MsgFlags::ReturnReceiptRequest) ||
      !run_.IsOwnAka(request->header().DestAddr)) {
    return;
  }
  const MsgHeader& rq = request->header();
  if (!run_.TestOption(kOptReturnReceipt)) {
    const std::string text = "ReturnReceiptRequest von " + ADDRTOADDRSTR(rq.OrigAddr) +
                             " nicht beantwortet," + " da RRQ-Flag ausgeschaltet";
    Log(0, text, 4);
    AddSysopNote(text);
    return;
  }
  MsgBase* folder = run_.netmail_base();
  if (folder == nullptr) return;
  MEMMSG receipt(10000);
  if (!receipt.has_buffer() || receipt.status() != 0) {
    Log(-1, LanguageText(31), 255);
    return;
  }
  Log(0, "ReturnReceiptMsg to " + ADDRTOADDRSTR(rq.OrigAddr), 4);
  receipt.Clear(kKindNetmail);
  receipt.SetSubject(LanguageText(2880));
  // The receipt runs backwards: names and addresses of sender and recipient are swapped. Both
  // addresses must be set before the MSGID and INTL lines are made from them.
  receipt.SetFromName(rq.ToName);
  receipt.SetToName(rq.FromName);
  receipt.SetDestAddr(rq.OrigAddr);
  receipt.SetOrigAddr(rq.DestAddr);
  (void)receipt.SetMsgId();
  (void)receipt.SetKludge("\x01PID:", g_program_name + " v" + std::string(kProgramVersion));
  receipt.SetIntlKludge();
  for (const std::string& line :
       {LanguageText(2881), LanguageText(2882) + rq.Subject,
        LanguageText(2883) + rq.ToName + "    " + ADDRTOADDRSTR(rq.DestAddr),
        LanguageText(2884), std::string(), "--- " + g_program_name}) {
    (void)receipt.AppendLine(line);
  }
  receipt.SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  receipt.SetFlag(MsgFlags::KillSent, run_.TestOption(kOptKillSentNm));
  if (folder->WriteMsg(&receipt) != 0) Log(-1, "Error: " + LanguageText(113), 255);
}

// Works on a copy, because turning the message into netmail changes its kind, flags, destination
// and control lines.
void TossEngine::CopyAliasMsg(Area* area, MEMMSG* msg) {
  if (msg == nullptr) return;
  Log(0, "copy Alias Msg", 2);
  std::unique_ptr<MEMMSG> copy = MEMMSG::InitCopy(msg);
  if (copy == nullptr || !copy->has_buffer()) {
    Log(-1, LanguageText(31), 255);
    return;
  }
  std::string target_tag;
  run_.LookupAlias(copy->GetToName(), &target_tag);
  Area* target = target_tag.empty() ? nullptr : FindAreaByTag(target_tag, &run_);
  // Past this test, a missing target area implies an existing netmail folder, which the write at
  // the end relies on.
  if (target == nullptr && run_.netmail_base() == nullptr) {
    Log(-1, "kein Area fuer AliasCopy (" + msg->GetFromName() + ") gefunden", 2);
    return;
  }
  copy->ParseControlLines();
  const FtnAddress origin = copy->header().OrigAddr;
  FtnAddress aka{};
  // The copy is addressed to the area's Mainaka if it has one, otherwise to the AKA selected for
  // the origin, and failing that to our first AKA.
  if (area != nullptr && area->record().Mainaka.zone != 0) {
    aka = area->record().Mainaka;
  } else if (!run_.SelectAka(origin, &aka)) {
    (void)run_.GetAka(1, &aka);
  }
  const std::string own_tag = msg->GetArea();
  copy->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  copy->SetFlag(MsgFlags::InTransit | MsgFlags::Received | MsgFlags::Sent | MsgFlags::Crash,
                false);
  copy->SetDestAddr(aka);
  copy->SetIntlKludge();
  (void)copy->DeleteLineWith("AREA:");
  // The AREA line is gone by now, and the position is set anew so that the line naming the source
  // area goes in at the start of the body.
  copy->SeekBodyStart();
  std::string where = area != nullptr ? " " + area->GetAreaName()
                      : !own_tag.empty() ? " " + own_tag
                                         : std::string(" ??unbekannt??");
  (void)copy->InsertLine(LanguageText(210) + where);
  copy->SetKind(kKindNetmail);
  if (target != nullptr) {
    if (!target->WriteMessage(copy.get())) {
      Log(-1, "Error: Alias-Kopie nicht ins Area " + target->GetAreaName(), 255);
    }
    (void)target->WriteMessage(nullptr);
  } else if (run_.netmail_base()->WriteMsg(copy.get()) != 0) {
    Log(-1, "Error: " + LanguageText(113), 255);
  }
}
